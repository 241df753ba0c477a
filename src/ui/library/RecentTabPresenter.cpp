/*
 * Links the selected recent item and the player's open media in both directions. A new selection
 * plays its item, and a new media URL selects the matching row through a queued call. The two do
 * not chase each other: selecting the row of the open media leads back to openSelectedRecentItem,
 * which returns because the URLs already match.
 */
#include "ui/library/RecentTabPresenter.h"

#include "core/PlaylistManager.h"
#include "core/RecentFilesManager.h"
#include "playback/PlayerViewModel.h"
#include "ui/library/LibrarySidebarModel.h"

RecentTabPresenter::RecentTabPresenter(LibrarySidebarModel* sidebar) : QObject(sidebar), m_sidebar(sidebar)
{
    connect(sidebar, &LibrarySidebarModel::selectedRecentItemIDChanged, this, [this] {
        if (isOnScreen())
            openSelectedRecentItem(m_sidebar->selectedRecentItemID());
    });
    connect(sidebar->vm(), &PlayerViewModel::currentMediaURLChanged, this, [this] {
        if (isOnScreen())
            scheduleSync();
    });
}

QList<MediaItem> RecentTabPresenter::items() const
{
    return m_sidebar->vm()->recentFilesManager()->recentItems();
}

QList<RecentFileRow> RecentTabPresenter::rows() const
{
    QList<RecentFileRow> rows;
    // Fetched once before the loop, as every row carries the same list.
    const QList<SavedPlaylist> playlists = m_sidebar->userPlaylists();
    for (const MediaItem& item : items())
        rows.append({item, m_sidebar->isFavorite(item.url), playlists, m_sidebar->rowActions(item)});
    return rows;
}

bool RecentTabPresenter::isOnScreen() const
{
    return m_sidebar->selectedTab() == LibrarySidebarModel::SidebarTab::recent;
}

void RecentTabPresenter::openSelectedRecentItem(const std::optional<QUuid>& id)
{
    if (!id)
        return;
    for (const MediaItem& item : items()) {
        if (item.id != *id)
            continue;
        PlayerViewModel* vm = m_sidebar->vm();
        if (vm->currentMediaURL() == item.url)
            return;  // already open
        vm->playItem(item);
        return;
    }
}

void RecentTabPresenter::syncRecentSelection(const std::optional<QUrl>& url)
{
    if (!url) {
        m_sidebar->setSelectedRecentItemID(std::nullopt);
        return;
    }
    for (const MediaItem& item : items()) {
        if (item.url == *url) {
            m_sidebar->setSelectedRecentItemID(item.id);
            return;
        }
    }
    m_sidebar->setSelectedRecentItemID(std::nullopt);
}

void RecentTabPresenter::clearRecentFiles()
{
    RecentFilesManager* recent = m_sidebar->vm()->recentFilesManager();
    recent->setRecentItems({});
    recent->save();
}

void RecentTabPresenter::scheduleSync()
{
    // Several URL changes in one turn share a single queued sync. If A is followed by B, the sync
    // reads the URL when it runs and selects B.
    if (m_syncPending)
        return;
    m_syncPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the sync, so a URL change during it can queue another.
            m_syncPending = false;
            syncRecentSelection(m_sidebar->vm()->currentMediaURL());
        },
        Qt::QueuedConnection);
}
