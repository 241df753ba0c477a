/*
 * Maps the queue's repeat and shuffle fields to symbols, tints and help texts, and steps them on
 * request. Nothing is cached: each getter reads the player model's queue when called. Both changes
 * edit a copy of the whole queue and pass it to setPlaylist(), so the entries and the current
 * index go back as they were read.
 */
#include "ui/library/PlaybackModePresenter.h"

#include "core/LocalizationManager.h"
#include "playback/PlayerViewModel.h"

#include <algorithm>

QString PlaybackModePresenter::repeatSymbol() const
{
    return m_vm->playlist().repeatMode == Playlist::RepeatMode::one ? QStringLiteral("repeat.1")
                                                                    : QStringLiteral("repeat");
}

SidebarTint PlaybackModePresenter::repeatTint() const
{
    // Off and all share the plain symbol, so the tint is what tells them apart.
    return m_vm->playlist().repeatMode == Playlist::RepeatMode::off ? SidebarTint::secondary : SidebarTint::accent;
}

QString PlaybackModePresenter::repeatHelp() const
{
    return RepeatModes::displayName(m_vm->playlist().repeatMode);
}

void PlaybackModePresenter::cycleRepeat()
{
    const auto& cycle = RepeatModes::allCases;
    const auto found = std::find(cycle.begin(), cycle.end(), m_vm->playlist().repeatMode);
    // A mode missing from the table leaves the queue alone; the step below would otherwise count
    // from the end position and land on index 1.
    if (found == cycle.end())
        return;
    Playlist queue = m_vm->playlist();
    // The modulo wraps the last mode to the first: with three modes, index 2 gives (2 + 1) % 3 =
    // 0.
    queue.repeatMode = cycle[(std::size_t(found - cycle.begin()) + 1) % cycle.size()];
    m_vm->setPlaylist(queue);
}

SidebarTint PlaybackModePresenter::shuffleTint() const
{
    return m_vm->playlist().isShuffleEnabled ? SidebarTint::accent : SidebarTint::secondary;
}

QString PlaybackModePresenter::shuffleHelp() const
{
    return m_vm->playlist().isShuffleEnabled
               ? tr3(QStringLiteral("Shuffle On"), QStringLiteral("셔플 켜짐"), QStringLiteral("シャッフルON"))
               : tr3(QStringLiteral("Shuffle Off"), QStringLiteral("셔플 꺼짐"), QStringLiteral("シャッフルOFF"));
}

void PlaybackModePresenter::toggleShuffle()
{
    Playlist queue = m_vm->playlist();
    queue.isShuffleEnabled = !queue.isShuffleEnabled;
    m_vm->setPlaylist(queue);
}
