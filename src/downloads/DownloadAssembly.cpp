#include "downloads/DownloadAssembly.h"

#include "downloads/DownloadFileName.h"
#include "downloads/StreamJoiner.h"

#include <QFile>
#include <QFileInfo>

DownloadAssembly::Outcome DownloadAssembly::append(std::shared_ptr<SegmentMerger::Writer> video,
                                                   std::shared_ptr<SegmentMerger::Writer> audio, const QList<Job>& jobs,
                                                   const QString& folder, const std::optional<QString>& finalBaseName)
{
    Outcome outcome;
    SegmentMerger::Writer* writers[2] = {video.get(), audio.get()};
    for (const Job& job : jobs) {
        if (auto failure = writers[job.track]->append(job.piece, job.chunkIndex)) {
            outcome.failure = std::move(failure);
            return outcome;
        }
    }
    outcome.container = video->container();
    if (!finalBaseName)
        return outcome;
    for (SegmentMerger::Writer* writer : writers) {
        if (!writer)
            continue;
        if (auto failure = writer->finish()) {
            outcome.failure = std::move(failure);
            return outcome;
        }
    }
    const bool mp4 = outcome.container == SegmentMerger::Container::fragmentedMP4;
    QString merged = video->path();
    if (audio) {
        // One file with both, in the picture's container; the two parts go.
        merged = DownloadFileName::temporaryPath(folder);
        outcome.joinFailure = StreamJoiner::join(video->path(), audio->path(), merged,
                                                 mp4 ? StreamJoiner::Format::mp4 : StreamJoiner::Format::transportStream);
        QFile::remove(video->path());
        QFile::remove(audio->path());
        if (outcome.joinFailure)
            return outcome;
    }
    outcome.savedPath = DownloadFileName::claimUniquePath(merged, folder, *finalBaseName,
                                                          mp4 ? QStringLiteral("mp4") : QStringLiteral("ts"));
    if (outcome.savedPath.isEmpty()) {
        QFile::remove(merged);
        outcome.failure = SegmentMerger::Failure{SegmentMerger::Failure::Kind::writeFailed, -1,
                                                 QStringLiteral("cannot name the file in ") + folder};
    }
    return outcome;
}

void DownloadAssembly::unlinkFiles() const
{
    for (const auto& writer : writers) {
        if (writer)
            QFile::remove(writer->path());
    }
}

DownloadAssembly::Outcome DownloadAssembly::placeFile(const QString& source, qint64 expectedBytes, const QString& folder,
                                                      const QString& base, const QString& extension, bool sameDisk)
{
    using Failure = SegmentMerger::Failure;
    Outcome outcome;
    if (QFileInfo(source).size() != expectedBytes) {
        outcome.failure = Failure{Failure::Kind::missingPiece, 0, {}};
        return outcome;
    }
    if (sameDisk) {
        // The received file itself is named, never copied.
        outcome.savedPath = DownloadFileName::claimUniquePath(source, folder, base, extension);
        if (!outcome.savedPath.isEmpty())
            return outcome;
    }
    const QString temporary = DownloadFileName::temporaryPath(folder);
    if (!QFile::copy(source, temporary)) {
        QFile::remove(temporary);
        outcome.failure = Failure{Failure::Kind::writeFailed, -1, QStringLiteral("cannot write ") + temporary};
        return outcome;
    }
    outcome.savedPath = DownloadFileName::claimUniquePath(temporary, folder, base, extension);
    if (outcome.savedPath.isEmpty()) {
        QFile::remove(temporary);
        outcome.failure = Failure{Failure::Kind::writeFailed, -1, QStringLiteral("cannot name the file in ") + folder};
    }
    return outcome;
}
