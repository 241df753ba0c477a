#pragma once

#include "jobs/VADError.h"
#include "jobs/VADSegment.h"

#include <QList>
#include <QUrl>

// The speech helpers of the subtitle jobs: speech detection (here), chunk planning and splitting
// (AudioSplitter.h) and cue boundary refinement (CueBoundaryRefinement.h). No neural model:
// speech is found by frame energy against an adaptive threshold.
namespace SileroVAD {

// Finds the stretches of speech in a WAV file (any PCM layout AudioFile reads; the first
// channel is analysed, as 32-bit float).
//
// - Every 16 ms (a hop of sampleRate × 0.016 frames) the RMS level of the next 32 ms window
//   (sampleRate × 0.032 frames, shorter at the end of the file) is taken in single precision.
//   The file is read once, front to back, through one sliding buffer.
// - Threshold: 3 × the level at rank count ÷ 10 − 1 of the sorted levels (rank 0 below 10
//   frames). A frame is speech when its level is strictly above it.
// - Silences shorter than mergeGap ÷ 0.016 frames (truncated) are relabelled speech, at the
//   start and the end of the file too. A segment runs from its first speech frame's time to the
//   next non-speech frame's time, or to the end of the audio.
// - No speech at all: the whole audio is one segment. Segments longer than maxSegmentDuration
//   are cut into pieces of that length (the last takes the rest); then neighbours closer than
//   mergeGap are joined while the joined segment stays within maxSegmentDuration.
// - Empty audio gives no segments. A read error part-way ends the scan there, silently; one on
//   the very first read gives the whole audio as one segment, uncut.
// - Outside what the jobs use: a maxSegmentDuration that is not a positive number cuts
//   nothing and limits no merge, a smaller one than 0.016 s counts as 0.016 s; a mergeGap that
//   is not finite bridges and joins nothing.
//
// Throws VADError::audioReadFailed when the file cannot be opened as audio, and
// VADError::invalidAudioFormat for a WAVE file whose samples cannot be read as PCM (or whose
// rate is too low for a 16 ms hop). Synchronous: the whole scan runs on the calling thread.
QList<VADSegment> detectSpeechSegments(const QUrl& audioURL, double mergeGap, double maxSegmentDuration);

}  // namespace SileroVAD
