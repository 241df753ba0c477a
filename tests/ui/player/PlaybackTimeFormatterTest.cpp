/*
 * Checks the time text: fractions are cut, not rounded (59.9 gives 00:59), hours appear from 3600
 * seconds on, and negative, infinite or NaN input gives 00:00.
 */
#include "ui/player/PlaybackTimeFormatter.h"

#include <gtest/gtest.h>

#include <limits>

TEST(PlaybackTimeFormatter, Table)
{
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "00:00"}, {59.9, "00:59"}, {61, "01:01"}, {3599, "59:59"}, {3600, "1:00:00"}, {36005, "10:00:05"},
        {-1, "00:00"}, {std::numeric_limits<double>::infinity(), "00:00"}, {std::numeric_limits<double>::quiet_NaN(), "00:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatPlaybackTime(c.seconds), QLatin1String(c.text)) << c.seconds;
}
