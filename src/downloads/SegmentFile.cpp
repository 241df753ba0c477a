/*
 * Queues pieces in memory and writes them to the descriptor from one drain at a time on the thread
 * pool. write() starts a drain when none is running, and a drain clears m_draining under the same
 * lock in which it finds the queue empty, so no piece is left waiting without one. The backlog
 * count, guarded by the same mutex, decides what full() answers and when the room callback runs.
 * The first write error stays in m_errno.
 */
#include "downloads/SegmentFile.h"

#include <QFile>
#include <QtConcurrent>

#include <cerrno>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

std::atomic<std::chrono::microseconds::rep> slowDiskDelay{0};

}  // namespace

void SegmentFile::simulateSlowDisk(std::chrono::microseconds perWrite) { slowDiskDelay = perWrite.count(); }

std::shared_ptr<SegmentFile> SegmentFile::create(const QString& path, QString* error)
{
    const QByteArray name = QFile::encodeName(path);
    // O_EXCL below refuses an existing name, so the old entry goes first; ENOENT only means there
    // was none.
    if (::unlink(name.constData()) != 0 && errno != ENOENT) {
        *error = QString::fromLocal8Bit(strerror(errno));
        return nullptr;
    }
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        *error = QString::fromLocal8Bit(strerror(errno));
        return nullptr;
    }
    return std::shared_ptr<SegmentFile>(new SegmentFile(fd));
}

SegmentFile::SegmentFile(int fd)
    : m_fd(fd), m_drain(QtFuture::makeReadyFuture())
{
}

SegmentFile::~SegmentFile() { ::close(m_fd); }

QString SegmentFile::error() const { return QString::fromLocal8Bit(strerror(m_errno.load())); }

void SegmentFile::write(const QByteArray& piece)
{
    bool start = false;
    {
        const std::lock_guard lock(m_mutex);
        m_queue.push_back(piece);
        m_backlog += piece.size();
        // True only for the call that turns m_draining from false to true, so two drains never
        // overlap.
        start = !std::exchange(m_draining, true);
    }
    if (start)
        m_drain = QtConcurrent::run([self = shared_from_this()] { self->drain(); });
}

bool SegmentFile::full()
{
    const std::lock_guard lock(m_mutex);
    // Set anew by each call: a later answer of false also withdraws the wish for a callback.
    m_roomWanted = m_backlog > kBacklogBound;
    return m_roomWanted;
}

qint64 SegmentFile::backlog()
{
    const std::lock_guard lock(m_mutex);
    return m_backlog;
}

void SegmentFile::setRoomCallback(std::function<void()> callback)
{
    const std::lock_guard lock(m_mutex);
    m_roomCallback = std::move(callback);
}

void SegmentFile::drain()
{
    qint64 written = 0;
    for (;;) {
        QByteArray piece;
        std::function<void()> room;
        bool done = false;
        {
            const std::lock_guard lock(m_mutex);
            // Takes off the piece written in the round before, so a piece still being written
            // counts as backlog.
            m_backlog -= std::exchange(written, 0);
            if (m_roomWanted && m_backlog <= kBacklogBound) {
                m_roomWanted = false;
                room = m_roomCallback;
            }
            if (m_queue.empty()) {
                m_draining = false;
                done = true;
            } else {
                piece = std::move(m_queue.front());
                m_queue.pop_front();
            }
        }
        // Called outside the lock, so that the callback may itself call full() or backlog()
        // without a deadlock.
        if (room)
            room();
        if (done)
            return;
        // After an error the remaining pieces are dropped but still counted off, so a waiting
        // reader is let go on.
        if (m_errno.load() == 0) {
            if (const auto delay = slowDiskDelay.load(); delay > 0)
                std::this_thread::sleep_for(std::chrono::microseconds(delay));
            writeNow(piece);
        }
        written = piece.size();
    }
}

void SegmentFile::writeNow(const QByteArray& piece)
{
    const char* bytes = piece.constData();
    qsizetype left = piece.size();
    while (left > 0) {
        const ssize_t n = ::write(m_fd, bytes, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_errno = n < 0 ? errno : ENOSPC;
            return;
        }
        bytes += n;
        left -= n;
    }
}
