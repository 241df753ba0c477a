#pragma once

#include "core/MediaItem.h"

#include <QList>
#include <QObject>
#include <QString>

// A short list of recently opened items under one preferences key ("recentFiles" for media,
// "recentSubtitleFiles" for subtitle files), oldest first, newest last. Main thread only.
//
// A stored list that does not decode loads as empty; the next save keeps the old entry aside
// under a backup key before writing (see StoredDocument).
class RecentFilesManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<MediaItem> recentItems READ recentItems WRITE setRecentItems NOTIFY recentItemsChanged)
public:
    static constexpr int defaultMaxItems = 10;

    // Loads the list stored under `storageKey` at once.
    explicit RecentFilesManager(const QString& storageKey, QObject* parent = nullptr);

    QString storageKey() const { return m_storageKey; }
    int maxItems() const { return m_maxItems; }

    const QList<MediaItem>& recentItems() const { return m_recentItems; }
    // Replaces the list without saving; notifies only on a change. Clearing is assigning an
    // empty list and calling save().
    void setRecentItems(const QList<MediaItem>& items);

    // Reads the stored list whole (it is not trimmed); missing or undecodable: unchanged.
    void load();
    // Appends an item whose URL is not listed yet, drops the oldest when over capacity, and
    // saves. An item whose URL is listed changes nothing and writes nothing.
    void add(const MediaItem& item);
    void save();

signals:
    void recentItemsChanged();

private:
    QString m_storageKey;
    int m_maxItems = defaultMaxItems;
    QList<MediaItem> m_recentItems;
};
