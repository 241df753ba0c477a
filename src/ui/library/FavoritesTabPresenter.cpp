/*
 * Opens a favourite when the sidebar model's selection changes to it, and builds the tab's menus.
 * Nothing is cached here: the favourites are read from the playlist manager and the selection from
 * the sidebar model when a method needs them. Clearing the selection goes back through that model,
 * whose change signal leads to openSelectedFavorite() again.
 */
#include "ui/library/FavoritesTabPresenter.h"

#include "core/PlaylistManager.h"
#include "playback/PlayerViewModel.h"
#include "ui/library/FileRowMenu.h"
#include "ui/library/LibrarySidebarModel.h"
#include "ui/library/SelectionActionsMenu.h"

#include <QPointer>

FavoritesTabPresenter::FavoritesTabPresenter(LibrarySidebarModel* sidebar) : QObject(sidebar), m_sidebar(sidebar)
{
    connect(sidebar, &LibrarySidebarModel::selectedFavoriteItemIDsChanged, this, [this](const QSet<QUuid>& previous) {
        openSelectedFavorite(previous, m_sidebar->selectedFavoriteItemIDs(), items());
    });
}

QList<MediaItem> FavoritesTabPresenter::items() const
{
    return m_sidebar->playlistManager()->favoritesPlaylist().items;
}

void FavoritesTabPresenter::openSelectedFavorite(const QSet<QUuid>& previous, const QSet<QUuid>& current,
                                                 const QList<MediaItem>& items)
{
    // An emptied selection, as after clearFavoriteSelection(), ends here too.
    if (current.size() != 1)
        return;
    // An id that is not among the favourites matches no item, so the loop ends without opening
    // anything.
    const QUuid id = *current.begin();
    for (const MediaItem& item : items) {
        if (item.id != id)
            continue;
        // Narrowing a multiple selection down to one row opens nothing.
        if (previous.size() > 1)
            return;
        m_sidebar->vm()->openMedia(item.resolvedURL().value_or(item.url));
        return;
    }
}

void FavoritesTabPresenter::playAllFavorites()
{
    m_sidebar->vm()->playSavedPlaylist(m_sidebar->playlistManager()->favoritesPlaylist());
}

void FavoritesTabPresenter::clearFavoriteSelection()
{
    m_sidebar->setSelectedFavoriteItemIDs({});
}

QList<MenuEntry> FavoritesTabPresenter::contextMenu(const MediaItem& item) const
{
    return fileRowMenu(true, m_sidebar->userPlaylists(), m_sidebar->rowActions(item));
}

QList<MenuEntry> FavoritesTabPresenter::selectionActions()
{
    // The menu callback may run after the presenter is gone, so it holds a guarded pointer.
    QPointer<FavoritesTabPresenter> self(this);
    return SelectionActionsMenu::entries(m_sidebar, m_sidebar->selectedFavoriteItemIDs(), items(), [self] {
        if (self)
            self->clearFavoriteSelection();
    });
}
