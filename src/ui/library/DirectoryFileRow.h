#pragma once

#include "core/MediaItem.h"
#include "core/SavedPlaylist.h"
#include "ui/library/FileRowMenu.h"

#include <QList>
#include <QString>

#include <optional>

// A row of the Folder list: the kind symbol (accent while the file is the queue's current entry),
// the title (bold then), a star for a favourite and a size badge. Rebuilt at every draw.
struct DirectoryFileRow {
    MediaItem item;
    bool isCurrentFile = false;
    bool isFavorite = false;
    QList<SavedPlaylist> userPlaylists;
    FileRowActions actions;

    QString symbol() const;
    // The badge text of the item's size, a missing size counting as zero.
    QString sizeText() const { return formatSize(item.fileSize.value_or(0)); }
    QList<MenuEntry> contextMenu() const { return fileRowMenu(isFavorite, userPlaylists, actions); }

    // A file size in decimal units (1 KB = 1000 bytes), never in bytes or above gigabytes:
    // "Zero KB", whole kilobytes, megabytes with one decimal, gigabytes with two, trailing zeros
    // dropped ("2 KB", "1.5 MB", "3 GB"). Numbers in the C locale.
    static QString formatSize(qint64 bytes);
};
