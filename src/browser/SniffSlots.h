#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <memory>

// How many playlist sniffs one tab may run at once. A page can post any number of candidates;
// without a bound each one became a request to its host at once. A sniff takes a slot first;
// past `maxRunning` it waits in its tab's queue, in order, and past `maxWaiting` waiting ones
// the candidate is dropped (no tab keeps more media than that anyway). Main thread only.
class SniffSlots : public QObject {
    Q_OBJECT
public:
    static constexpr int maxRunning = 4;
    static constexpr int maxWaiting = 500;

    using QObject::QObject;
    ~SniffSlots() override;

    // True once the tab has a slot; false when its queue is full or the slots went away first.
    // Every true must be followed by one `release` for the same tab.
    QCoro::Task<bool> acquire(QUuid tab);
    void release(const QUuid& tab);

    int running(const QUuid& tab) const;
    int waiting(const QUuid& tab) const;

private:
    class Waiter;
    struct Queue {
        int running = 0;
        QList<std::shared_ptr<Waiter>> waiting;
    };
    QHash<QUuid, Queue> m_queues;
};
