/*
 * Joins pieces into one output file, refusing a piece whose size, decryption or container is
 * wrong. Writer is used as open(), then append() for each piece in order, then finish(). append()
 * loads a piece into m_buffer, decrypts it there if needed, has checkContainer() judge it, notes
 * where sections begin and writes the buffer out; large plain pieces take the same steps block by
 * block. A failure sets m_failed, which makes later appends and finish() fail too, and the
 * destructor then removes the output.
 */
#include "downloads/SegmentMerger.h"

#include "platform/Crypto.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace SegmentMerger {

namespace {

constexpr qsizetype kPacketSize = 188;
// A plain piece larger than this is read, checked and written a block at a time.
constexpr qint64 kWholeReadBytes = 16 * 1024 * 1024;

}  // namespace

bool isTransportStream(const QByteArray& data)
{
    // Empty data has to be refused by name, since 0 is a multiple of 188. 376 bytes are two
    // packets, checked at offsets 0 and 188; 400 bytes leave 24 over and fail.
    if (data.isEmpty() || data.size() % kPacketSize != 0)
        return false;
    const char* bytes = data.constData();
    for (qsizetype offset = 0; offset < data.size(); offset += kPacketSize) {
        if (static_cast<unsigned char>(bytes[offset]) != 0x47)
            return false;
    }
    return true;
}

bool beginsWithBox(const QByteArray& data, std::initializer_list<const char*> types)
{
    if (data.size() < 8)
        return false;
    // The box size is big-endian: 00 00 00 18 gives 24. The four type characters follow it, hence
    // the minimum of 8 bytes.
    const auto size = quint32(quint8(data[0])) << 24 | quint32(quint8(data[1])) << 16 | quint32(quint8(data[2])) << 8
        | quint32(quint8(data[3]));
    // 1: a 64-bit size follows; 0: the box runs to the end.
    if (size != 0 && size != 1 && (size < 8 || qint64(size) > data.size()))
        return false;
    for (const char* type : types) {
        if (std::memcmp(data.constData() + 4, type, 4) == 0)
            return true;
    }
    return false;
}

namespace {

bool isFragmentStart(const QByteArray& data) { return beginsWithBox(data, {"moof", "styp", "sidx", "emsg"}); }
bool isInitStart(const QByteArray& data) { return beginsWithBox(data, {"ftyp", "moov", "styp"}); }
// Packed audio (AAC, MP3, AC-3 segments) begins with its ID3 time stamp; some streams leave it
// out and begin with a frame, which a wrong key could imitate, so only plain bytes may.
bool isPackedAudio(const QByteArray& data, bool decrypted)
{
    if (data.startsWith("ID3"))
        return true;
    if (decrypted || data.size() < 2)
        return false;
    // Eleven set bits are the sync of an MPEG audio frame: FF F1 passes, as F1 & E0 is E0. 0B 77
    // is the sync word of AC-3.
    const auto b0 = quint8(data[0]), b1 = quint8(data[1]);
    return (b0 == 0xFF && (b1 & 0xE0) == 0xE0) || (b0 == 0x0B && b1 == 0x77);
}

}  // namespace

Writer::Writer(QString outputPath, Container container)
    : m_path(std::move(outputPath)), m_container(container)
{
}

