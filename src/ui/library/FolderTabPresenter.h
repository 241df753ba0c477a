#pragma once

#include "core/MediaItem.h"
#include "ui/library/DirectoryFileRow.h"
#include "ui/library/LibrarySidebarModel.h"
#include "ui/library/MenuEntry.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QUrl>
#include <QUuid>

#include <optional>

// The rules of the Folder tab over the player model's library folder: the three sort orders,
// the folder navigation (never above the chosen folder), playing the listed files as the queue
// from a clicked row, the selection following the open media, and "Add All to Playlist".
//
// The two handlers belong to the folder list: they run only while the Folder tab is shown and
// the listing is not empty. The media's change is handled on the next turn of the event loop.
class FolderTabPresenter : public QObject {
    Q_OBJECT
public:
    using DirectorySort = LibrarySidebarModel::DirectorySort;
    // No folder chosen; a folder whose listing is empty; a folder with entries.
    enum class DisplayState { noFolder, emptyFolder, entries };

    explicit FolderTabPresenter(LibrarySidebarModel* sidebar);

    // A stable sort: latest first (a missing date is the earliest, equal dates by title), by
    // title, or largest first (a missing size is 0, equal sizes by title). Titles compare in
    // the current locale ignoring case only, digits as text ("Episode 10" before "Episode 2");
    // titles equal that way keep their listing order.
    static QList<MediaItem> sorted(const QList<MediaItem>& files, DirectorySort sort);

    QList<MediaItem> sortedDirectoryFiles() const;
    // The URL of the play queue's current entry (none without a valid current index).
    std::optional<QUrl> currentQueueItemURL() const;
    QList<DirectoryFileRow> rows() const;
    QList<QUrl> subfolders() const;
    DisplayState displayState() const;
    bool isListOnScreen() const;
    // The shown folder's last path component; empty without a folder.
    QString folderName() const;
    bool canNavigateToParentFolder() const;

    void navigateToParentFolder();
    void refreshFolder();
    void showFolderPicker();
    void clearLibraryFolder();
    // Shows and lists `folder`; the chosen folder stays the root.
    void openSubfolder(const QUrl& folder);
    // The selection handler: a selection of exactly one listed file that is not open, coming
    // from a selection of at most one id, plays all listed files as the queue from that file.
    void playSelectedDirectoryItem(const QSet<QUuid>& previous, const QSet<QUuid>& current);
    // Makes the row of `url` the only selected one (empty when it is not listed or closed).
    void syncDirectorySelection(const std::optional<QUrl>& url);
    // Queues every listed file in the shown order and shows the playlist; plays nothing.
    void addAllDirectoryFiles();
    void clearDirectorySelection();
    QList<MenuEntry> selectionActions();

private:
    void scheduleSync();

    LibrarySidebarModel* m_sidebar;
    bool m_syncPending = false;
};
