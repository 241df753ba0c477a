/*
 * Runs the countdown on one single-shot timer whose timeout either makes the first read or writes
 * the finished step, then reads again and rearms.
 */
#include "playback/SleepTimer.h"

SleepTimer::SleepTimer()
{
    m_timer.setSingleShot(true);
    // Coarse timers may fire up to 5 % late; the count should keep to whole seconds.
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { timedOut(); });
}

void SleepTimer::start(Read read, Write write, Finished finished)
{
    cancel();
    m_read = std::move(read);
    m_write = std::move(write);
    m_finished = std::move(finished);
    m_running = true;
    m_waiting = false;
    m_timer.start(0);
}

void SleepTimer::cancel()
{
    m_timer.stop();
    // Moving the run number on lets timedOut notice that m_write called cancel or start, even when
    // a new run has set m_running again.
    ++m_run;
    m_running = false;
    m_waiting = false;
}

void SleepTimer::timedOut()
{
    if (!m_running)
        return;
    if (m_waiting) {
        const quint64 run = m_run;
        m_write(m_readBeforeWait - 1);
        // The write may have cancelled or restarted the countdown.
        if (run != m_run)
            return;
    }
    readAndWait();
}

void SleepTimer::readAndWait()
{
    const std::optional<double> remaining = m_read();
    if (!remaining || !(*remaining > 0)) {
        m_running = false;
        m_waiting = false;
        ++m_run;
        // Called through a copy, since the callback may call start, which replaces m_finished
        // while it is still executing.
        const Finished finished = m_finished;
        finished();
        return;
    }
    m_readBeforeWait = *remaining;
    m_waiting = true;
    m_timer.start(m_stepInterval);
}
