#pragma once

#include "core/MediaItem.h"
#include "ui/library/RecentFileRow.h"

#include <QList>
#include <QObject>
#include <QUrl>
#include <QUuid>

#include <optional>

class LibrarySidebarModel;

// The rules of the Recent tab: the recent files in stored order (oldest first), opening the
// selected one unless it is the open media, and the selection following the open media.
//
// Both handlers run while the Recent tab is the one shown. The media's change is handled on the
// next turn of the event loop, once the opening that caused it has also recorded the file in the
// recent list, so a file opened for the first time finds its new row.
class RecentTabPresenter : public QObject {
    Q_OBJECT
public:
    explicit RecentTabPresenter(LibrarySidebarModel* sidebar);

    QList<MediaItem> items() const;
    QList<RecentFileRow> rows() const;
    bool isOnScreen() const;

    // Opens the recent item with `id` through the play queue, unless it is the open media.
    void openSelectedRecentItem(const std::optional<QUuid>& id);
    // Selects the row of `url` (none when it is not listed or the media was closed).
    void syncRecentSelection(const std::optional<QUrl>& url);
    // Empties and stores the recent list; the selection stays as it is.
    void clearRecentFiles();

private:
    void scheduleSync();

    LibrarySidebarModel* m_sidebar;
    bool m_syncPending = false;
};
