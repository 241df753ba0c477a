#pragma once

#include "core/SavedPlaylist.h"
#include "ui/library/MenuEntry.h"

#include <QList>
#include <QUuid>

#include <functional>

// The four things the library's file rows offer for one file, as the tab wires them.
struct FileRowActions {
    std::function<void()> onToggleFavorite;
    std::function<void()> onAddToNowPlaying;
    std::function<void(const QUuid& playlistID)> onAddToPlaylist;
    std::function<void()> onCreatePlaylistWithItem;
};

// The context menu of a file row: the favourite entry ("Remove from Favorites" for a favourite,
// else "Add to Favorites"), a divider, "Now Playing", then, only with user playlists, a divider
// and the "Add to Playlist" submenu naming them in the given order, a divider and
// "Create Playlist". Titles are in the current interface language; names as stored.
QList<MenuEntry> fileRowMenu(bool isFavorite, const QList<SavedPlaylist>& userPlaylists,
                             const FileRowActions& actions);
