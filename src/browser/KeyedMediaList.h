#pragma once

#include "browser/BrowserValueTypes.h"

#include <QList>
#include <QSet>
#include <QString>

// A list of detected media with the set of their media keys beside it, so that the duplicate
// test of a new report looks a key up instead of walking the list (a page can report
// thousands). A tab keeps one, the browser model's detection one across tabs.
class KeyedMediaList {
public:
    const QList<DetectedMediaItem>& items() const { return m_items; }
    bool containsKey(const QString& key) const { return m_keys.contains(key); }
    // False, with nothing changed, when the list already holds exactly `items`.
    bool assign(const QList<DetectedMediaItem>& items);
    void append(const DetectedMediaItem& item);
    void clear();

private:
    QList<DetectedMediaItem> m_items;
    QSet<QString> m_keys;
};
