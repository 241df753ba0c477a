#pragma once

#include "core/Playlist.h"
#include "core/SavedPlaylist.h"

#include <QUuid>

#include <optional>

class PlayerViewModel;
class PlaylistManager;

// The view of one saved playlist, read afresh from the store at every use (it may be gone):
// a click opens one item without touching the queue, Play All makes the playlist the queue,
// and moving or removing rows changes the stored playlist at once.
class SavedPlaylistPresenter {
public:
    SavedPlaylistPresenter(PlayerViewModel* vm, PlaylistManager* playlistManager, const QUuid& id)
        : m_vm(vm), m_playlistManager(playlistManager), m_id(id)
    {
    }

    const QUuid& id() const { return m_id; }
    bool isFavorites() const { return m_id == SavedPlaylist::favoritesID(); }
    std::optional<SavedPlaylist> playlist() const;
    // The empty state's symbol: "star" for the favourites, else "music.note.list".
    QString emptySymbol() const;

    // Opens the item at `index` through its bookmark when that resolves, else its URL.
    void openItem(int index);
    void playAll();
    void moveItems(const IndexSet& offsets, int destination);
    void removeItems(const IndexSet& offsets);

private:
    PlayerViewModel* m_vm;
    PlaylistManager* m_playlistManager;
    QUuid m_id;
};
