#pragma once

#include "core/SubtitleCue.h"
#include "jobs/TranscriptionChunkMetadata.h"
#include "jobcontracts/SubtitleTranslationChunk.h"

#include <QList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>

// Plans the chunks of a translation job along the media's speech, the way transcription
// chunks are cut, and gives every source cue to exactly one of them.
//
// `planTranslationChunks(mediaURL, cues, workDirectory)` (main thread; suspends at each step):
// 1. extracts the media's first audio track into workDirectory/"audio.wav" (replacing one),
// 2. detects speech in it (merge gap 0.5 s, segments of at most 300 s),
// 3. splits it into workDirectory/"chunks" with the target of
//    TranslationSettings::chunkDurationSeconds() (60...600, else 240), a 45 s search window,
//    5 s overlap and a last chunk of more than 30 s,
// 4. groups the cues with `assignCueToChunk` over the chunks' core ranges, keeping the input
//    order inside each group.
// The result has one pending chunk per planned row that received a cue, in row order, with
// the row's index (not renumbered) and core range. An empty cue list or a plan without rows
// gives an empty list. The errors of extraction, detection and splitting are thrown unchanged;
// the files already written stay (the folder belongs to the caller). The chunk audio files are
// a by-product of the splitter; translation reads only their times.
QCoro::Task<QList<SubtitleTranslationChunk>> planTranslationChunks(QUrl mediaURL, QList<SubtitleCue> cues,
                                                                   QUrl workDirectory);

// The index of the row whose core [start, end) holds the cue's midpoint (the first such row);
// failing that, of the row the cue overlaps most (the first of equal overlaps, so a cue wholly
// outside every core goes to the first row); none for no rows.
std::optional<int> assignCueToChunk(const SubtitleCue& cue, const QList<TranscriptionChunkMetadata>& ranges);
