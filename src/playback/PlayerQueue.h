#pragma once

#include "core/MediaItem.h"
#include "core/SavedPlaylist.h"

#include <QList>
#include <QUrl>

class PlayerViewModel;

// The player model's play queue: which entry opens, stepping through it, imported files, and
// what happens when an item plays to its end. Owned by the model, which forwards its operations
// here; the queue itself stays the model's `playlist` property. Main thread only.
class PlayerQueue {
public:
    explicit PlayerQueue(PlayerViewModel& model);

    void playItem(const MediaItem& item);
    void playItems(const QList<MediaItem>& items, int index);
    void handleImportedFiles(const QList<QUrl>& urls);
    void playNext();
    void playPrevious();
    void playPlaylistItem(int index);
    void playSavedPlaylist(const SavedPlaylist& playlist);
    void handlePlayedToEnd();

private:
    // Makes the queue entry at `index` current and opens it (its bookmark first).
    void openQueueIndex(int index);
    // The item that just played out leaves no position behind: it would resume at its end.
    void forgetFinishedPosition();

    PlayerViewModel& m_model;
};
