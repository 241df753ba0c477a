/*
 * Shows the player model's queue as rows and writes edits back as whole queues: moving, removing
 * and emptying each change a copy and hand it to setPlaylist().
 */
#include "ui/library/NowPlayingPresenter.h"

#include "playback/PlayerViewModel.h"

QList<PlaylistRow> NowPlayingPresenter::rows() const
{
    const Playlist& queue = m_vm->playlist();
    QList<PlaylistRow> rows;
    // Without a current index the comparison is false for every row, so none is marked.
    for (int i = 0; i < queue.items.size(); ++i)
        rows.append({queue.items.at(i), queue.currentIndex == i});
    return rows;
}

void NowPlayingPresenter::playRow(int index)
{
    m_vm->playPlaylistItem(index);
}

void NowPlayingPresenter::moveRows(const IndexSet& offsets, int destination)
{
    Playlist queue = m_vm->playlist();
    queue.move(offsets, destination);
    m_vm->setPlaylist(queue);
}

void NowPlayingPresenter::removeRows(const IndexSet& offsets)
{
    Playlist queue = m_vm->playlist();
    queue.remove(offsets);
    m_vm->setPlaylist(queue);
}

void NowPlayingPresenter::addFiles()
{
    m_vm->setIsImporterPresented(true);
}

void NowPlayingPresenter::deleteAll()
{
    m_vm->closeMedia();
    // Copied after closeMedia(), so the queue written back starts from the state that closing
    // left.
    Playlist queue = m_vm->playlist();
    queue.items.clear();
    queue.currentIndex.reset();
    m_vm->setPlaylist(queue);
}
