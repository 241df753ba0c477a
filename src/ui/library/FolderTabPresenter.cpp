/*
 * Sorts the library folder's files, turns them into rows, and links the list's selection with
 * playback in both directions. Selecting a file plays the whole sorted listing from it, while a
 * change of the open media selects the matching row. The second direction triggers the first
 * again, and the check for an already open file in playSelectedDirectoryItem() ends that circle.
 * Folder state lives in the player view model, selection and sort order in the sidebar model.
 */
#include "ui/library/FolderTabPresenter.h"

#include "playback/PlayerViewModel.h"
#include "ui/library/SelectionActionsMenu.h"

#include <QCollator>
#include <QPointer>

#include <algorithm>
#include <limits>

FolderTabPresenter::FolderTabPresenter(LibrarySidebarModel* sidebar) : QObject(sidebar), m_sidebar(sidebar)
{
    // The signal carries only the earlier selection; the new one is read from the model, which is
    // why both sets reach the handler.
    connect(sidebar, &LibrarySidebarModel::selectedDirectoryItemIDsChanged, this, [this](const QSet<QUuid>& previous) {
        if (isListOnScreen())
            playSelectedDirectoryItem(previous, m_sidebar->selectedDirectoryItemIDs());
    });
    connect(sidebar->vm(), &PlayerViewModel::currentMediaURLChanged, this, [this] {
        if (isListOnScreen())
            scheduleSync();
    });
}

QList<MediaItem> FolderTabPresenter::sorted(const QList<MediaItem>& files, DirectorySort sort)
{
    QCollator collator;  // the user's locale
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(false);
    const auto titleBefore = [&](const MediaItem& a, const MediaItem& b) {
        return collator.compare(a.title, b.title) < 0;
    };
    QList<MediaItem> result = files;
    switch (sort) {
    case DirectorySort::latest:
        // Times are compared in milliseconds: 2000 goes before 1000. A file without a date gets
        // the smallest qint64 and so goes last, and two such files are ordered by title.
        std::stable_sort(result.begin(), result.end(), [&](const MediaItem& a, const MediaItem& b) {
            // A missing date is the earliest possible one.
            const qint64 da = a.lastModifiedAt ? a.lastModifiedAt->toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
            const qint64 db = b.lastModifiedAt ? b.lastModifiedAt->toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
            if (da != db)
                return da > db;
            return titleBefore(a, b);
        });
        break;
    case DirectorySort::name:
        std::stable_sort(result.begin(), result.end(), titleBefore);
        break;
    case DirectorySort::size:
        std::stable_sort(result.begin(), result.end(), [&](const MediaItem& a, const MediaItem& b) {
            // Sizes 700 and 300 put 700 first. A file of unknown size ties with one of 0 bytes,
            // and the title decides between them.
            const qint64 sa = a.fileSize.value_or(0);
            const qint64 sb = b.fileSize.value_or(0);
            if (sa != sb)
                return sa > sb;
            return titleBefore(a, b);
        });
        break;
    }
    return result;
}

QList<MediaItem> FolderTabPresenter::sortedDirectoryFiles() const
{
    return sorted(m_sidebar->vm()->directoryFiles(), m_sidebar->directorySort());
}

std::optional<QUrl> FolderTabPresenter::currentQueueItemURL() const
{
    const Playlist& queue = m_sidebar->vm()->playlist();
    // The index may be absent, negative or past the end: index 3 in a queue of three items gives
    // no URL, just like an empty queue.
    if (!queue.currentIndex || *queue.currentIndex < 0 || *queue.currentIndex >= queue.items.size())
        return std::nullopt;
    return queue.items.at(*queue.currentIndex).url;
}

QList<DirectoryFileRow> FolderTabPresenter::rows() const
{
    QList<DirectoryFileRow> rows;
    // Looked up once for the whole listing. An empty optional equals no URL, so without a current
    // queue entry no row is marked as current.
    const std::optional<QUrl> current = currentQueueItemURL();
    const QList<SavedPlaylist> playlists = m_sidebar->userPlaylists();
    for (const MediaItem& item : sortedDirectoryFiles())
        rows.append({item, current == item.url, m_sidebar->isFavorite(item.url), playlists, m_sidebar->rowActions(item)});
    return rows;
}

QList<QUrl> FolderTabPresenter::subfolders() const
{
    return m_sidebar->vm()->directorySubfolders();
}

FolderTabPresenter::DisplayState FolderTabPresenter::displayState() const
{
    const PlayerViewModel* vm = m_sidebar->vm();
    if (!vm->selectedDirectoryURL())
        return DisplayState::noFolder;
    // A folder that holds only subfolders still counts as having entries, so they stay reachable
    // in the list.
    if (vm->directoryFiles().isEmpty() && vm->directorySubfolders().isEmpty())
        return DisplayState::emptyFolder;
    return DisplayState::entries;
}

