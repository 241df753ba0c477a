#pragma once

#include <QObject>

#include <functional>

// Runs a notification at most once per `interval` however often it is asked for (and never
// twice in one turn of the event loop): a page that reports thousands of media in a burst
// makes the lists that show them rebuild a few times, not once per report. The engine hands
// over each page message in a turn of its own, so folding per turn alone would not help.
// The state is always current; only the signal is deferred. Main thread only.
class CoalescedNotifier : public QObject {
    Q_OBJECT
public:
    static constexpr int defaultIntervalMs = 100;

    explicit CoalescedNotifier(std::function<void()> notify, QObject* parent = nullptr, int intervalMs = defaultIntervalMs);

    // The notification runs `interval` from now, on a later turn; further requests until then
    // are folded into it.
    void schedule();
    bool isPending() const { return m_pending; }

private:
    std::function<void()> m_notify;
    bool m_pending = false;
    int m_intervalMs;
};
