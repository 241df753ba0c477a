/*
 * A flag and a single-shot timer fold repeated requests into one call.
 */
#include "browser/CoalescedNotifier.h"

#include <QTimer>

CoalescedNotifier::CoalescedNotifier(std::function<void()> notify, QObject* parent, int intervalMs)
    : QObject(parent), m_notify(std::move(notify)), m_intervalMs(intervalMs)
{
}

void CoalescedNotifier::schedule()
{
    if (m_pending)
        return;
    m_pending = true;
    QTimer::singleShot(m_intervalMs, this, [this] {
        // Cleared before the call, so that a schedule() made inside the notification starts a new
        // timer instead of being dropped.
        m_pending = false;
        if (m_notify)
            m_notify();
    });
}