// Judges the piece, or the first block of a large one, that lies in m_buffer; an empty result
// accepts it. Once a piece was decrypted, a wrong shape is reported as decryptionFailed whatever
// container was expected, because a wrong key can get through decryption and show up only here.
std::optional<Failure> Writer::checkContainer(const Piece& piece, qint64 index, bool decrypted)
{
    const auto wrong = [&](Failure::Kind plainKind) {
        return std::optional<Failure>(Failure{decrypted ? Failure::Kind::decryptionFailed : plainKind, index, {}});
    };
    if (!m_decided) {
        if (piece.isInit) {
            if (isInitStart(m_buffer)) {
                m_container = Container::fragmentedMP4;
                m_decided = true;
            } else if (m_container == Container::fragmentedMP4 && !isTransportStream(m_buffer)) {
                return wrong(Failure::Kind::notFragmentedMP4);
            }
            // Else an init section of MPEG-TS (a few packets): the first segment decides.
            return std::nullopt;
        }
        // The bytes are tried before the guess, so a stream guessed as MP4 that holds whole
        // packets becomes MPEG-TS. The guess only chooses which failure is named. Packed audio
        // passes only while the container is unknown and returns without deciding, so the next
        // piece is examined from the start again.
        if (isTransportStream(m_buffer))
            m_container = Container::transportStream;
        else if (isFragmentStart(m_buffer))
            m_container = Container::fragmentedMP4;
        else if (m_container == Container::unknown && isPackedAudio(m_buffer, decrypted))
            return std::nullopt;
        else if (m_container == Container::transportStream
                 || (!m_buffer.isEmpty() && static_cast<unsigned char>(m_buffer.at(0)) == 0x47))
            return wrong(Failure::Kind::notTransportStream);
        else if (m_container == Container::fragmentedMP4)
            return wrong(Failure::Kind::notFragmentedMP4);
        else
            return wrong(Failure::Kind::notMedia);
        // Reached only from the two branches that set m_container, so a decided container is never
        // unknown.
        m_decided = true;
        return std::nullopt;
    }
    switch (m_container) {
    // Holds for a later init section too: it must be whole packets as well.
    case Container::transportStream:
        if (!isTransportStream(m_buffer))
            return wrong(Failure::Kind::notTransportStream);
        break;
    case Container::fragmentedMP4:
        if (!(piece.isInit ? isInitStart(m_buffer) : isFragmentStart(m_buffer)))
            return wrong(Failure::Kind::notFragmentedMP4);
        break;
    case Container::unknown:
        break;
    }
    return std::nullopt;
}

Writer::~Writer()
{
    // Covers each way of giving up, including an owner that drops the writer halfway.
    if (!m_finished)
        discard();
}

std::optional<Failure> Writer::open()
{
    m_fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (m_fd < 0) {
        m_failed = true;
        return Failure{Failure::Kind::writeFailed, -1, QString::fromLocal8Bit(strerror(errno)), errno};
    }
    m_created = true;
    // Held while the file is being written, so a later start tells it from one a killed run left.
    ::flock(m_fd, LOCK_EX | LOCK_NB);
    return std::nullopt;
}

std::optional<Failure> Writer::append(const Piece& piece, qint64 index)
{
    const auto failed = [this](Failure failure) {
        m_failed = true;
        return std::optional<Failure>(std::move(failure));
    };
    // m_fd is negative before open() and again after finish() or discard(), so a call out of order
    // fails here instead of writing to a bad descriptor.
    if (m_failed || m_finished || m_fd < 0)
        return failed(Failure{Failure::Kind::writeFailed, index, QStringLiteral("cannot write ") + m_path});
    QFile input(piece.filePath);
    // A longer file is refused just as a shorter one is.
    if (!input.open(QIODevice::ReadOnly) || input.size() != piece.expectedBytes)
        return failed(Failure{Failure::Kind::missingPiece, index, {}});
    // Decryption works in place on the whole piece, so an encrypted piece is loaded in one go at
    // any size. A plain piece of 20 MiB goes by blocks, one of exactly 16 MiB does not.
    if (!piece.key && piece.expectedBytes > kWholeReadBytes)
        return appendInBlocks(input, piece, index);
    if (m_buffer.capacity() < piece.expectedBytes)
        m_buffer.reserve(piece.expectedBytes);
    m_buffer.resize(piece.expectedBytes);
    if (input.read(m_buffer.data(), piece.expectedBytes) != piece.expectedBytes)
        return failed(Failure{Failure::Kind::missingPiece, index, {}});
    // An init section that a key tag precedes may still be stored in the clear: one that
    // already begins with its box is taken as it is.
    const bool decrypt = piece.key && !(piece.isInit && isInitStart(m_buffer));
    if (decrypt && !Crypto::aes128CbcDecryptInPlace(m_buffer, *piece.key, piece.iv))
        return failed(Failure{Failure::Kind::decryptionFailed, index, {}});
    // Comes before the write, so a refused piece adds no bytes to the output.
    if (auto failure = checkContainer(piece, index, decrypt))
        return failed(std::move(*failure));
    // Has to precede writeBuffer(), which moves m_bytesWritten on: the section's offset is the
    // count before this piece.
    noteSection(piece, index);
    if (auto failure = writeBuffer(index))
        return failed(std::move(*failure));
    return std::nullopt;
}

