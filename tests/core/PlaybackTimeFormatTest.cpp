/*
 * Checks the text for a playback time: whole seconds rounded down, minutes and seconds in two
 * digits, and hours only from 3600 s on.
 */
#include "core/PlaybackTimeFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct TimeCase {
    double seconds;
    const char* expected;
};

TEST(PlaybackTimeFormatTest, FormatsTable)
{
    // NaN, negative and infinite times all read "00:00". Hours are not padded and have no upper
    // limit: 36061 s give "10:01:01".
    const TimeCase cases[] = {
        {std::nan(""), "00:00"},
        {-1, "00:00"},
        {-0.5, "00:00"},
        {std::numeric_limits<double>::infinity(), "00:00"},
        {-std::numeric_limits<double>::infinity(), "00:00"},
        {0, "00:00"},
        {0.999, "00:00"},
        {59.9, "00:59"},
        {65.4, "01:05"},
        {3599, "59:59"},
        {3599.99, "59:59"},
        {3600, "1:00:00"},
        {3725, "1:02:05"},
        {36000 + 61, "10:01:01"},
        {360000, "100:00:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatPlaybackTime(c.seconds), QString::fromLatin1(c.expected)) << c.seconds;
}

// The largest 64-bit count, 9223372036854775807 s, is 2562047788015215 hours and 1807 s, hence the
// "30:07".
TEST(PlaybackTimeFormatTest, HugeFiniteValueStaysWellFormed)
{
    // Clamped to the largest whole second a 64-bit count holds, never undefined.
    EXPECT_EQ(formatPlaybackTime(1e300), QStringLiteral("2562047788015215:30:07"));
}

}  // namespace
