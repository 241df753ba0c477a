/*
 * Turns a media file and its cues into translation chunks in one coroutine. The audio is extracted
 * to a WAV file, the speech spans found in it steer the splitter, and the metadata of the split
 * pieces becomes the ranges that cues are matched against. Detection and splitting both read the
 * extracted file, so that step has to come first.
 */
#include "jobs/TranslationChunkPlanner.h"

#include "jobs/AudioExtractor.h"
#include "jobs/AudioSplitter.h"
#include "jobs/SpeechDetector.h"
#include "jobcontracts/TranslationSettings.h"

#include <QDir>
#include <QHash>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kMergeGap = 0.5;
constexpr double kMaxSegmentDuration = 300;
constexpr double kBoundarySearchWindow = 45;
constexpr double kOverlapSeconds = 5;
constexpr double kMinLastChunkDuration = 30;

QUrl childURL(const QUrl& folder, const QString& name)
{
    return QUrl::fromLocalFile(QDir(folder.toLocalFile()).filePath(name));
}

}  // namespace

std::optional<int> assignCueToChunk(const SubtitleCue& cue, const QList<TranscriptionChunkMetadata>& ranges)
{
    // The midpoint sends a cue that straddles a cut to one side: with cores 0-240 and 240-480, a
    // cue from 238 to 244 has midpoint 241 and goes to the second.
    const double midpoint = (cue.startTime + cue.endTime) * 0.5;
    for (const TranscriptionChunkMetadata& row : ranges)
        if (row.startTime <= midpoint && midpoint < row.endTime)
            return row.index;
    if (ranges.isEmpty())
        return std::nullopt;

    int best = ranges.first().index;
    // Starts below the floor of 0 set in the loop, so the first row wins even when nothing
    // overlaps.
    double bestOverlap = -1;
    for (const TranscriptionChunkMetadata& row : ranges) {
        double overlap = std::min(cue.endTime, row.endTime) - std::max(cue.startTime, row.startTime);
        if (!(overlap > 0))  // negative or NaN
            overlap = 0;
        if (overlap > bestOverlap) {
            bestOverlap = overlap;
            best = row.index;
        }
    }
    return best;
}

// The parameters are taken by value because the coroutine outlives the call expression; references
// could dangle after the first suspension.
QCoro::Task<QList<SubtitleTranslationChunk>> planTranslationChunks(QUrl mediaURL, QList<SubtitleCue> cues,
                                                                   QUrl workDirectory)
{
    const QUrl audioURL = childURL(workDirectory, QStringLiteral("audio.wav"));
    co_await AudioExtractor::extractAudio(mediaURL, audioURL);

    const QList<VADSegment> segments = SileroVAD::detectSpeechSegments(audioURL, kMergeGap, kMaxSegmentDuration);

    const QUrl chunkFolder = childURL(workDirectory, QStringLiteral("chunks"));
    const double target = TranslationSettings::chunkDurationSeconds();
    const QList<SplitChunkResult> results = co_await SileroVAD::splitAudio(
        audioURL, segments, chunkFolder, target, kBoundarySearchWindow, kOverlapSeconds, kMinLastChunkDuration);

    QList<TranscriptionChunkMetadata> rows;
    rows.reserve(results.size());
    for (const SplitChunkResult& result : results)
        rows.append(result.metadata);

    // Keyed by row index, so indices must be unique: rows sharing one would each receive the same
    // cues.
    QHash<int, QList<SubtitleCue>> groups;
    for (const SubtitleCue& cue : cues)
        if (const std::optional<int> index = assignCueToChunk(cue, rows))
            groups[*index].append(cue);

    QList<SubtitleTranslationChunk> chunks;
    // The hash has no order; walking the rows restores it.
    for (const TranscriptionChunkMetadata& row : rows) {
        const auto group = groups.constFind(row.index);
        if (group == groups.cend() || group->isEmpty())
            continue;
        SubtitleTranslationChunk chunk;
        chunk.index = row.index;
        chunk.startTime = row.startTime;
        chunk.endTime = row.endTime;
        chunk.sourceCues = *group;
        chunks.append(chunk);
    }
    co_return chunks;
}
