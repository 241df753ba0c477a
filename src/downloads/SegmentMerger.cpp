#include "downloads/SegmentMerger.h"

#include "platform/Crypto.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace SegmentMerger {

namespace {

constexpr qsizetype kPacketSize = 188;

}  // namespace

bool isTransportStream(const QByteArray& data)
{
    if (data.isEmpty() || data.size() % kPacketSize != 0)
        return false;
    const char* bytes = data.constData();
    for (qsizetype offset = 0; offset < data.size(); offset += kPacketSize) {
        if (static_cast<unsigned char>(bytes[offset]) != 0x47)
            return false;
    }
    return true;
}

Writer::Writer(QString outputPath)
    : m_path(std::move(outputPath))
{
}

Writer::~Writer()
{
    if (!m_finished)
        discard();
}

std::optional<Failure> Writer::open()
{
    m_fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (m_fd < 0) {
        m_failed = true;
        return Failure{Failure::Kind::writeFailed, -1, QString::fromLocal8Bit(strerror(errno))};
    }
    m_created = true;
    return std::nullopt;
}

std::optional<Failure> Writer::append(const Piece& piece, qint64 index)
{
    const auto failed = [this](Failure failure) {
        m_failed = true;
        return std::optional<Failure>(std::move(failure));
    };
    if (m_failed || m_finished || m_fd < 0)
        return failed(Failure{Failure::Kind::writeFailed, index, QStringLiteral("cannot write ") + m_path});
    QFile input(piece.filePath);
    if (!input.open(QIODevice::ReadOnly) || input.size() != piece.expectedBytes)
        return failed(Failure{Failure::Kind::missingPiece, index, {}});
    if (m_buffer.capacity() < piece.expectedBytes)
        m_buffer.reserve(piece.expectedBytes);
    m_buffer.resize(piece.expectedBytes);
    if (input.read(m_buffer.data(), piece.expectedBytes) != piece.expectedBytes)
        return failed(Failure{Failure::Kind::missingPiece, index, {}});
    if (piece.key) {
        if (!Crypto::aes128CbcDecryptInPlace(m_buffer, *piece.key, piece.iv))
            return failed(Failure{Failure::Kind::decryptionFailed, index, {}});
        if (!isTransportStream(m_buffer))
            return failed(Failure{Failure::Kind::notTransportStream, index, {}});
    } else if (!m_buffer.isEmpty() && static_cast<unsigned char>(m_buffer.at(0)) == 0x47 && !isTransportStream(m_buffer)) {
        return failed(Failure{Failure::Kind::notTransportStream, index, {}});
    }
    const char* bytes = m_buffer.constData();
    qsizetype left = m_buffer.size();
    while (left > 0) {
        const ssize_t n = ::write(m_fd, bytes, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return failed(Failure{Failure::Kind::writeFailed, index,
                                  QString::fromLocal8Bit(strerror(n < 0 ? errno : ENOSPC))});
        bytes += n;
        left -= n;
    }
    m_bytesWritten += m_buffer.size();
    return std::nullopt;
}

std::optional<Failure> Writer::finish()
{
    if (m_failed || m_fd < 0)
        return Failure{Failure::Kind::writeFailed, -1, QStringLiteral("cannot write ") + m_path};
    const int fd = std::exchange(m_fd, -1);
    if (::close(fd) != 0) {
        m_failed = true;
        return Failure{Failure::Kind::writeFailed, -1, QString::fromLocal8Bit(strerror(errno))};
    }
    m_finished = true;
    return std::nullopt;
}

void Writer::discard()
{
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
    // Only a file this writer made is removed: what stood at the path before is not ours.
    if (m_created)
        QFile::remove(m_path);
    m_created = false;
    m_finished = false;
    m_failed = true;
}

Outcome merge(const QList<Piece>& pieces, const QString& outputPath)
{
    Outcome outcome;
    Writer writer(outputPath);
    outcome.failure = writer.open();
    for (qsizetype i = 0; i < pieces.size() && !outcome.failure; ++i)
        outcome.failure = writer.append(pieces.at(i), i);
    if (!outcome.failure)
        outcome.failure = writer.finish();
    if (outcome.failure)
        return outcome;  // the writer removes its partial file
    outcome.bytesWritten = writer.bytesWritten();
    return outcome;
}

}  // namespace SegmentMerger