// Opens a section at the first piece and at an init section that follows a segment; init sections
// in a row share one. For init 0, segments 1 and 2, init 3, segment 4 there are two sections, with
// firstIndex 1 and 4.
void Writer::noteSection(const Piece& piece, qint64 index)
{
    if (m_sections.isEmpty() || (piece.isInit && m_sections.last().firstIndex >= 0))
        m_sections.append({m_bytesWritten, -1});
    if (!piece.isInit && m_sections.last().firstIndex < 0)
        m_sections.last().firstIndex = index;
}

std::optional<Failure> Writer::writeBuffer(qint64 index)
{
    const char* bytes = m_buffer.constData();
    qsizetype left = m_buffer.size();
    while (left > 0) {
        const ssize_t n = ::write(m_fd, bytes, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        // A write that takes nothing sets no errno, so it is reported as a full disk instead of
        // being repeated for ever.
        if (n <= 0) {
            const int error = n < 0 ? errno : ENOSPC;
            return Failure{Failure::Kind::writeFailed, index, QString::fromLocal8Bit(strerror(error)), error};
        }
        bytes += n;
        left -= n;
    }
    m_bytesWritten += m_buffer.size();
    return std::nullopt;
}

// A block is 188 * 22310 = 4,194,280 bytes, so a piece of 20 MiB makes five blocks and a rest of
// 120 bytes. As MPEG-TS it would fail on that rest, which is no whole packet. The earlier blocks
// are in the output by then, which is why a failure here has to cost the whole file.
std::optional<Failure> Writer::appendInBlocks(QFile& input, const Piece& piece, qint64 index)
{
    // Whole packets per block, so that each block is checked as MPEG-TS on its own.
    constexpr qint64 kBlockBytes = kPacketSize * 22310;
    bool packets = false;
    for (qint64 done = 0; done < piece.expectedBytes;) {
        const qint64 size = std::min(kBlockBytes, piece.expectedBytes - done);
        m_buffer.resize(size);
        if (input.read(m_buffer.data(), size) != size) {
            m_failed = true;
            return Failure{Failure::Kind::missingPiece, index, {}};
        }
        // Only the first block can show a box or an audio header; later ones begin at an arbitrary
        // point within it, so MPEG-TS alone can be checked further on.
        if (done == 0) {
            if (auto failure = checkContainer(piece, index, false)) {
                m_failed = true;
                return failure;
            }
            packets = m_container == Container::transportStream
                || (m_container == Container::unknown && !piece.isInit && static_cast<unsigned char>(m_buffer.at(0)) == 0x47);
            noteSection(piece, index);
        } else if (packets && !isTransportStream(m_buffer)) {
            m_failed = true;
            return Failure{Failure::Kind::notTransportStream, index, {}};
        }
        if (auto failure = writeBuffer(index)) {
            m_failed = true;
            return failure;
        }
        done += size;
    }
    return std::nullopt;
}

std::optional<Failure> Writer::finish()
{
    if (m_failed || m_fd < 0)
        return Failure{Failure::Kind::writeFailed, -1, QStringLiteral("cannot write ") + m_path};
    // Given up before the close, so that discard() cannot close the same descriptor a second time
    // if it fails.
    const int fd = std::exchange(m_fd, -1);
    // The close may be the first to report a failed write on some file systems; the file counts as
    // finished only after it.
    if (::close(fd) != 0) {
        m_failed = true;
        return Failure{Failure::Kind::writeFailed, -1, QString::fromLocal8Bit(strerror(errno)), errno};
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
    // Keeps a second call, such as the destructor's, from removing a file that someone else has
    // since made at the path.
    m_created = false;
    m_finished = false;
    m_failed = true;
}

// The list position serves as the index in failures. An empty list gives an empty file and no
// failure, and bytesWritten stays 0 when the merge fails.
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
