#include "ui/player/VolumeSymbol.h"

#include <gtest/gtest.h>

namespace {

TEST(VolumeSymbolTest, FollowsMuteThenTheLevelWithStrictThresholds)
{
    struct Case {
        bool muted;
        float volume;
        const char* symbol;
    };
    const Case cases[] = {
        {true, 1.0f, "speaker.slash.fill"},    {true, 0.9f, "speaker.slash.fill"},
        {false, 0.0f, "speaker.slash.fill"},   {false, 0.2f, "speaker.wave.1.fill"},
        {false, 0.32f, "speaker.wave.1.fill"}, {false, 0.33f, "speaker.wave.2.fill"},
        {false, 0.65f, "speaker.wave.2.fill"}, {false, 0.66f, "speaker.wave.3.fill"},
        {false, 1.0f, "speaker.wave.3.fill"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(volumeSymbol(c.muted, c.volume), QLatin1String(c.symbol)) << c.muted << ' ' << c.volume;
}

}  // namespace