bool FolderTabPresenter::isListOnScreen() const
{
    const PlayerViewModel* vm = m_sidebar->vm();
    return m_sidebar->selectedTab() == LibrarySidebarModel::SidebarTab::folder &&
           (!vm->directoryFiles().isEmpty() || !vm->directorySubfolders().isEmpty());
}

QString FolderTabPresenter::folderName() const
{
    const std::optional<QUrl>& folder = m_sidebar->vm()->selectedDirectoryURL();
    if (!folder)
        return {};
    QString path = folder->path();
    // Trailing slashes are cut first, or the last section would be empty: "/home/media/" becomes
    // "/home/media" and gives "media". The size check keeps the root "/", whose last section is
    // empty.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path.section(QLatin1Char('/'), -1);
}

bool FolderTabPresenter::canNavigateToParentFolder() const
{
    return m_sidebar->vm()->canNavigateToParentFolder();
}

void FolderTabPresenter::navigateToParentFolder()
{
    m_sidebar->vm()->navigateToParentFolder();
}

void FolderTabPresenter::refreshFolder()
{
    PlayerViewModel* vm = m_sidebar->vm();
    // The URL is copied, so the value passed on does not depend on the view model's own member
    // while it reloads. Without a folder there is nothing to reload.
    if (const std::optional<QUrl> folder = vm->selectedDirectoryURL())
        vm->loadDirectory(*folder);
}

void FolderTabPresenter::showFolderPicker()
{
    m_sidebar->vm()->showFolderPicker();
}

void FolderTabPresenter::clearLibraryFolder()
{
    m_sidebar->vm()->clearLibraryFolder();
}

void FolderTabPresenter::openSubfolder(const QUrl& folder)
{
    PlayerViewModel* vm = m_sidebar->vm();
    // Loading alone is enough for a refresh of the same folder; here the shown folder changes as
    // well, and it is set before its listing is loaded.
    vm->setSelectedDirectoryURL(folder);
    vm->loadDirectory(folder);
}

void FolderTabPresenter::playSelectedDirectoryItem(const QSet<QUuid>& previous, const QSet<QUuid>& current)
{
    if (current.size() != 1)
        return;
    const QUuid id = *current.begin();
    // One sorted copy serves both the search and the queue, so the index found below fits the list
    // that is played.
    const QList<MediaItem> files = sortedDirectoryFiles();
    const auto found = std::find_if(files.begin(), files.end(), [&](const MediaItem& item) { return item.id == id; });
    if (found == files.end())
        return;
    PlayerViewModel* vm = m_sidebar->vm();
    // This also stops syncDirectorySelection() from restarting playback: it selects the row of the
    // media already open, and that selection change arrives here.
    if (vm->currentMediaURL() == found->url)
        return;  // already open
    if (previous.size() > 1)
        return;  // narrowing a multiple selection plays nothing
    // The distance from the start is the zero-based queue index, so the third listed file starts
    // the queue at 2.
    vm->playItems(files, int(found - files.begin()));
}

void FolderTabPresenter::syncDirectorySelection(const std::optional<QUrl>& url)
{
    if (!url) {
        m_sidebar->setSelectedDirectoryItemIDs({});
        return;
    }
    // If several items share the URL, the first in the shown order is selected.
    for (const MediaItem& item : sortedDirectoryFiles()) {
        if (item.url == *url) {
            m_sidebar->setSelectedDirectoryItemIDs({item.id});
            return;
        }
    }
    m_sidebar->setSelectedDirectoryItemIDs({});
}

void FolderTabPresenter::addAllDirectoryFiles()
{
    m_sidebar->queueItems(sortedDirectoryFiles());
}

void FolderTabPresenter::clearDirectorySelection()
{
    m_sidebar->setSelectedDirectoryItemIDs({});
}

QList<MenuEntry> FolderTabPresenter::selectionActions()
{
    QPointer<FolderTabPresenter> self(this);
    return SelectionActionsMenu::entries(m_sidebar, m_sidebar->selectedDirectoryItemIDs(), sortedDirectoryFiles(),
                                         [self] {
                                             if (self)
                                                 self->clearDirectorySelection();
                                         });
}

void FolderTabPresenter::scheduleSync()
{
    // Several media changes before the queued call runs lead to a single sync.
    if (m_syncPending)
        return;
    m_syncPending = true;
    // Passing this as the context makes Qt drop the queued call if the presenter is destroyed
    // first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the sync, so a media change during it can schedule another one. The
            // tab and the URL are read at this point, not when the call was queued, so the latest
            // state counts.
            m_syncPending = false;
            if (isListOnScreen())
                syncDirectorySelection(m_sidebar->vm()->currentMediaURL());
        },
        Qt::QueuedConnection);
}
