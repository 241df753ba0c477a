#pragma once

#include "core/Playlist.h"
#include "ui/library/PlaylistRow.h"

#include <QList>

class PlayerViewModel;

// The Now Playing list over the play queue: one row per entry with the current one marked,
// playing a row, moving and removing rows (the current item stays current; the media keeps
// playing), opening the importer and emptying the queue.
class NowPlayingPresenter {
public:
    explicit NowPlayingPresenter(PlayerViewModel* vm) : m_vm(vm) {}

    QList<PlaylistRow> rows() const;
    void playRow(int index);
    void moveRows(const IndexSet& offsets, int destination);
    void removeRows(const IndexSet& offsets);
    // Opens the main window's media importer; its files join the queue.
    void addFiles();
    // Closes the media first, then empties the queue; repeat and shuffle stay.
    void deleteAll();

private:
    PlayerViewModel* m_vm;
};
