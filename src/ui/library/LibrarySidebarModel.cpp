/*
 * Holds the state the sidebar tabs share (the selected tab, the selections and the directory sort)
 * and passes file actions on to the playlist manager or the player. Its setters store and signal
 * only a value that differs, and the selection signals carry the previous value. Favorites and
 * user playlists are not kept here but asked of the playlist manager on each call. rowActions
 * bundles the file actions as callbacks for a row's menu.
 */
#include "ui/library/LibrarySidebarModel.h"

#include "core/LocalizationManager.h"
#include "core/PlaylistManager.h"
#include "playback/PlayerViewModel.h"
#include "ui/library/FavoritesTabPresenter.h"
#include "ui/library/FolderTabPresenter.h"
#include "ui/library/RecentTabPresenter.h"

#include <algorithm>

// Fixed identifiers, unlike the translated title(), so they are the same in each language.
QString LibrarySidebarModel::rawValue(SidebarTab tab)
{
    switch (tab) {
    case SidebarTab::favorites:
        return QStringLiteral("favorites");
    case SidebarTab::folder:
        return QStringLiteral("folder");
    case SidebarTab::recent:
        break;
    }
    return QStringLiteral("recent");
}

QString LibrarySidebarModel::rawValue(DirectorySort sort)
{
    switch (sort) {
    case DirectorySort::name:
        return QStringLiteral("name");
    case DirectorySort::size:
        return QStringLiteral("size");
    case DirectorySort::latest:
        break;
    }
    return QStringLiteral("latest");
}

// Passes the English, Korean and Japanese text in that order. Nothing is cached here, so a widget
// that keeps the result has to ask again after a language change.
QString LibrarySidebarModel::title(SidebarTab tab)
{
    switch (tab) {
    case SidebarTab::favorites:
        return tr3(QStringLiteral("Favorites"), QStringLiteral("즐겨찾기"), QStringLiteral("お気に入り"));
    case SidebarTab::folder:
        return tr3(QStringLiteral("Folder"), QStringLiteral("폴더"), QStringLiteral("フォルダ"));
    case SidebarTab::recent:
        break;
    }
    return tr3(QStringLiteral("Recent"), QStringLiteral("최근 파일"), QStringLiteral("最近のファイル"));
}

QString LibrarySidebarModel::title(DirectorySort sort)
{
    switch (sort) {
    case DirectorySort::name:
        return tr3(QStringLiteral("Name"), QStringLiteral("이름순"), QStringLiteral("名前順"));
    case DirectorySort::size:
        return tr3(QStringLiteral("Size"), QStringLiteral("용량순"), QStringLiteral("サイズ順"));
    case DirectorySort::latest:
        break;
    }
    return tr3(QStringLiteral("Latest"), QStringLiteral("최신순"), QStringLiteral("新しい順"));
}

LibrarySidebarModel::LibrarySidebarModel(PlayerViewModel* vm, PlaylistManager* playlistManager, QObject* parent)
    : QObject(parent), m_vm(vm), m_playlistManager(playlistManager)
{
    // The presenters get this object while it is still being built: m_vm and m_playlistManager are
    // already set, but the constructor of an earlier presenter cannot use a later one.
    m_recent = new RecentTabPresenter(this);
    m_favorites = new FavoritesTabPresenter(this);
    m_folder = new FolderTabPresenter(this);
}

LibrarySidebarModel::~LibrarySidebarModel() = default;

void LibrarySidebarModel::setSelectedTab(SidebarTab tab)
{
    // This test also ends loops: a listener that writes the same value back causes no second
    // signal.
    if (m_selectedTab == tab)
        return;
    m_selectedTab = tab;
    emit selectedTabChanged();
}

