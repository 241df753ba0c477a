/*
 * Reads WAV files through a file descriptor and builds the header of job audio files. Opening
 * walks the RIFF chunks to find the sample format and the data range, and stores them together
 * with a frame position of 0. The raw and the float reader both go through one bounded read at
 * that position and advance it, so mixed calls continue where the last one stopped.
 */
#include "platform/AudioFile.h"

#include <QFile>
#include <QtEndian>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr quint16 formatPCM = 0x0001;
constexpr quint16 formatFloat = 0x0003;
// Marks a fmt chunk whose real format tag sits further in, in the subformat field.
constexpr quint16 formatExtensible = 0xFFFE;

QString systemText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

quint16 le16(const char* p)
{
    return qFromLittleEndian<quint16>(p);
}

quint32 le32(const char* p)
{
    return qFromLittleEndian<quint32>(p);
}

// Reads exactly `count` bytes at `offset` unless the file ends first; -1 on an error.
qint64 readAt(int fd, char* out, qint64 count, qint64 offset)
{
    qint64 done = 0;
    // pread may deliver less than asked or be interrupted by a signal, so it is repeated until the
    // count is reached or the file ends. It takes an explicit offset and leaves the descriptor's
    // own position alone.
    while (done < count) {
        const ssize_t n = ::pread(fd, out + done, size_t(count - done), off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

}  // namespace

bool AudioFile::Format::isJobFormat() const
{
    return sampleRate == jobSampleRate && channels == jobChannels && sampleFormat == SampleFormat::int16;
}

QByteArray AudioFile::jobHeader(quint32 dataBytes)
{
    QByteArray header(headerSize, '\0');
    char* p = header.data();
    // Each helper writes at p and moves it on, so the calls below have to follow the header's
    // field order.
    const auto put32 = [&p](quint32 v) { qToLittleEndian(v, p); p += 4; };
    const auto put16 = [&p](quint16 v) { qToLittleEndian(v, p); p += 2; };
    const auto tag = [&p](const char* t) { std::memcpy(p, t, 4); p += 4; };
    tag("RIFF");
    // The RIFF size leaves out its own tag and size field: with a 44-byte header, 32000 data bytes
    // give 32036.
    put32(quint32(headerSize - 8) + dataBytes);
    tag("WAVE");
    tag("fmt ");
    put32(16);
    put16(formatPCM);
    put16(jobChannels);
    put32(jobSampleRate);
    put32(jobBytesPerSecond);
    put16(jobBytesPerFrame);
    put16(16);
    tag("data");
    put32(dataBytes);
    return header;
}

AudioFile::~AudioFile()
{
    close();
}

void AudioFile::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // Back to the state of an object that was never opened; a second close finds -1 and does
    // nothing.
    m_fd = -1;
    m_format = {};
    m_frames = 0;
    m_dataOffset = 0;
    m_position = 0;
    m_lastError.reset();
}

std::optional<AudioFile::Error> AudioFile::open(const QString& path)
{
    // The previous file is given up even if the new one fails to open. The members are filled only
    // at the very end, so a failure leaves the object closed.
    close();
    const auto failure = [&path](Error::Kind kind, int code, const QString& what) {
        return Error{kind, code, path + QStringLiteral(": ") + what};
    };
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return failure(Error::Kind::open, errno, systemText(errno));
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int code = S_ISDIR(info.st_mode) ? EISDIR : errno;
        ::close(fd);
        return failure(Error::Kind::open, code, systemText(code));
    }
    const qint64 fileSize = info.st_size;

    // Until m_fd takes over the descriptor, each error return from here on has to close it.
    const auto closeWith = [fd](Error error) {
        ::close(fd);
        return error;
    };

    char riff[12];
    const qint64 got = readAt(fd, riff, 12, 0);
    if (got < 0)
        return closeWith(failure(Error::Kind::open, errno, systemText(errno)));
    if (got < 12 || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
        return closeWith(failure(Error::Kind::notWave, 0, QStringLiteral("not a RIFF/WAVE file")));

    std::optional<Format> format;
    std::optional<qint64> dataOffset;
    qint64 dataSize = 0;
    qint64 offset = 12;
    // Stops as soon as both chunks are known, in whichever order they come; other chunks are
    // stepped over.
    while (offset + 8 <= fileSize && !(format && dataOffset)) {
        char head[8];
        if (readAt(fd, head, 8, offset) != 8)
            return closeWith(failure(Error::Kind::open, errno, systemText(errno)));
        const qint64 size = le32(head + 4);
        const qint64 body = offset + 8;
        if (std::memcmp(head, "fmt ", 4) == 0) {
            // 16 bytes are the fields read below, and 1024 is the size of the stack buffer.
            if (size < 16 || size > 1024 || body + size > fileSize)
                return closeWith(failure(Error::Kind::notWave, 0, QStringLiteral("malformed fmt chunk")));
            char fmt[1024];
            if (readAt(fd, fmt, size, body) != size)
                return closeWith(failure(Error::Kind::open, errno, systemText(errno)));
            quint16 tag = le16(fmt);
            const int channels = le16(fmt + 2);
            const qint64 rate = le32(fmt + 4);
            const int blockAlign = le16(fmt + 12);
            const int bits = le16(fmt + 14);
            if (tag == formatExtensible && size >= 40)
                tag = le16(fmt + 24);  // the first two bytes of the subformat GUID
            Format f;
            f.sampleRate = int(rate);
            f.channels = channels;
            bool known = true;
            if (tag == formatPCM && bits == 8)
                f.sampleFormat = SampleFormat::uint8;
            else if (tag == formatPCM && bits == 16)
                f.sampleFormat = SampleFormat::int16;
            else if (tag == formatPCM && bits == 24)
                f.sampleFormat = SampleFormat::int24;
            else if (tag == formatPCM && bits == 32)
                f.sampleFormat = SampleFormat::int32;
            else if (tag == formatFloat && bits == 32)
                f.sampleFormat = SampleFormat::float32;
            else
                known = false;
            // Stereo 24-bit gives 2 × 3 = 6 bytes. A file that stores such samples in 4-byte slots
            // states 8 and is refused by the comparison below.
            f.bytesPerFrame = channels * (bits / 8);
            // Requiring at least one channel also keeps bytesPerFrame above 0, which the frame
            // count divides by. The rate limit makes the int conversion above hold.
            if (!known || channels < 1 || rate < 1 || rate > 0x7FFFFFFF || blockAlign != f.bytesPerFrame)
                return closeWith(failure(Error::Kind::unsupportedFormat, 0,
                                         QStringLiteral("unsupported sample format (tag %1, %2 bits, %3 channels, %4 Hz)")
                                             .arg(tag).arg(bits).arg(channels).arg(rate)));
            format = f;
        } else if (std::memcmp(head, "data", 4) == 0) {
            dataOffset = body;
            dataSize = size;
        }
        // RIFF chunks are padded to an even length: a 5-byte chunk at offset 12 is followed by the
        // next at 12 + 8 + 5 + 1 = 26.
        offset = body + size + (size & 1);
    }
    if (!format)
        return closeWith(failure(Error::Kind::notWave, 0, QStringLiteral("no fmt chunk")));
    if (!dataOffset)
        return closeWith(failure(Error::Kind::noData, 0, QStringLiteral("no data chunk")));

    m_fd = fd;
    m_format = *format;
    m_dataOffset = *dataOffset;
    const qint64 available = std::max<qint64>(0, fileSize - m_dataOffset);
    // The stated size is capped by what the file really holds, and a partial last frame is
    // dropped: 1001 bytes of 2-byte frames make 500 frames.
    m_frames = std::min(dataSize, available) / m_format.bytesPerFrame;
    m_position = 0;
    return std::nullopt;
}

bool AudioFile::seekFrame(qint64 frame)
{
    // The position just past the last frame is allowed; reads from there return 0.
    if (m_fd < 0 || frame < 0 || frame > m_frames)
        return false;
    m_position = frame;
    return true;
}

qint64 AudioFile::readBytes(char* out, qint64 frames)
{
    if (m_fd < 0) {
        m_lastError = Error{Error::Kind::read, EBADF, QStringLiteral("the file is not open")};
        return -1;
    }
    // Cut to the frames left, so a short count near the end is normal and 0 means the end; errors
    // are -1.
    frames = std::min(frames, m_frames - m_position);
    if (frames <= 0)
        return 0;
    const qint64 bytes = frames * m_format.bytesPerFrame;
    const qint64 got = readAt(m_fd, out, bytes, m_dataOffset + m_position * m_format.bytesPerFrame);
    if (got < 0) {
        m_lastError = Error{Error::Kind::read, errno, systemText(errno)};
        return -1;
    }
    if (got < bytes) {
        // The file shrank under us: what is missing cannot be read.
        m_lastError = Error{Error::Kind::read, 0, QStringLiteral("the file ended early")};
        return -1;
    }
    // Moves only after a complete read, so a failed one can be repeated from the same frame.
    m_position += frames;
    return frames;
}

qint64 AudioFile::readRaw(char* out, qint64 frames)
{
    // Copies interleaved frames in the file's own format, so `out` needs frames × bytesPerFrame
    // bytes.
    return readBytes(out, frames);
}

qint64 AudioFile::readFirstChannel(float* out, qint64 frames)
{
    frames = std::min(frames, m_frames - m_position);
    // A closed file has 0 frames and ends up here; the empty readBytes call records the "not open"
    // error and returns -1.
    if (frames <= 0)
        return m_fd < 0 ? readBytes(nullptr, 0) : 0;
    const qint64 bytes = frames * m_format.bytesPerFrame;
    // Grows to the largest request and is reused by later reads.
    if (m_scratch.size() < bytes)
        m_scratch.resize(bytes);
    const qint64 got = readBytes(m_scratch.data(), frames);
    if (got <= 0)
        return got;
    const char* p = m_scratch.constData();
    // Stepping by whole frames from the frame's first byte picks channel one and skips the others.
    const int stride = m_format.bytesPerFrame;
    switch (m_format.sampleFormat) {
    case SampleFormat::uint8:
        // 8-bit WAV samples are unsigned around 128: 0 becomes -1.0, 128 becomes 0 and 255 about
        // 0.992.
        for (qint64 i = 0; i < got; ++i)
            out[i] = (float(static_cast<unsigned char>(p[i * stride])) - 128.0f) / 128.0f;
        break;
    case SampleFormat::int16:
        if (stride == 2) {
            for (qint64 i = 0; i < got; ++i)
                out[i] = float(qFromLittleEndian<qint16>(p + 2 * i)) / 32768.0f;
        } else {
            for (qint64 i = 0; i < got; ++i)
                out[i] = float(qFromLittleEndian<qint16>(p + i * stride)) / 32768.0f;
        }
        break;
    case SampleFormat::int24:
        for (qint64 i = 0; i < got; ++i) {
            const unsigned char* s = reinterpret_cast<const unsigned char*>(p + i * stride);
            // The three bytes go into the top of a 32-bit value and are shifted back down, which
            // extends the sign: 00 00 80 becomes -8388608 and so -1.0.
            const qint32 v = qint32(quint32(s[0]) << 8 | quint32(s[1]) << 16 | quint32(s[2]) << 24) >> 8;
            out[i] = float(v) / 8388608.0f;
        }
        break;
    case SampleFormat::int32:
        for (qint64 i = 0; i < got; ++i)
            out[i] = float(double(qFromLittleEndian<qint32>(p + i * stride)) / 2147483648.0);
        break;
    case SampleFormat::float32:
        // Float samples pass unscaled and unclamped, so values beyond ±1 reach the caller as
        // stored.
        for (qint64 i = 0; i < got; ++i)
            out[i] = qFromLittleEndian<float>(p + i * stride);
        break;
    }
    return got;
}
