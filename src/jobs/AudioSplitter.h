#pragma once

#include "jobs/TranscriptionChunkMetadata.h"
#include "jobs/VADError.h"
#include "jobs/VADSegment.h"

#include <QList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>

// What the splitter returns per chunk, in index order: the written file and its manifest row.
struct SplitChunkResult {
    QUrl url;
    TranscriptionChunkMetadata metadata;
    bool operator==(const SplitChunkResult&) const = default;
};

namespace SileroVAD {

// Cuts a job's audio into chunk files near speech boundaries and writes their manifest.
//
// Planning (cores tile [0, duration], each starting on a whole second):
// - target = targetChunkDuration rounded (halves away from zero), at least 1 s; the search
//   window is boundarySearchWindow, at least 5 s.
// - From cursor 0: ideal = min(cursor + target, duration). Unless that reaches the end, the cut
//   is findBoundary(ideal, cursor) or, without a candidate, ideal. The range is
//   (floor(cursor), ceil(cut)), at least 1 s long and clipped to the duration; the next one
//   starts at its end.
// - mergeShortLastRange folds a last range of at most minLastChunkDuration into the one before.
// - Each file holds its core widened by overlapSeconds on both sides, clipped to the audio.
//
// Writing: folder `outputDirectory` is made when missing (new levels private to the user).
// Chunk i is "chunk_" + %04d of i + ".wav": a sample-exact copy of its source range (cut
// points rounded to whole samples) as a job WAV file. A file or link already at that name is
// replaced; a folder there is refused. Chunks are copied one after another, each on a worker
// thread, while the caller's thread stays free. Last, "meta.json" (TranscriptionChunkManifest:
// version 2, the target truncated to whole seconds, the segments as given, the rows) replaces
// any earlier manifest atomically. Audio of 0 s plans no chunks and still writes the manifest.
//
// Errors (thrown; chunks written before a failure stay, no manifest is written):
// - PlatformFailure: the folder cannot be made, the audio cannot be opened, an old chunk file
//   cannot be removed, the manifest cannot be written.
// - VADError::splitFailed("오디오 트랙 없음"): a WAVE file without samples (no data chunk).
// - VADError::splitFailed(the file name and the reason): a chunk file could not be written
//   completely (a full disk, a read error): it would otherwise pass for a chunk without speech.
// - VADError::invalidAudioFormat: the audio is not in the job format (16 kHz mono 16-bit), so
//   it cannot be copied sample for sample.
// - VADError::splitFailed: a target or an overlap that is not a finite number, or a negative
//   overlap (no caller passes them; they would make the plan meaningless).
QCoro::Task<QList<SplitChunkResult>> splitAudio(QUrl audioURL, QList<VADSegment> segments, QUrl outputDirectory,
                                                double targetChunkDuration, double boundarySearchWindow,
                                                double overlapSeconds, double minLastChunkDuration);

// The cut time for a chunk starting at `cursor` that would ideally end at `ideal`: among the
// segment ends x with x > cursor + 1 and |x − ideal| ≤ window, the one nearest to `ideal`
// (the first in `segments` order on a tie); failing that, the same among the segment starts;
// else none. `segments` are taken in the order given (the splitter sorts them by start first).
std::optional<double> findBoundary(double ideal, double cursor, const QList<VADSegment>& segments, double window);

// With at least two ranges and a last one no longer than minDuration (inclusive), the last two
// ranges become one from the start of the second-to-last to the end of the last.
QList<VADSegment> mergeShortLastRange(QList<VADSegment> ranges, double minDuration);

// "chunk_" + the index with at least four digits + ".wav".
QString chunkFileName(int index);

}  // namespace SileroVAD