void LibrarySidebarModel::setSelectedRecentItemID(const std::optional<QUuid>& id)
{
    if (m_selectedRecentItemID == id)
        return;
    const std::optional<QUuid> previous = m_selectedRecentItemID;
    // Stored before the signal goes out, so a listener finds the new value in place and gets the
    // old one as the argument.
    m_selectedRecentItemID = id;
    emit selectedRecentItemIDChanged(previous);
}

void LibrarySidebarModel::setSelectedDirectoryItemIDs(const QSet<QUuid>& ids)
{
    if (m_selectedDirectoryItemIDs == ids)
        return;
    const QSet<QUuid> previous = m_selectedDirectoryItemIDs;
    m_selectedDirectoryItemIDs = ids;
    // The whole earlier set is sent: on a change from {A, B} to {B, C} a listener gets {A, B} and
    // can tell that C was added and A removed.
    emit selectedDirectoryItemIDsChanged(previous);
}

void LibrarySidebarModel::setSelectedFavoriteItemIDs(const QSet<QUuid>& ids)
{
    if (m_selectedFavoriteItemIDs == ids)
        return;
    const QSet<QUuid> previous = m_selectedFavoriteItemIDs;
    m_selectedFavoriteItemIDs = ids;
    emit selectedFavoriteItemIDsChanged(previous);
}

void LibrarySidebarModel::setDirectorySort(DirectorySort sort)
{
    if (m_directorySort == sort)
        return;
    m_directorySort = sort;
    emit directorySortChanged();
}

void LibrarySidebarModel::toggleFavorite(const MediaItem& item)
{
    m_playlistManager->toggleFavorite(item);
}

void LibrarySidebarModel::addToNowPlaying(const MediaItem& item)
{
    queueItems({item});
}

void LibrarySidebarModel::addToPlaylist(const MediaItem& item, const QUuid& playlistID)
{
    m_playlistManager->addItems({item}, playlistID);
}

void LibrarySidebarModel::createPlaylist(const MediaItem& item)
{
    // The item's title becomes the name of the new playlist.
    m_playlistManager->createPlaylist(item.title, {item});
}

FileRowActions LibrarySidebarModel::rowActions(const MediaItem& item)
{
    // The menu may outlive a refresh of the list, never the sidebar that built it.
    QPointer<LibrarySidebarModel> self(this);
    // Each callback holds its own copy of `item`, so it works after the row it came from is gone,
    // and does nothing once `self` is null.
    FileRowActions actions;
    actions.onToggleFavorite = [self, item] {
        if (self)
            self->toggleFavorite(item);
    };
    actions.onAddToNowPlaying = [self, item] {
        if (self)
            self->addToNowPlaying(item);
    };
    actions.onAddToPlaylist = [self, item](const QUuid& id) {
        if (self)
            self->addToPlaylist(item, id);
    };
    actions.onCreatePlaylistWithItem = [self, item] {
        if (self)
            self->createPlaylist(item);
    };
    return actions;
}

void LibrarySidebarModel::queueItems(const QList<MediaItem>& items)
{
    // A copy is changed and set back whole, so the player gets the items and the index in one
    // step.
    Playlist queue = m_vm->playlist();
    queue.items.append(items);
    // An index already set stays valid, since new items go to the end and shift nothing. An empty
    // queue given two items gets index 0; given none, it keeps no index.
    if (!queue.currentIndex && !queue.items.isEmpty())
        queue.currentIndex = 0;
    m_vm->setPlaylist(queue);
    m_vm->setIsPlaylistVisible(true);
}

bool LibrarySidebarModel::isFavorite(const QUrl& url) const
{
    // Kept in a local so that begin() and end() come from the same list.
    const QList<MediaItem> favorites = m_playlistManager->favoritesPlaylist().items;
    // Matched by URL, not by id, so a file listed under another id still counts as a favorite.
    return std::any_of(favorites.begin(), favorites.end(), [&](const MediaItem& item) { return item.url == url; });
}

QList<SavedPlaylist> LibrarySidebarModel::userPlaylists() const
{
    return m_playlistManager->userPlaylists();
}
