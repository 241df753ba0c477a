#include "browser/SniffSlots.h"

#include "platform/SignalWait.h"

#include <QPointer>

#include <chrono>

// One waiting sniff; `granted` hands it the slot of a sniff that ended.
class SniffSlots::Waiter : public QObject {
    Q_OBJECT
signals:
    void granted();
};

// The queues own their waiters: dropping them (here) ends every wait with false.
SniffSlots::~SniffSlots() = default;

QCoro::Task<bool> SniffSlots::acquire(QUuid tab)
{
    Queue& queue = m_queues[tab];
    if (queue.running < maxRunning && queue.waiting.isEmpty()) {
        ++queue.running;
        co_return true;
    }
    if (queue.waiting.size() >= maxWaiting)
        co_return false;
    auto waiter = std::make_shared<Waiter>();
    queue.waiting.append(waiter);
    QPointer<Waiter> watched(waiter.get());
    QPointer<SniffSlots> self(this);
    SignalWait wait(waiter.get(), &Waiter::granted, std::chrono::hours(24));
    waiter.reset();
    const bool granted = co_await std::move(wait);
    if (!granted && self && watched) {
        // Timed out while still queued: leave the queue, so no slot is handed to nobody.
        QList<std::shared_ptr<Waiter>>& list = self->m_queues[tab].waiting;
        list.removeIf([&](const std::shared_ptr<Waiter>& w) { return w.get() == watched.data(); });
    }
    co_return granted;
}

void SniffSlots::release(const QUuid& tab)
{
    auto it = m_queues.find(tab);
    if (it == m_queues.end())
        return;
    if (!it->waiting.isEmpty()) {
        // The slot passes straight to the first waiting sniff, which resumes on a later turn;
        // its waiter is not needed after the signal.
        const std::shared_ptr<Waiter> next = it->waiting.takeFirst();
        emit next->granted();
        return;
    }
    if (--it->running <= 0)
        m_queues.erase(it);
}

int SniffSlots::running(const QUuid& tab) const
{
    return m_queues.value(tab).running;
}

int SniffSlots::waiting(const QUuid& tab) const
{
    return int(m_queues.value(tab).waiting.size());
}

#include "SniffSlots.moc"
