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

// Whether `data` is whole MPEG-TS packets: 0x47 at every 188-byte step and no partial packet.
bool isTransportStream(const QByteArray& data);

}  // namespace SegmentMerger
