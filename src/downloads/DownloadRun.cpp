/*
 * Keeps the bookkeeping of one download's run: it stops requests, limits progress reports, holds
 * the work folder and turns chunks into merge jobs. The key table links the steps: missingKeys
 * lists what to fetch, and pieceOf later looks the keys up under the same encoded URL. Keys must
 * therefore be in the table before jobs are built.
 */
#include "downloads/DownloadRun.h"

#include "platform/Crypto.h"

#include <QFileInfo>
#include <QUrl>

void DownloadRun::stopRequests()
{
    // The entries stay in `transfers` after the cancel; only the preparation handle is dropped
    // here.
    for (const auto& transfer : std::as_const(transfers))
        transfer->cancel();
    if (preparation)
        preparation->cancel();
    preparation.reset();
}

void DownloadRun::resetAssembly()
{
    assembly->unlinkFiles();
    assembly = std::make_shared<DownloadAssembly>();
}

bool DownloadRun::progressDue(qint64 intervalMs)
{
    // The first call is due because the timer is not yet valid. A refused call leaves the interval
    // running.
    if (lastProgress.isValid() && lastProgress.elapsed() < intervalMs)
        return false;
    lastProgress.start();
    return true;
}

QString DownloadRun::ensureWorkFolder(const QString& downloadFolder, const QString& name, QString* error)
{
    // A lease whose folder has vanished from disk is replaced by a new one.
    if (work && QFileInfo(work->path()).isDir())
        return work->path();
    work = DownloadWorkFolder::create(downloadFolder, name, error);
    return workFolderPath();
}

QStringList DownloadRun::missingKeys(const QList<DownloadChunk>& chunks) const
{
    QStringList keyURLs;
    for (const DownloadChunk& chunk : chunks) {
        if (chunk.encryption && chunk.encryption->keyURL) {
            const QString key = chunk.encryption->keyURL->toString(QUrl::FullyEncoded);
            if (!keyURLs.contains(key) && !keys.contains(key))
                keyURLs.append(key);
        }
    }
    return keyURLs;
}

SegmentMerger::Piece DownloadRun::pieceOf(const DownloadChunk& chunk) const
{
    SegmentMerger::Piece piece;
    piece.filePath = chunk.filePath;
    piece.expectedBytes = chunk.bytes;
    piece.isInit = chunk.isInit;
    if (chunk.encryption && chunk.encryption->keyURL) {
        piece.key = keys.value(chunk.encryption->keyURL->toString(QUrl::FullyEncoded));
        // Without an explicit IV, HLS derives it from the segment's media sequence number.
        piece.iv = chunk.encryption->iv ? *chunk.encryption->iv : Crypto::sequenceNumberIV(chunk.sequenceNumber);
    }
    return piece;
}

// Building jobs also records the init section last queued per track, so repeating a call would
// leave that section out. If chunks 0 and 1 are init sections, 2 and 3 use 0, and 4 uses 1, the
// order is 0, 2, 3, 1, 4.
QList<DownloadAssembly::Job> DownloadRun::jobsUpTo(const QList<DownloadChunk>& chunks, qint64 end)
{
    QList<DownloadAssembly::Job> jobs;
    for (qint64 i = assembly->joined; i < end; ++i) {
        const DownloadChunk& chunk = chunks.at(i);
        if (chunk.isInit)
            continue;  // written before the first segment that uses it
        if (chunk.initChunk >= 0 && assembly->lastInit[chunk.track] != chunk.initChunk) {
            jobs.append({chunk.track, pieceOf(chunks.at(chunk.initChunk)), chunk.initChunk});
            assembly->lastInit[chunk.track] = chunk.initChunk;
        }
        jobs.append({chunk.track, pieceOf(chunk), chunk.index});
    }
    return jobs;
}
