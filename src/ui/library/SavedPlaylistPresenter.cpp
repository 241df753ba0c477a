/*
 * Ties one stored playlist, known here only by its id, to the player. Reads look the id up in the
 * manager, while edits hand the manager the row offsets together with that id.
 */
#include "ui/library/SavedPlaylistPresenter.h"

#include "core/PlaylistManager.h"
#include "playback/PlayerViewModel.h"

std::optional<SavedPlaylist> SavedPlaylistPresenter::playlist() const
{
    return m_playlistManager->playlist(m_id);
}

QString SavedPlaylistPresenter::emptySymbol() const
{
    return isFavorites() ? QStringLiteral("star") : QStringLiteral("music.note.list");
}

void SavedPlaylistPresenter::openItem(int index)
{
    const std::optional<SavedPlaylist> shown = playlist();
    // The clicked row can be out of date: the playlist may have gone or grown shorter since it was
    // drawn, and then nothing opens.
    if (!shown || index < 0 || index >= shown->items.size())
        return;
    const MediaItem& item = shown->items.at(index);
    m_vm->openMedia(item.resolvedURL().value_or(item.url));
}

void SavedPlaylistPresenter::playAll()
{
    if (const std::optional<SavedPlaylist> shown = playlist())
        m_vm->playSavedPlaylist(*shown);
}

void SavedPlaylistPresenter::moveItems(const IndexSet& offsets, int destination)
{
    m_playlistManager->moveItems(offsets, destination, m_id);
}

void SavedPlaylistPresenter::removeItems(const IndexSet& offsets)
{
    m_playlistManager->removeItems(offsets, m_id);
}
