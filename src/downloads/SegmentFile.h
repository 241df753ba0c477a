#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>

// A segment's file, filled on the thread pool in the order the pieces arrive: the main thread
// only hands the bytes over, since filling fresh page-cache pages is the costly part of a fast
// download and ten segments at once would otherwise queue behind one another there.
class SegmentFile : public std::enable_shared_from_this<SegmentFile> {
public:
    // Always a new file: the writes of an earlier try may still be landing in the old one.
    static std::shared_ptr<SegmentFile> create(const QString& path, QString* error);
    ~SegmentFile();

    // Main thread: queued behind the pieces handed over before.
    void write(const QByteArray& piece);
    // Main thread: finishes once every piece handed over so far is written (the drain that
    // runs last empties the queue before it ends).
    QFuture<void> written() const { return m_drain; }
    bool failed() const { return m_errno.load() != 0; }
    // The reason of the first failed write.
    QString error() const;

private:
    explicit SegmentFile(int fd);
    void drain();
    void writeNow(const QByteArray& piece);

    const int m_fd;
    std::mutex m_mutex;
    std::deque<QByteArray> m_queue;
    bool m_draining = false;
    std::atomic_int m_errno{0};
    QFuture<void> m_drain;
};
