#include "ai/TranscriptionEngine.h"

#include <gtest/gtest.h>

namespace {

TEST(TranscriptionEngine, ChunkLengthEstimateFromTheWavSize)
{
    struct Case {
        qint64 bytes;
        qint64 seconds;
    };
    const Case cases[] = {
        {0, 0},        {43, 0},       {44, 0},
        {16043, 0},    {16044, 1},  // exactly half a second rounds up
        {32044, 1},    {48043, 1},    {48044, 2},
        {44 + 183 * 32000, 183},      {44 + 600 * 32000 + 15999, 600},
    };
    for (const Case& c : cases)
        EXPECT_EQ(estimatedChunkSeconds(c.bytes), c.seconds) << c.bytes;
}

}  // namespace
