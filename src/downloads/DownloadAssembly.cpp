/*
 * Builds the saved file on a worker thread, either from merged tracks or from one received file.
 * For a stream, append feeds the writers over many calls, and the call that brings a base name
 * closes them, rewrites and joins the tracks where needed, and names the result. Work goes on
 * under temporary names until claimUniquePath gives the final one, so a half-made file does not
 * carry the user's title. Failures come back in the Outcome, and once the writers are closed each
 * later step removes the files it replaces or gives up.
 */
#include "downloads/DownloadAssembly.h"

#include "downloads/DownloadFileName.h"
#include "downloads/StreamJoiner.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

DownloadAssembly::Outcome DownloadAssembly::append(std::shared_ptr<SegmentMerger::Writer> video,
                                                   std::shared_ptr<SegmentMerger::Writer> audio, const QList<Job>& jobs,
                                                   const QString& folder, const std::optional<QString>& finalBaseName)
{
    Outcome outcome;
    // The audio entry is null when the sound is not separate, so a job for track 1 requires an
    // audio writer.
    SegmentMerger::Writer* writers[2] = {video.get(), audio.get()};
    for (const Job& job : jobs) {
        if (auto failure = writers[job.track]->append(job.piece, job.chunkIndex)) {
            outcome.failure = std::move(failure);
            return outcome;
        }
    }
    outcome.container = video->container();
    // Without a base name more segments are still to come, so the writers stay open for the next
    // call.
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
    QString paths[2] = {video->path(), audio ? audio->path() : QString()};
    // Once one track is rewritten, every fragmented-MP4 track is, so that the two files' times
    // are alike when they are joined.
    const auto isMP4 = [](const SegmentMerger::Writer* writer) {
        return writer && writer->container() == SegmentMerger::Container::fragmentedMP4;
    };
    const bool rewrite = std::any_of(std::begin(writers), std::end(writers),
                                     [&](const SegmentMerger::Writer* w) { return isMP4(w) && w->sections().size() > 1; });
    bool rewritten = false;
    for (int track = 0; track < 2 && rewrite; ++track) {
        const SegmentMerger::Writer* writer = writers[track];
        if (!isMP4(writer))
            continue;
        QList<SectionJoiner::Section> sections;
        for (qsizetype i = 0; i < writer->sections().size(); ++i) {
            const SegmentMerger::Writer::Section& section = writer->sections().at(i);
            // A section ends where the next begins, and the last one at the bytes written: starts
            // 0 and 5000 in 9000 bytes give lengths 5000 and 4000.
            const qint64 end = i + 1 < writer->sections().size() ? writer->sections().at(i + 1).offset : writer->bytesWritten();
            sections.append({section.offset, end - section.offset, section.firstIndex});
        }
        const QString rewrittenPath = DownloadFileName::temporaryPath(folder);
        outcome.sectionFailure = SectionJoiner::join(paths[track], sections, rewrittenPath);
        QFile::remove(paths[track]);
        // The path is switched before the failure is looked at, so the clean-up below removes the
        // unfinished rewrite together with the other track's file.
        paths[track] = rewrittenPath;
        if (outcome.sectionFailure) {
            for (const QString& path : paths) {
                if (!path.isEmpty())
                    QFile::remove(path);
            }
            return outcome;
        }
        rewritten = true;
    }
    // The container still says fragmented MP4 after a rewrite, although the tracks are MPEG-TS by
    // then; `rewritten` corrects both the join format and the extension.
    const bool mp4 = outcome.container == SegmentMerger::Container::fragmentedMP4 && !rewritten;
    QString merged = paths[0];
    if (audio) {
        // One file with both, in the picture's container; the two parts go.
        merged = DownloadFileName::temporaryPath(folder);
        outcome.joinFailure = StreamJoiner::join(paths[0], paths[1], merged,
                                                 mp4 ? StreamJoiner::Format::mp4 : StreamJoiner::Format::transportStream);
        QFile::remove(paths[0]);
        QFile::remove(paths[1]);
        if (outcome.joinFailure)
            return outcome;
    }
    outcome.savedPath = DownloadFileName::claimUniquePath(merged, folder, *finalBaseName,
                                                          mp4 ? QStringLiteral("mp4") : QStringLiteral("ts"));
    // An empty path means that no name could be claimed. The merged file would otherwise stay
    // behind under its temporary name.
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
    // The size on disk must equal the bytes counted during the transfer, so a file that was
    // shortened or has vanished is not saved as complete.
    if (QFileInfo(source).size() != expectedBytes) {
        outcome.failure = Failure{Failure::Kind::missingPiece, 0, {}};
        return outcome;
    }
    if (sameDisk) {
        // The received file itself is named, never copied.
        outcome.savedPath = DownloadFileName::claimUniquePath(source, folder, base, extension);
        // If the file could not be named directly, the copy below is tried as well before giving
        // up.
        if (!outcome.savedPath.isEmpty())
            return outcome;
    }
    const QString temporary = DownloadFileName::temporaryPath(folder);
    // The copy is made under a temporary name inside the target folder, so that naming it
    // afterwards needs no second copy. A partial copy is removed on failure.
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
