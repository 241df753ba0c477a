#pragma once

#include "downloads/DownloadAssembly.h"
#include "downloads/DownloadItem.h"
#include "downloads/DownloadWorkFolder.h"
#include "downloads/SegmentMerger.h"
#include "playback/WebContextFetch.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

// The run state of one download beside its item: the requests in flight, its keys, its work
// folder and the assembly of its file, with the rules that need only that state. The engine
// makes one per item and drives it; a cancel, retry or remove starts a new generation, so
// that the results of an older run are dropped.
// Main thread.
struct DownloadRun {
    quint64 generation = 0;
    std::shared_ptr<DownloadWorkFolder::Lease> work;
    QHash<QString, QByteArray> keys;  // key URL -> key, fetched once per download
    QHash<qint64, std::shared_ptr<WebContextFetch::Cancellation>> transfers;  // chunk index -> request
    std::shared_ptr<WebContextFetch::Cancellation> preparation;
    bool keysReady = false;
    bool segmentArrived = false;  // in this run
    bool spaceChecked = false;    // in this run
    QHash<qint64, qint64> bytesComing;  // chunk index -> announced bytes of its try not received yet
    qint64 largestSegment = 0;          // bytes of the largest segment received
    // A resource whose server answered a range of it with the whole: fetched once into the
    // work folder, and every range of it cut from that copy.
    struct WholeCopy {
        QString path;
        bool fetching = false;  // one segment's try is fetching it; the others wait
        bool ready = false;
    };
    QHash<QUrl, std::shared_ptr<WholeCopy>> wholeCopies;
    // No chunk before this one is pending: the scheduler's walk starts here, so that the cost
    // of starting a segment does not grow with the playlist.
    qint64 firstPending = 0;
    // Each track's container as its playlist names it (unknown: its first segment decides).
    SegmentMerger::Container containers[2]{SegmentMerger::Container::unknown, SegmentMerger::Container::unknown};
    bool finishing = false;
    std::shared_ptr<DownloadAssembly> assembly = std::make_shared<DownloadAssembly>();
    QElapsedTimer lastProgress;

    // Cancels every segment request and the playlist or key request under way.
    void stopRequests();
    // Drops the assembly's files; a worker still appending finds its assembly replaced.
    void resetAssembly();
    // Whether progress is due to be told now (at most every `intervalMs`); starts the next interval.
    bool progressDue(qint64 intervalMs);

    // The path of the work folder, made (one per download, 0700) inside `downloadFolder`
    // under `name` unless it is there already; empty, with the reason in `error`, on failure.
    QString ensureWorkFolder(const QString& downloadFolder, const QString& name, QString* error);
    // The work folder's path; empty when it has none.
    QString workFolderPath() const { return work ? work->path() : QString(); }

    // The key URLs of `chunks` not fetched yet, each once, in the order the chunks name them.
    QStringList missingKeys(const QList<DownloadChunk>& chunks) const;
    // The merge's piece of `chunk`: its file, length and, when encrypted, its key and IV.
    SegmentMerger::Piece pieceOf(const DownloadChunk& chunk) const;
    // The assembly's jobs for the chunks from the last joined one up to `end`: each segment,
    // preceded by its init section where that changes.
    QList<DownloadAssembly::Job> jobsUpTo(const QList<DownloadChunk>& chunks, qint64 end);
};
