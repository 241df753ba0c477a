#pragma once

#include "downloads/SectionJoiner.h"
#include "downloads/SegmentMerger.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

// The merged file of an HLS download, joined in index order while later segments still
// arrive, so that little is left to merge once the last one is in. A download with a separate
// sound has a file per track, joined into one at the end.
//
// The main thread decides what to append and keeps `joined` and `busy`; the worker that
// `append` runs on touches only the writers and the files.
struct DownloadAssembly {
    struct Job {
        int track = 0;
        SegmentMerger::Piece piece;
        qint64 chunkIndex = 0;  // names the chunk in a failure
    };
    struct Outcome {
        std::optional<SegmentMerger::Failure> failure;
        std::optional<QString> joinFailure;     // the two tracks could not be joined: FFmpeg's reason
        std::optional<SectionJoiner::Failure> sectionFailure;  // a track's init sections could not be joined
        SegmentMerger::Container container = SegmentMerger::Container::unknown;
        QString savedPath;                      // once named
    };

    std::shared_ptr<SegmentMerger::Writer> writers[2];
    SegmentMerger::Container containers[2]{SegmentMerger::Container::unknown, SegmentMerger::Container::unknown};
    QString folder;            // where the writers' hidden files are
    qint64 joined = 0;         // chunks [0, joined) are in the files
    qint64 lastInit[2]{-1, -1};// the init chunk each track's file had last
    bool busy = false;         // a worker is appending

    // Worker: appends the jobs; with a base name, finishes the files (joins the two tracks
    // when there is sound of its own) and names the result "<base>.ts", or "<base>.mp4" for a
    // fragmented-MP4 stream, never replacing a file. A fragmented-MP4 track whose init section
    // changes is rewritten as MPEG-TS first (SectionJoiner), and the result is then "<base>.ts".
    // Every writer must be open already.
    static Outcome append(std::shared_ptr<SegmentMerger::Writer> video, std::shared_ptr<SegmentMerger::Writer> audio,
                          const QList<Job>& jobs, const QString& folder, const std::optional<QString>& finalBaseName);

    // Worker: names the one file of a direct download "<base>.<extension>" in `folder`, moved
    // there when it is on the same disk (`sameDisk`), else copied.
    static Outcome placeFile(const QString& source, qint64 expectedBytes, const QString& folder, const QString& base,
                             const QString& extension, bool sameDisk);

    // Removes the files now, even while a worker still appends (it writes on into files without
    // a name, which go with its last reference).
    void unlinkFiles() const;
};
