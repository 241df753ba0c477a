/*
 * Checks how subtitle cues are fitted to detected speech: edges snap to near segment boundaries,
 * then the cue is trimmed to the segment it overlaps most. Tables of cues and segments drive the
 * full refinement, and the search for the nearest boundary is also tested alone.
 */
#include "jobs/CueBoundaryRefinement.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Each call draws a new id, so comparing ids shows whether a cue was kept or rebuilt.
SubtitleCue cue(double start, double end)
{
    return SubtitleCue{QUuid::createUuid(), start, end, QStringLiteral("line"), QStringLiteral("A")};
}

TEST(CueBoundaryRefinement, SnapsAndTrimsCuesToTheSpeechSegments)
{
    struct Case {
        const char* name;
        QList<SubtitleCue> cues;
        QList<VADSegment> segments;
        QList<std::pair<double, double>> expected;
        bool sameIdentifiers;
        double tolerance = 0.35;
    };
    // Overlap is measured on the cue before snapping. For 5.0 to 9.0 it is 1.0 s against 2.2 s, so
    // the second segment trims the start to 6.8. The cue from 3.0 to 4.0 touches no segment until
    // it has snapped to 2.7 and 4.3, and so stays untrimmed. From 19.9 to 20.0, snapping would
    // give 20.1 to 19.8, which is discarded.
    const Case cases[] = {
        {"no segments: unchanged", {cue(1, 2), cue(3, 4)}, {}, {{1, 2}, {3, 4}}, true},
        {"no cues: none", {}, {{1, 2}}, {}, false},
        {"both edges snap", {cue(10.2, 12.9)}, {{10.0, 13.0}}, {{10.0, 13.0}}, false},
        {"too far to snap, still a new cue", {cue(10.5, 12.0)}, {{10.0, 13.0}}, {{10.5, 12.0}}, false},
        {"trimmed to the segment overlapping most", {cue(5.0, 9.0)}, {{4.9, 6.0}, {6.8, 9.1}}, {{6.8, 9.1}}, false},
        {"an inverted span leaves the cue as it was", {cue(19.9, 20.0)}, {{10.0, 19.8}, {20.1, 30.0}}, {{19.9, 20.0}}, true},
        {"equally near starts: the first listed", {cue(10.0, 15.0)}, {{10.2, 12.0}, {9.8, 11.0}}, {{10.2, 12.0}}, false},
        // Distances that are exact in binary: 0.25 each way.
        {"a distance equal to the tolerance snaps", {cue(10.0, 14.0)}, {{10.25, 14.25}}, {{10.25, 14.25}}, false, 0.25},
        {"a cue overlapping nothing is snapped, not trimmed", {cue(3.0, 4.0)}, {{2.7, 2.9}, {4.1, 4.3}}, {{2.7, 4.3}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<SubtitleCue> refined = SileroVAD::refineCueBoundaries(c.cues, c.segments, c.tolerance);
        ASSERT_EQ(refined.size(), c.expected.size());
        for (qsizetype i = 0; i < refined.size(); ++i) {
            EXPECT_DOUBLE_EQ(refined[i].startTime, c.expected[i].first);
            EXPECT_DOUBLE_EQ(refined[i].endTime, c.expected[i].second);
            EXPECT_EQ(refined[i].id == c.cues[i].id, c.sameIdentifiers);
            EXPECT_EQ(refined[i].text, c.cues[i].text);
            EXPECT_EQ(refined[i].speaker, c.cues[i].speaker);
        }
    }
}

TEST(CueBoundaryRefinement, NearestBoundaryKeepsWithinTheTolerance)
{
    // Both 10.25 and 9.875 are within 0.35; the latter wins at 0.125 against 0.25, whatever the
    // list order.
    EXPECT_EQ(SileroVAD::nearestBoundary(10.0, {9.0, 10.25, 9.875}, 0.35), std::optional<double>(9.875));
    EXPECT_EQ(SileroVAD::nearestBoundary(10.0, {9.5, 10.5}, 0.35), std::nullopt);
    EXPECT_EQ(SileroVAD::nearestBoundary(10.0, {}, 0.35), std::nullopt);
}

}  // namespace
