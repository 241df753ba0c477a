#pragma once

#include "core/MediaItem.h"
#include "core/SavedPlaylist.h"
#include "ui/library/FileRowMenu.h"

#include <QList>
#include <QString>

// A row of the Recent list: the file's kind symbol, its title and, below it, the name of the
// folder that holds it. Rebuilt each time the list is drawn; it holds no state.
struct RecentFileRow {
    MediaItem item;
    bool isFavorite = false;
    QList<SavedPlaylist> userPlaylists;
    FileRowActions actions;

    QString symbol() const;
    // The last component of the folder part of the item's URL ("Movies" for .../Movies/a.mp4).
    QString folderName() const;
    QList<MenuEntry> contextMenu() const { return fileRowMenu(isFavorite, userPlaylists, actions); }
};
