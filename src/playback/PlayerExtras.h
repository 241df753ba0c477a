#pragma once

#include "core/WebPlaybackContext.h"
#include "playback/SleepTimer.h"

#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

class PlayerViewModel;

// The player model's extras: screenshots, playback bookmarks, the A-B points and the sleep
// timer. Owned by the model, which forwards its operations here; their values stay the model's
// properties, the countdown is kept here. Main thread only.
class PlayerExtras {
public:
    explicit PlayerExtras(PlayerViewModel& model);

    void takeScreenshot();
    void addBookmarkAtCurrentPosition();
    void setABRepeatPoint();
    // While both points are set, jumps back to A once the time reaches B.
    void applyABRepeat();
    void startSleepTimer(int minutes);
    void cancelSleepTimer();
    void setSleepTimerStepInterval(std::chrono::milliseconds interval);

private:
    QCoro::Task<> runScreenshot(QUrl url, std::optional<WebPlaybackContext> context, double seconds);
    void finishSleepTimer();

    PlayerViewModel& m_model;
    SleepTimer m_sleepTimer;
};
