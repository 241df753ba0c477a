#include "browser/CoalescedNotifier.h"

#include <QMetaObject>

CoalescedNotifier::CoalescedNotifier(std::function<void()> notify, QObject* parent)
    : QObject(parent), m_notify(std::move(notify))
{
}

void CoalescedNotifier::schedule()
{
    if (m_pending)
        return;
    m_pending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_pending = false;
            if (m_notify)
                m_notify();
        },
        Qt::QueuedConnection);
}
