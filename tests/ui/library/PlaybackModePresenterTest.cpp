/*
 * Checks the repeat and shuffle texts, symbols and tints against the playlist state held by the
 * fixture's player model. The presenter changes that state through its own cycle and toggle calls,
 * and the tests read the model back to see that the change landed there. Help texts are asked for
 * again after a language switch, and the same presenter must answer in the new language.
 */
#include "ui/library/PlaybackModePresenter.h"

#include "LibraryFixture.h"

namespace {

class PlaybackModePresenterTest : public LibraryTest {};

TEST_F(PlaybackModePresenterTest, RepeatCyclesThreeTimesBackToOff)
{
    PlaybackModePresenter modes(vm.get());
    // The last row repeats the first: three cycles go from off to all to one and must end where
    // they began.
    const struct {
        Playlist::RepeatMode mode;
        const char* symbol;
        SidebarTint tint;
        const char* help;
    } steps[] = {
        {Playlist::RepeatMode::off, "repeat", SidebarTint::secondary, "Repeat Off"},
        {Playlist::RepeatMode::all, "repeat", SidebarTint::accent, "Repeat All"},
        {Playlist::RepeatMode::one, "repeat.1", SidebarTint::accent, "Repeat One"},
        {Playlist::RepeatMode::off, "repeat", SidebarTint::secondary, "Repeat Off"},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(vm->playlist().repeatMode, s.mode);
        EXPECT_EQ(modes.repeatSymbol(), QString::fromLatin1(s.symbol));
        EXPECT_EQ(modes.repeatTint(), s.tint);
        EXPECT_EQ(modes.repeatHelp(), QString::fromLatin1(s.help));
        modes.cycleRepeat();
    }
}

TEST_F(PlaybackModePresenterTest, ShuffleTogglesAndNamesThePresentState)
{
    PlaybackModePresenter modes(vm.get());
    EXPECT_EQ(modes.shuffleHelp(), "Shuffle Off");
    EXPECT_EQ(modes.shuffleTint(), SidebarTint::secondary);
    modes.toggleShuffle();
    EXPECT_TRUE(vm->playlist().isShuffleEnabled);
    EXPECT_EQ(modes.shuffleHelp(), "Shuffle On");
    EXPECT_EQ(modes.shuffleTint(), SidebarTint::accent);
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::japanese);
    EXPECT_EQ(modes.shuffleHelp(), "シャッフルON");
    // Repeat was not cycled in this test, so it still reads as off.
    EXPECT_EQ(modes.repeatHelp(), "リピートOFF");
    modes.toggleShuffle();
    EXPECT_FALSE(vm->playlist().isShuffleEnabled);
}

}  // namespace
