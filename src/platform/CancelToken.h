#pragma once

#include <QObject>
#include <QPointer>

class QNetworkReply;

// The stop handle of one cancellable task. The owner keeps it (usually in a map beside the
// task) and calls `cancel()`; the task checks `isCancelled()` after every await, and a network
// reply handed to `track()` is aborted at once, so an await on it ends promptly.
//
// - Main thread only; share it as std::shared_ptr between the owner and the task.
// - `cancel()` is idempotent; `cancelled()` is emitted once, on the first call.
// - A reply tracked after the token was cancelled is aborted immediately.
class CancelToken : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void cancel();
    bool isCancelled() const { return m_cancelled; }
    // Aborts `reply` when the token is (or already was) cancelled. The token does not own it.
    void track(QNetworkReply* reply);

signals:
    void cancelled();

private:
    bool m_cancelled = false;
};
