/*
 * Steps through the model's playlist and opens the entry it lands on. An operation copies
 * `m_playlist`, changes the copy and hands it back through setPlaylist before openMedia, so the
 * queue already names the new entry while it opens. Next, previous and direct choices meet in
 * openQueueIndex; handlePlayedToEnd uses it too, after it has dropped the stored position of the
 * finished item. No queue state is kept here, only the reference to the model.
 */
#include "playback/PlayerQueue.h"

#include "core/PlaybackPositionManager.h"
#include "core/Playlist.h"
#include "platform/MediaPlayer.h"
#include "platform/PlayerItem.h"
#include "playback/PlayerOpening.h"
#include "playback/PlayerViewModel.h"

namespace {

// In seconds: at 12.0 playPrevious rewinds the current item, at 3.0 or less it steps back.
constexpr double kRestartThreshold = 3.0;

}  // namespace

PlayerQueue::PlayerQueue(PlayerViewModel& model) : m_model(model) {}

void PlayerQueue::playItem(const MediaItem& item)
{
    Playlist queue = m_model.m_playlist;
    int index = -1;
    for (int i = 0; i < queue.items.size(); ++i) {
        // Matched by URL, so an item that is already queued is played at its first entry instead
        // of being added twice.
        if (queue.items[i].url == item.url) {
            index = i;
            break;
        }
    }
    if (index < 0) {
        queue.items.append(item);
        index = int(queue.items.size()) - 1;
    }
    queue.currentIndex = index;
    m_model.setPlaylist(queue);
    m_model.openMedia(item.resolvedURL().value_or(item.url));
}

void PlayerQueue::openQueueIndex(int index)
{
    // An index outside the queue is ignored; the queue and the open media stay as they are.
    if (index < 0 || index >= m_model.m_playlist.items.size())
        return;
    Playlist queue = m_model.m_playlist;
    queue.currentIndex = index;
    m_model.setPlaylist(queue);
    const MediaItem& item = m_model.m_playlist.items[index];
    m_model.openMedia(item.resolvedURL().value_or(item.url));
}

void PlayerQueue::playItems(const QList<MediaItem>& items, int index)
{
    Playlist queue = m_model.m_playlist;
    queue.items = items;
    queue.currentIndex = items.isEmpty() ? std::nullopt : std::optional<int>(0);
    m_model.setPlaylist(queue);
    // With an index outside the list the queue is still replaced and its first entry made current,
    // but nothing opens.
    if (index >= 0 && index < items.size())
        openQueueIndex(index);
}

void PlayerQueue::handleImportedFiles(const QList<QUrl>& urls)
{
    if (urls.isEmpty())
        return;
    QList<MediaItem> items;
    for (const QUrl& url : urls)
        items.append(MediaItem::fromFileURL(url));

    Playlist queue = m_model.m_playlist;
    if (queue.items.isEmpty() && urls.size() == 1) {
        queue.items.append(items.first());
        queue.currentIndex = 0;
        m_model.setPlaylist(queue);
        m_model.openMedia(urls.first());
    } else {
        const int firstNew = int(queue.items.size());
        queue.items.append(items);
        if (!queue.currentIndex)
            queue.currentIndex = 0;
        // While something plays the files are only added. Otherwise the first new one becomes
        // current: with 4 entries queued before, index 4.
        if (!m_model.m_isPlaying)
            queue.currentIndex = firstNew;
        m_model.setPlaylist(queue);
        if (!m_model.m_isPlaying)
            m_model.openMedia(urls.first());
    }
    if (urls.size() > 1)
        m_model.setIsPlaylistVisible(true);
}

void PlayerQueue::playNext()
{
    Playlist queue = m_model.m_playlist;
    if (!queue.next())
        return;
    const int index = *queue.currentIndex;
    m_model.setPlaylist(queue);
    openQueueIndex(index);
}

void PlayerQueue::playPrevious()
{
    if (m_model.m_currentTime > kRestartThreshold) {
        m_model.m_player->seek(0);
        // Set at once, so a second press steps back without waiting for a tick to report the new
        // time.
        m_model.setCurrentTime(0);
        return;
    }
    Playlist queue = m_model.m_playlist;
    if (!queue.previous())
        return;
    const int index = *queue.currentIndex;
    m_model.setPlaylist(queue);
    openQueueIndex(index);
}

void PlayerQueue::playPlaylistItem(int index)
{
    openQueueIndex(index);
}

void PlayerQueue::playSavedPlaylist(const SavedPlaylist& saved)
{
    Playlist queue = m_model.m_playlist;
    queue.items = saved.items;
    queue.currentIndex = saved.items.isEmpty() ? std::nullopt : std::optional<int>(0);
    m_model.setPlaylist(queue);
    if (!saved.items.isEmpty())
        openQueueIndex(0);
    m_model.setIsPlaylistVisible(true);
}

void PlayerQueue::forgetFinishedPosition()
{
    // Has to run while the finished item is still current, because the key is made from that
    // item's URL.
    PlayerItem* item = m_model.m_player->currentItem();
    if (!item)
        return;
    auto positions = m_model.m_playbackPositionManager->loadPositions();
    if (positions.remove(PlaybackPositionManager::key(m_model.m_opening->playbackPositionURL(*item))) > 0)
        m_model.m_playbackPositionManager->savePositions(positions);
}

void PlayerQueue::handlePlayedToEnd()
{
    // Its position is at its end: resuming there would skip it, so none is kept.
    forgetFinishedPosition();
    const auto restart = [this](bool play) {
        m_model.m_player->seek(0);
        if (play)
            m_model.m_player->play();
    };
    if (m_model.m_playlist.repeatMode == Playlist::RepeatMode::one) {
        restart(true);
        return;
    }
    Playlist queue = m_model.m_playlist;
    const bool stepped = queue.next().has_value();
    m_model.setPlaylist(queue);
    if (stepped) {
        // Keeps a save made during the next opening from storing the finished item's end position
        // again.
        m_model.m_suppressNextPositionSave = true;
        openQueueIndex(*queue.currentIndex);
        return;
    }
    // There was no entry to step to, so the current item itself starts over.
    if (m_model.m_playlist.repeatMode == Playlist::RepeatMode::all) {
        restart(true);
        return;
    }
    restart(false);
    m_model.m_player->pause();
    m_model.setIsPlaying(false);
    m_model.setCurrentTime(0);
}
