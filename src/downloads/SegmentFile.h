#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

// A segment's file, filled on the thread pool in the order the pieces arrive: the main thread
// only hands the bytes over, since filling fresh page-cache pages is the costly part of a fast
// download and ten segments at once would otherwise queue behind one another there.
// The queue is bounded by its reader: `full()` tells it to stop taking bytes from the network
// while the disk is behind, and the room callback tells it to go on.
class SegmentFile : public std::enable_shared_from_this<SegmentFile> {
public:
    // Always a new file: the writes of an earlier try may still be landing in the old one.
    static std::shared_ptr<SegmentFile> create(const QString& path, QString* error);
    ~SegmentFile();

    // Main thread: queued behind the pieces handed over before.
    void write(const QByteArray& piece);
    // The bytes handed over beyond which the writer is behind.
    static constexpr qint64 kBacklogBound = 16 * 1024 * 1024;
    // Main thread: whether more than kBacklogBound bytes wait to be written. When so, the room
    // callback is called (on the writing thread) once they are back within the bound.
    bool full();
    // The bytes handed over and not written yet.
    qint64 backlog();
    void setRoomCallback(std::function<void()> callback);
    // Tests: each write first waits this long, as on a slow disk (zero: no wait).
    static void simulateSlowDisk(std::chrono::microseconds perWrite);
    // Main thread: finishes once every piece handed over so far is written (the drain that
    // runs last empties the queue before it ends).
    QFuture<void> written() const { return m_drain; }
    bool failed() const { return m_errno.load() != 0; }
    // The reason of the first failed write.
    QString error() const;
    // Whether it failed for want of space (a full disk or quota).
    bool outOfSpace() const { return m_errno.load() == ENOSPC || m_errno.load() == EDQUOT; }

private:
    explicit SegmentFile(int fd);
    void drain();
    void writeNow(const QByteArray& piece);

    const int m_fd;
    std::mutex m_mutex;
    std::deque<QByteArray> m_queue;
    qint64 m_backlog = 0;
    bool m_roomWanted = false;
    std::function<void()> m_roomCallback;
    bool m_draining = false;
    std::atomic_int m_errno{0};
    QFuture<void> m_drain;
};
