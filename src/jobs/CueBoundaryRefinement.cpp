/*
 * Pulls cue edges onto detected speech edges, then trims each cue to one segment. The segment
 * times are split into a list of starts and a list of ends, so a cue's start can snap only to a
 * segment start and its end only to a segment end. nearestBoundary runs once on each list, and the
 * trim then has the last word over both results.
 */
#include "jobs/CueBoundaryRefinement.h"

#include "core/ItemUuid.h"

#include <QUuid>

#include <algorithm>
#include <cmath>

namespace SileroVAD {

std::optional<double> nearestBoundary(double target, const QList<double>& values, double tolerance)
{
    std::optional<double> best;
    for (const double value : values) {
        const double distance = std::abs(value - target);
        // Written as a negated test so that a NaN distance is skipped too; distance > tolerance
        // would let it through.
        if (!(distance <= tolerance))
            continue;
        if (!best || distance < std::abs(*best - target))
            best = value;
    }
    return best;
}

QList<SubtitleCue> refineCueBoundaries(const QList<SubtitleCue>& cues, const QList<VADSegment>& segments,
                                       double tolerance)
{
    if (segments.isEmpty())
        return cues;
    QList<SubtitleCue> refined;
    refined.reserve(cues.size());
    for (const SubtitleCue& cue : cues) {
        QList<double> starts;
        QList<double> ends;
        starts.reserve(segments.size());
        ends.reserve(segments.size());
        for (const VADSegment& segment : segments) {
            starts.append(segment.startTime);
            ends.append(segment.endTime);
        }
        const std::optional<double> snappedStart = nearestBoundary(cue.startTime, starts, tolerance);
        const std::optional<double> snappedEnd = nearestBoundary(cue.endTime, ends, tolerance);

        const VADSegment* best = nullptr;
        double bestOverlap = 0;
        for (const VADSegment& segment : segments) {
            const double overlap = std::max(0.0, std::min(segment.endTime, cue.endTime) - std::max(segment.startTime, cue.startTime));
            if (overlap > bestOverlap) {
                bestOverlap = overlap;
                best = &segment;
            }
        }

        double newStart = snappedStart.value_or(cue.startTime);
        double newEnd = snappedEnd.value_or(cue.endTime);
        // For a cue 1.0–3.0, a segment 1.2–2.5 and a tolerance of 0.3, the start snaps to 1.2, the
        // end is 0.5 away and stays at 3.0, and the trim then pulls it in to 2.5.
        if (best) {
            newStart = std::max(newStart, best->startTime);
            newEnd = std::min(newEnd, best->endTime);
        }
        if (newEnd > newStart)
            refined.append(SubtitleCue{ItemUuid::make(), newStart, newEnd, cue.text, cue.speaker});
        else
            refined.append(cue);
    }
    return refined;
}

}  // namespace SileroVAD
