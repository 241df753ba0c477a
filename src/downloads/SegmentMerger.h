#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// Joins the downloaded pieces of one download into its file. Runs on a worker thread: it
// touches only the files it is given and its own values.
//
// Every piece must be there with exactly the bytes recorded when it was received, so a file
// with a hole is never written. An encrypted piece is decrypted with its key and IV; a piece
// that claims to be MPEG-TS (first byte 0x47) must carry the sync byte at every 188-byte step
// and hold whole packets, and a decrypted piece must be MPEG-TS, since a wrong key gives
// garbage that would otherwise be merged silently.
namespace SegmentMerger {

struct Piece {
    QString filePath;
    qint64 expectedBytes = 0;
    std::optional<QByteArray> key;  // 16 bytes when the piece is encrypted
    QByteArray iv;                  // 16 bytes with a key
};

struct Failure {
    enum class Kind { missingPiece, decryptionFailed, notTransportStream, writeFailed };
    Kind kind = Kind::missingPiece;
    qint64 pieceIndex = -1;  // position in the list, when a piece is at fault
    QString detail;          // the file system's reason, for writeFailed
};

struct Outcome {
    std::optional<Failure> failure;
    qint64 bytesWritten = 0;
};

// Writes the pieces in list order to `outputPath`, which must not exist yet; on failure the
// partial output is removed.
Outcome merge(const QList<Piece>& pieces, const QString& outputPath);

// The merged file built a piece at a time, so that the pieces already downloaded are joined
// while the rest still arrive. Each piece is checked as `merge` checks it. Used by one thread
// at a time; the file is removed on destruction unless `finish` succeeded. `path()` may be
// read from any thread, so the owner can unlink the file while a worker still writes to it.
class Writer {
public:
    explicit Writer(QString outputPath);
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Creates the file, which must not exist yet.
    std::optional<Failure> open();
    // Appends `piece`; `index` names it in a failure. After a failure the writer takes nothing more.
    std::optional<Failure> append(const Piece& piece, qint64 index);
    // Writes out and closes the file, which then stays.
    std::optional<Failure> finish();
    // Closes and removes the file.
    void discard();

    const QString& path() const { return m_path; }
    qint64 bytesWritten() const { return m_bytesWritten; }

private:
    QString m_path;
    int m_fd = -1;
    QByteArray m_buffer;  // one for every piece: no allocation (and no fresh pages) per segment
    qint64 m_bytesWritten = 0;
    bool m_created = false;
    bool m_failed = false;
    bool m_finished = false;
};

// Whether `data` is whole MPEG-TS packets: 0x47 at every 188-byte step and no partial packet.
bool isTransportStream(const QByteArray& data);

}  // namespace SegmentMerger
