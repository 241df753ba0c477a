/*
 * Checks how a playlist row turns an optional duration into clock text and picks its symbol by
 * whether it is playing, on plain row values without a player.
 */
#include "ui/library/PlaylistRow.h"

#include <gtest/gtest.h>

TEST(PlaylistRowTest, DurationsAreTruncatedAndHoursAppearFromOneHour)
{
    const struct {
        std::optional<double> seconds;
        std::optional<QString> text;
    } cases[] = {
        {59.9, QStringLiteral("00:59")}, {3599, QStringLiteral("59:59")}, {3600, QStringLiteral("1:00:00")},
        {-1, QStringLiteral("00:00")},   {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        PlaylistRow row;
        row.item.duration = c.seconds;
        // The -99 is only printed on failure, to tell a missing duration from the -1 case.
        EXPECT_EQ(row.durationText(), c.text) << c.seconds.value_or(-99);
    }
}

TEST(PlaylistRowTest, ThePlayingRowShowsTheSpeaker)
{
    PlaylistRow row;
    EXPECT_EQ(row.symbol(), QStringLiteral("music.note"));
    row.isPlaying = true;
    EXPECT_EQ(row.symbol(), QStringLiteral("speaker.wave.2.fill"));
}
