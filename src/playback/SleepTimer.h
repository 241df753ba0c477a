#pragma once

#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

// The countdown of a sleep timer, in steps of one interval (one second unless a test sets
// another).
//
// A run reads the remaining count through `read`; while it is present and above zero, it waits
// one interval and then writes the value it read minus one through `write`, and reads again.
// Each wait starts after the previous step's work, so a run of n steps lasts slightly more than
// n intervals. When the count is absent or at most zero the run ends with `finished`. The first
// read happens on the next turn of the event loop after `start`, not inside it.
//
// Cancelling stops the wait at once and calls nothing. Destroying the timer cancels it. The
// callbacks belong to the owner that holds this timer as a member, so they never outlive it.
// Main thread only.
class SleepTimer {
public:
    using Read = std::function<std::optional<double>()>;
    using Write = std::function<void(double)>;
    using Finished = std::function<void()>;

    SleepTimer();

    // Cancels a running countdown and starts a new one.
    void start(Read read, Write write, Finished finished);
    void cancel();
    bool isRunning() const { return m_running; }

    std::chrono::milliseconds stepInterval() const { return m_stepInterval; }
    void setStepInterval(std::chrono::milliseconds interval) { m_stepInterval = interval; }

private:
    void readAndWait();
    void timedOut();

    QTimer m_timer;
    std::chrono::milliseconds m_stepInterval{1000};
    bool m_running = false;
    bool m_waiting = false;         // false: the first read is pending
    double m_readBeforeWait = 0;
    quint64 m_run = 0;              // moves on at every start and cancel
    Read m_read;
    Write m_write;
    Finished m_finished;
};
