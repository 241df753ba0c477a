#pragma once

#include "core/SubtitleCue.h"
#include "jobs/VADSegment.h"

#include <QList>

#include <optional>

namespace SileroVAD {

// Snaps the edges of finished cues to the speech segments and trims each cue to the segment it
// overlaps most. Pure apart from the new identifiers; neither list is changed.
//
// With no segments the cues come back as they are. Otherwise, per cue in order: the start snaps
// to the nearest segment start within `tolerance` (inclusive), the end to the nearest segment
// end within it (the first in segment order on a tie); then, when some segment overlaps the
// cue's original span, the span is narrowed to the one that overlaps most (the first on a tie).
// A non-empty result becomes a new cue (new id, the same text and speaker); an empty or
// inverted one leaves the cue unchanged, its id included. Segments are used in the order given.
QList<SubtitleCue> refineCueBoundaries(const QList<SubtitleCue>& cues, const QList<VADSegment>& segments,
                                       double tolerance);

// The value in `values` nearest to `target` within `tolerance` (inclusive), the first on a tie.
std::optional<double> nearestBoundary(double target, const QList<double>& values, double tolerance);

}  // namespace SileroVAD
