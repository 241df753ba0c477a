/*
 * Streams 16-bit samples to a file through a buffer of 256 KiB and completes the WAVE header last.
 * `create` writes a header for zero bytes, `append` and `appendBytes` fill the buffer, and `flush`
 * hands it to `writeAll` when the next piece does not fit. `finish` has to end the sequence, since
 * it alone writes the buffered rest and the real sizes. The first error recorded by `fail` makes
 * the later steps do nothing but close the file.
 */
#include "platform/AudioFileWriter.h"

#include "platform/AudioFile.h"

#include <QFile>
#include <QtEndian>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 bufferSize = 256 * 1024;

}  // namespace

AudioFileWriter::~AudioFileWriter()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void AudioFileWriter::fail(int code, const QString& what)
{
    // The first error is the cause; a failed close after a failed write must not replace it.
    if (m_error)
        return;
    QString text = m_path + QStringLiteral(": ") + what;
    if (code != 0)
        text += QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(code));
    m_error = Error{code, text};
}

std::optional<AudioFileWriter::Error> AudioFileWriter::removeExisting(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    const auto error = [&path](int code, const QString& what) {
        return Error{code, path + QStringLiteral(": ") + what + QStringLiteral(": ")
                               + QString::fromLocal8Bit(std::strerror(code))};
    };
    struct stat info {};
    // `lstat` looks at the link itself, so a link to a folder is not taken for a folder and can be
    // unlinked.
    if (::lstat(name.constData(), &info) != 0)
        return errno == ENOENT ? std::nullopt : std::optional<Error>(error(errno, QStringLiteral("cannot remove")));
    if (S_ISDIR(info.st_mode))
        return error(EISDIR, QStringLiteral("cannot remove"));
    // The file may vanish between the two calls; ENOENT then means the path is already free.
    if (::unlink(name.constData()) != 0 && errno != ENOENT)
        return error(errno, QStringLiteral("cannot remove"));
    return std::nullopt;
}

std::optional<AudioFileWriter::Error> AudioFileWriter::create(const QString& path)
{
    // A writer reused before `finish` drops its earlier file here: buffered samples are lost and
    // that header still says zero bytes.
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_path = path;
    m_error.reset();
    m_used = 0;
    m_dataBytes = 0;
    m_fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (m_fd < 0) {
        fail(errno, QStringLiteral("cannot create the file"));
        return m_error;
    }
    m_buffer.resize(bufferSize);
    // Takes up the first 44 bytes so that samples start behind them; `finish` overwrites it once
    // the size is known.
    const QByteArray header = AudioFile::jobHeader(0);
    if (!writeAll(header.constData(), header.size()))
        return m_error;
    return std::nullopt;
}

bool AudioFileWriter::writeAll(const char* bytes, qint64 count)
{
    while (count > 0) {
        const ssize_t n = ::write(m_fd, bytes, size_t(std::min<qint64>(count, 1 << 30)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(errno, QStringLiteral("writing failed"));
            return false;
        }
        if (n == 0) {
            // A zero return sets no errno, and retrying it could loop forever, so it is reported
            // as a full disk.
            fail(ENOSPC, QStringLiteral("writing failed"));
            return false;
        }
        bytes += n;
        count -= n;
    }
    return true;
}

bool AudioFileWriter::flush()
{
    if (m_used == 0)
        return true;
    const bool ok = writeAll(m_buffer.constData(), m_used);
    m_used = 0;
    return ok;
}

void AudioFileWriter::append(const int16_t* samples, qint64 count)
{
    if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
        appendBytes(reinterpret_cast<const char*>(samples), count * 2);
    } else {
        for (qint64 i = 0; i < count; ++i) {
            char le[2];
            qToLittleEndian<qint16>(samples[i], le);
            appendBytes(le, 2);
        }
    }
}

void AudioFileWriter::appendBytes(const char* bytes, qint64 count)
{
    if (m_fd < 0 || m_error || count <= 0)
        return;
    // The limit is 4294967295 − 36 = 4294967259 bytes, so the cast to quint32 in `finish` cannot
    // cut the size.
    if (m_dataBytes + count > AudioFile::maxDataBytes) {
        fail(0, QStringLiteral("the audio is too long for a WAVE file"));
        return;
    }
    m_dataBytes += count;
    if (m_used + count <= bufferSize) {
        std::memcpy(m_buffer.data() + m_used, bytes, size_t(count));
        m_used += count;
        return;
    }
    // Older samples go out first to keep the order. With 200000 bytes buffered and 100000
    // arriving, 300000 exceeds 262144: the 200000 are written and the 100000 start the new buffer.
    // A piece of 262144 bytes or more skips the buffer.
    if (!flush())
        return;
    if (count >= bufferSize) {
        writeAll(bytes, count);
        return;
    }
    std::memcpy(m_buffer.data(), bytes, size_t(count));
    m_used = count;
}

std::optional<AudioFileWriter::Error> AudioFileWriter::finish()
{
    if (m_fd < 0 && !m_error)
        fail(EBADF, QStringLiteral("the file is not open"));
    if (m_fd >= 0 && !m_error && flush()) {
        const QByteArray header = AudioFile::jobHeader(quint32(m_dataBytes));
        const ssize_t n = ::pwrite(m_fd, header.constData(), size_t(header.size()), 0);
        if (n != header.size()) {
            fail(n < 0 ? errno : ENOSPC, QStringLiteral("writing the header failed"));
        } else {
            // Every byte must be in the file: a short file would pass for a shorter recording.
            struct stat info {};
            if (::fstat(m_fd, &info) != 0)
                fail(errno, QStringLiteral("cannot check the written file"));
            else if (info.st_size != AudioFile::headerSize + m_dataBytes)
                fail(0, QStringLiteral("the file holds %1 bytes instead of %2")
                            .arg(info.st_size)
                            .arg(AudioFile::headerSize + m_dataBytes));
        }
    }
    if (m_fd >= 0) {
        // Some file systems report a failed write only on close, so its result counts too.
        if (::close(m_fd) != 0)
            fail(errno, QStringLiteral("closing the file failed"));
        m_fd = -1;
    }
    return m_error;
}
