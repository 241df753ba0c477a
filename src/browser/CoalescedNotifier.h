#pragma once

#include <QObject>

#include <functional>

// Runs a notification at most once per turn of the event loop however often it is asked for:
// a page that reports thousands of media in one burst makes the lists that show them rebuild
// once, not once per report. The state is always current; only the signal is deferred.
// Main thread only.
class CoalescedNotifier : public QObject {
    Q_OBJECT
public:
    explicit CoalescedNotifier(std::function<void()> notify, QObject* parent = nullptr);

    // The notification runs on the next turn; further requests until then are folded into it.
    void schedule();
    bool isPending() const { return m_pending; }

private:
    std::function<void()> m_notify;
    bool m_pending = false;
};
