#pragma once

#include "ui/library/SidebarStyle.h"

#include <QString>

class PlayerViewModel;

// The repeat and shuffle controls of the play queue: the repeat button cycles off, all, one and
// back to off; the shuffle button toggles. They only store the two fields of the queue.
class PlaybackModePresenter {
public:
    explicit PlaybackModePresenter(PlayerViewModel* vm) : m_vm(vm) {}

    // "repeat" while off or all, "repeat.1" while one; the accent colour unless off.
    QString repeatSymbol() const;
    SidebarTint repeatTint() const;
    // The current mode's name in the interface language.
    QString repeatHelp() const;
    void cycleRepeat();

    SidebarTint shuffleTint() const;
    // The present state: "Shuffle On" or "Shuffle Off".
    QString shuffleHelp() const;
    void toggleShuffle();

private:
    PlayerViewModel* m_vm;
};
