#pragma once

#include "downloads/ChunkReceiver.h"
#include "downloads/SegmentFile.h"
#include "playback/WebContextFetch.h"

#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

// One try of one segment: its request (a Range request for a byte range), the checks of the
// answer while it arrives (ChunkReceiver), its bytes into the segment's file (SegmentFile), and
// the verdict on the try. How many tries, the waits between them and what a verdict does to the
// download are the engine's.
// Main thread; one object per try, kept alive (shared) until its run has finished.
class SegmentFetch {
public:
    struct Target {
        QUrl url;
        std::optional<ByteRange> range;
        std::optional<WebPlaybackContext> context;
        ChunkReceiver::Expectation expectation;
        // How long the segment may send nothing before the try fails as timed out.
        std::chrono::milliseconds timeout{30000};
        // The whole exchange fails as timed out after `deadlineBase` plus the bytes expected
        // (the range, the announced length, else the cap below) at `deadlineBytesPerSecond`:
        // a segment trickling in fails as one that stalls (the time a slow disk holds the
        // transfer back is not counted). No deadline for a body without
        // length or cap (a direct file).
        std::chrono::milliseconds deadlineBase{30000};
        qint64 deadlineBytesPerSecond = 32 * 1024;
        std::shared_ptr<WebContextFetch::Cancellation> cancellation;
    };

    // A new try writing to a new file at `path`; null, with the localised failure in `failure`,
    // when the file cannot be made (a local failure that another try would not mend).
    static std::shared_ptr<SegmentFetch> open(Target target, const QString& path, QString* failure);

    // Told the bytes the segment will keep (when the head says) once the head is accepted;
    // false stops the try.
    using HeadCheck = std::function<bool(std::optional<qint64> expectedLength)>;
    // Told the size of each piece handed to the file; false when nobody counts it any more
    // (the download is gone or in another run), which lets the rest arrive uncounted.
    using PieceCount = std::function<bool(qint64 bytes)>;

    QCoro::Task<WebContextFetch::Result> run(QNetworkAccessManager& network, HeadCheck headCheck, PieceCount counted);
    // Instead of `run`, for a byte range: the range cut from a whole copy of its resource at
    // `copyPath`, checked and counted as an answer would be.
    QCoro::Task<WebContextFetch::Result> cutFrom(QString copyPath, PieceCount counted);
    // After run: the server answered the range with the whole resource.
    bool answeredWhole() const { return m_receiver->wholeAnswer(); }

    struct Verdict {
        enum class Kind {
            whole,        // the segment is in, whole (its last bytes may still be being written)
            failedTry,    // another try may mend it
            writeFailed,  // the file could not be written: another try would not mend it
        };
        Kind kind = Kind::whole;
        QString failure;  // localised, unless whole
    };
    // After run: the verdict on the try with its `result`.
    Verdict verdict(const WebContextFetch::Result& result);

    const std::shared_ptr<SegmentFile>& file() const { return m_file; }
    // Main thread: ends the transfer at its next piece, as a refused one (the caller says why).
    void stop() { *m_stopped = true; }

private:
    SegmentFetch(Target target, std::shared_ptr<SegmentFile> file);

    Target m_target;
    std::shared_ptr<SegmentFile> m_file;
    std::shared_ptr<ChunkReceiver> m_receiver;
    std::shared_ptr<bool> m_stopped = std::make_shared<bool>(false);
};
