#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <initializer_list>

class QFile;
#include <optional>

// Joins the downloaded pieces of one download into its file. Runs on a worker thread: it
// touches only the files it is given and its own values.
//
// Every piece must be there with exactly the bytes recorded when it was received, so a file
// with a hole is never written. An encrypted piece is decrypted with its key and IV. The pieces
// must be of the stream's container, since a wrong key or a wrong answer gives bytes that would
// otherwise be merged silently:
// - MPEG-TS: the sync byte at every 188-byte step and whole packets;
// - fragmented MP4: a segment begins with a moof, styp, sidx or emsg box, an init section with
//   an ftyp, moov or styp box.
// The container the names suggest is only a guess: the first piece that shows one (whole
// MPEG-TS packets, an init section's box, a fragment's box) decides it, and every later piece is
// held to it. A first segment that is neither fails, whatever the names said, unless it is
// packed audio (an ID3 tag or an audio frame first), which is joined as it is.
namespace SegmentMerger {

enum class Container { unknown, transportStream, fragmentedMP4 };

struct Piece {
    QString filePath;
    qint64 expectedBytes = 0;
    std::optional<QByteArray> key;  // 16 bytes when the piece is encrypted
    QByteArray iv;                  // 16 bytes with a key
    bool isInit = false;            // a media initialisation section (EXT-X-MAP)
};

struct Failure {
    enum class Kind { missingPiece, decryptionFailed, notTransportStream, notFragmentedMP4, notMedia, writeFailed };
    Kind kind = Kind::missingPiece;
    qint64 pieceIndex = -1;  // position in the list, when a piece is at fault
    QString detail;          // the file system's reason, for writeFailed
    int error = 0;           // its errno, when the file system gave one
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
    explicit Writer(QString outputPath, Container container = Container::unknown);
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
    // The stream's container, as given or as its first segment showed it.
    Container container() const { return m_container; }

    // A run of the file that begins with an init section of its own. A fragmented-MP4 stream
    // whose init section changes has several; each is an MP4 of its own, which no player reads
    // on from the first.
    struct Section {
        qint64 offset = 0;      // where its init section begins in the file
        qint64 firstIndex = -1; // the index of its first segment
    };
    const QList<Section>& sections() const { return m_sections; }

private:
    std::optional<Failure> checkContainer(const Piece& piece, qint64 index, bool decrypted);
    std::optional<Failure> writeBuffer(qint64 index);
    void noteSection(const Piece& piece, qint64 index);
    std::optional<Failure> appendInBlocks(QFile& input, const Piece& piece, qint64 index);

    QString m_path;
    Container m_container = Container::unknown;
    bool m_decided = false;  // a piece has shown the container
    QList<Section> m_sections;
    int m_fd = -1;
    QByteArray m_buffer;  // one for every piece: no allocation (and no fresh pages) per segment (a block of a large one)
    qint64 m_bytesWritten = 0;
    bool m_created = false;
    bool m_failed = false;
    bool m_finished = false;
};

// Whether `data` is whole MPEG-TS packets: 0x47 at every 188-byte step and no partial packet.
bool isTransportStream(const QByteArray& data);
// Whether `data` begins with an MP4 box header of one of the four-character `types`.
bool beginsWithBox(const QByteArray& data, std::initializer_list<const char*> types);

}  // namespace SegmentMerger
