#pragma once

#include "core/MediaItem.h"
#include "core/SavedPlaylist.h"
#include "ui/library/FileRowMenu.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QUuid>

#include <optional>

class FavoritesTabPresenter;
class FolderTabPresenter;
class PlayerViewModel;
class PlaylistManager;
class RecentTabPresenter;

// The state of one library sidebar and the actions its rows share. The sidebar view makes one
// when it is shown and drops it when it is hidden, so nothing here outlives the view or is
// stored; the lists it shows belong to the player model and the playlist store, and every change
// goes through them.
//
// The player model and the store outlive it (they live as long as the application).
// Setters notify only on a change; the selection signals carry the value before the change,
// which the tab presenters' selection handlers need. Main thread only.
class LibrarySidebarModel : public QObject {
    Q_OBJECT
public:
    enum class SidebarTab { recent, favorites, folder };
    enum class DirectorySort { latest, name, size };

    static QList<SidebarTab> allTabs() { return {SidebarTab::recent, SidebarTab::favorites, SidebarTab::folder}; }
    static QList<DirectorySort> allSorts() { return {DirectorySort::latest, DirectorySort::name, DirectorySort::size}; }
    static QString rawValue(SidebarTab tab);    // "recent", "favorites", "folder"
    static QString rawValue(DirectorySort sort);  // "latest", "name", "size"
    // Titles in the current interface language.
    static QString title(SidebarTab tab);
    static QString title(DirectorySort sort);

    LibrarySidebarModel(PlayerViewModel* vm, PlaylistManager* playlistManager, QObject* parent = nullptr);
    ~LibrarySidebarModel() override;

    PlayerViewModel* vm() const { return m_vm; }
    PlaylistManager* playlistManager() const { return m_playlistManager; }
    RecentTabPresenter* recent() const { return m_recent; }
    FavoritesTabPresenter* favorites() const { return m_favorites; }
    FolderTabPresenter* folder() const { return m_folder; }

    SidebarTab selectedTab() const { return m_selectedTab; }
    void setSelectedTab(SidebarTab tab);
    const std::optional<QUuid>& selectedRecentItemID() const { return m_selectedRecentItemID; }
    void setSelectedRecentItemID(const std::optional<QUuid>& id);
    const QSet<QUuid>& selectedDirectoryItemIDs() const { return m_selectedDirectoryItemIDs; }
    void setSelectedDirectoryItemIDs(const QSet<QUuid>& ids);
    const QSet<QUuid>& selectedFavoriteItemIDs() const { return m_selectedFavoriteItemIDs; }
    void setSelectedFavoriteItemIDs(const QSet<QUuid>& ids);
    DirectorySort directorySort() const { return m_directorySort; }
    void setDirectorySort(DirectorySort sort);

    // --- The actions every file row offers ---------------------------------------------------
    // Adds the item to the favourites, or removes the favourite with its URL.
    void toggleFavorite(const MediaItem& item);
    // Queues the item (duplicates too) and shows the playlist sidebar; nothing starts playing.
    void addToNowPlaying(const MediaItem& item);
    // Files the item into a saved playlist (skipped there when its URL is held already).
    void addToPlaylist(const MediaItem& item, const QUuid& playlistID);
    // A new saved playlist named after the item's title, holding only it.
    void createPlaylist(const MediaItem& item);
    // The four actions above bound to `item`, as a row's menu calls them.
    FileRowActions rowActions(const MediaItem& item);

    // Appends `items` to the play queue in one change (no duplicate check), makes the first
    // entry current when none was, then shows the playlist sidebar. Nothing starts playing.
    void queueItems(const QList<MediaItem>& items);

    // Whether the favourites playlist holds an item with this URL.
    bool isFavorite(const QUrl& url) const;
    QList<SavedPlaylist> userPlaylists() const;

signals:
    void selectedTabChanged();
    void selectedRecentItemIDChanged(const std::optional<QUuid>& previous);
    void selectedDirectoryItemIDsChanged(const QSet<QUuid>& previous);
    void selectedFavoriteItemIDsChanged(const QSet<QUuid>& previous);
    void directorySortChanged();

private:
    PlayerViewModel* m_vm;
    PlaylistManager* m_playlistManager;
    SidebarTab m_selectedTab = SidebarTab::recent;
    std::optional<QUuid> m_selectedRecentItemID;
    QSet<QUuid> m_selectedDirectoryItemIDs;
    QSet<QUuid> m_selectedFavoriteItemIDs;
    DirectorySort m_directorySort = DirectorySort::latest;
    RecentTabPresenter* m_recent = nullptr;
    FavoritesTabPresenter* m_favorites = nullptr;
    FolderTabPresenter* m_folder = nullptr;
};
