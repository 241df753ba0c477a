#pragma once

#include "browser/BrowserValueTypes.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>

class Preferences;

// The browser's favourites as stored under "browser_bookmarks": one JSON array of favourite
// objects, kept sorted by title (case-insensitive in the user's locale, stable).
//
// A stored list that does not decode reads as empty, and is kept aside under a backup key
// before the next save replaces it, so favourites are never lost to one bad entry.
class BrowserBookmarkList {
public:
    static constexpr auto kKey = "browser_bookmarks";

    // The stored list, sorted; empty when there is none or it does not decode.
    static QList<BrowserBookmark> load(const Preferences& prefs);
    // Writes the whole list (keeping an undecodable stored value aside first).
    static void save(Preferences& prefs, const QList<BrowserBookmark>& bookmarks);
    // Sorted by title, case-insensitive in the current locale, equal titles keeping their order.
    static void sort(QList<BrowserBookmark>& bookmarks);

    // The favourite address `text` stands for: trimmed, "https://" put in front when it has no
    // "://", and a host required.
    static std::optional<QUrl> normalizedBookmarkURL(const QString& text);

    static QByteArray encode(const QList<BrowserBookmark>& bookmarks);
    static std::optional<QList<BrowserBookmark>> decode(const QByteArray& data);
};
