/*
 * Clicks the buttons of a ControlBarView or changes the view model beneath it, then compares
 * enabled states, symbols and tooltips with what the model should make them show. The fixture
 * builds a new bar over the model for each test, so a change is followed in both directions: from
 * a click into the model, and from the model back to the widgets. Opening media finishes later on
 * the event loop, so tests that need a clip or a failure wait for the model first. Tests that
 * compare translated texts set the shared language themselves.
 */
#include "ui/player/ControlBarView.h"

#include "ui/player/CircleButton.h"
#include "ui/player/PlayerContainerView.h"

#include "PlayerModelFixture.h"
#include "core/LocalizationManager.h"
#include "ui/player/SeekBarView.h"
#include "ui/player/DoubleSlider.h"

#include <QDir>
#include <QToolButton>

#include "support/HttpTestServer.h"

#include <gtest/gtest.h>

namespace {

class ControlBarViewTest : public PlayerModelTest {
protected:
    void SetUp() override
    {
        // The base class comes first because the bar is built over the model it provides.
        PlayerModelTest::SetUp();
        bar = std::make_unique<ControlBarView>(vm.get());
        bar->resize(900, 80);
        bar->show();
    }
    void TearDown() override
    {
        // The bar was given a plain pointer to the model, so it is destroyed before the base class
        // tears down.
        bar.reset();
        PlayerModelTest::TearDown();
    }
    // previous, skip back, play/pause, skip forward, next, seek slider
    std::vector<bool> enabledStates() const
    {
        return {bar->previousButton()->isEnabled(), bar->skipBackButton()->isEnabled(),
                bar->playPauseButton()->isEnabled(), bar->skipForwardButton()->isEnabled(),
                bar->nextButton()->isEnabled(), bar->seekBar()->slider()->isEnabled()};
    }
    std::unique_ptr<ControlBarView> bar;
};

TEST_F(ControlBarViewTest, EnabledStatesForNoItemAQueuedItemAndALoadedOne)
{
    EXPECT_EQ(enabledStates(), std::vector<bool>({false, false, false, false, false, false}));
    EXPECT_TRUE(bar->libraryButton()->isEnabled());
    EXPECT_TRUE(bar->playlistButton()->isEnabled());

    // Through the queue, as the open panel does.
    vm->handleImportedFiles({QUrl::fromLocalFile(MediaFixtures::clip())});
    // A duration above zero is the sign that the queued clip has really loaded; until then the
    // buttons may still be in their empty state.
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm->duration() > 0; }, 10000));
    EXPECT_EQ(enabledStates(), std::vector<bool>({true, true, true, true, true, true}));

    // Closing unloads the clip but keeps it in the queue. Previous and next depend on the queue
    // and stay enabled, while play/pause, both skips and the slider need loaded media and go off.
    vm->closeMedia();
    ASSERT_FALSE(vm->playlist().items.isEmpty());
    EXPECT_EQ(enabledStates(), std::vector<bool>({true, false, false, false, true, false}));
}

TEST_F(ControlBarViewTest, TogglesFlipTheSidebarsOncePerClick)
{
    // The library starts visible and the playlist hidden, so the first clicks move them in
    // opposite directions. A click handled twice would put the starting value back and fail here.
    bar->libraryButton()->click();
    EXPECT_FALSE(vm->isLibraryVisible());
    bar->playlistButton()->click();
    EXPECT_TRUE(vm->isPlaylistVisible());
    bar->libraryButton()->click();
    EXPECT_TRUE(vm->isLibraryVisible());
}

// A media that fails to open plays nothing: the buttons show play, whatever the opening asked,
// the control bar's and the big one over the picture alike.
TEST_F(ControlBarViewTest, AMediaThatFailsToOpenLeavesTheButtonOnPlay)
{
    HttpTestServer server;
    ASSERT_TRUE(server.listen());
    server.route("/gone.mp4", HttpTestServer::Response::withStatus(404));
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
    // A second view over the same model, so that one change has to reach both play buttons.
    PlayerContainerView screen(vm.get());
    CircleButton* centre = screen.playPauseButton();
    // The bar's symbol, the centre button's symbol and its tooltip.
    const auto shown = [&] {
        // Joining the three texts lets one comparison cover them all, and a failure prints which
        // of them differs.
        return (bar->playPauseSymbol() + u' ' + centre->symbol() + u' ' + centre->toolTip()).toStdString();
    };
    const std::string playing = "pause.fill pause.fill Pause";
    const std::string stopped = "play.fill play.fill Play";
    const struct {
        const char* name;
        QUrl url;
    } cases[] = {
        {"a moved file", QUrl::fromLocalFile(QDir::temp().filePath(QStringLiteral("mirvanta-no-such-clip.mp4")))},
        {"a web address answering 404", server.url(QStringLiteral("/gone.mp4"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Playing first, so that the failure has something to change.
        ASSERT_TRUE(loadClip(true));
        ASSERT_EQ(shown(), playing);
        vm->openMedia(c.url);
        // Both the missing file and the 404 are reported later through the loading state, not by
        // openMedia returning.
        ASSERT_TRUE(QTest::qWaitFor([&] { return vm->mediaLoadingState().isFailed(); }, 15000));
        EXPECT_EQ(shown(), stopped);
        // A press on either shows nothing else either.
        for (QAbstractButton* button : {static_cast<QAbstractButton*>(bar->playPauseButton()),
                                        static_cast<QAbstractButton*>(centre)}) {
            button->click();
            EXPECT_EQ(shown(), stopped);
        }
    }
}

TEST_F(ControlBarViewTest, PlayPauseFollowsTheModelAndSkipsAreClamped)
{
    ASSERT_TRUE(loadClip());
    EXPECT_EQ(bar->playPauseSymbol(), "play.fill");
    bar->playPauseButton()->click();
    EXPECT_TRUE(vm->isPlaying());
    EXPECT_EQ(bar->playPauseSymbol(), "pause.fill");
    // This change comes from the model and not from the button, so the symbol has to follow the
    // model's state and not count clicks.
    vm->togglePlayPause();
    EXPECT_EQ(bar->playPauseSymbol(), "play.fill");

    // The step is 10 seconds and the clip is no longer than that, so the target is cut to the
    // duration.
    bar->skipForwardButton()->click();
    EXPECT_DOUBLE_EQ(vm->currentTime(), vm->duration());
    // The model takes the target time at once, while the player gets there later. Waiting until
    // the player has passed 1.5 s lets the forward seek land before the backward one is sent.
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm->player()->currentTime() > 1.5; }, 5000));
    bar->skipBackButton()->click();
    EXPECT_DOUBLE_EQ(vm->currentTime(), 0);
}

TEST_F(ControlBarViewTest, DownloadGroupOnlyForWebMediaWithAButton)
{
    EXPECT_FALSE(bar->isDownloadGroupShown());
    // Created without a parent: the bar places it inside a group widget, which makes the bar its
    // grandparent.
    auto* button = new QToolButton;
    bar->setDownloadButton(button);
    EXPECT_EQ(button->parentWidget()->parentWidget(), bar.get());
    EXPECT_FALSE(bar->isDownloadGroupShown());
    vm->setCurrentMediaURL(QUrl::fromLocalFile(MediaFixtures::clip()));
    EXPECT_FALSE(bar->isDownloadGroupShown());
    EXPECT_TRUE(button->parentWidget()->isHidden());
    vm->setCurrentMediaURL(QUrl("https://127.0.0.1/stream.m3u8"));
    EXPECT_TRUE(bar->isDownloadGroupShown());
    // Asks about the button relative to the bar, so a hidden group between the two would make it
    // false.
    EXPECT_TRUE(button->isVisibleTo(bar.get()));
    bar->setDownloadButton(nullptr);
    EXPECT_FALSE(bar->isDownloadGroupShown());
}

TEST_F(ControlBarViewTest, TooltipsFollowTheLanguage)
{
    const auto tips = [&] {
        return QStringList{bar->libraryButton()->toolTip(),     bar->playlistButton()->toolTip(),
                           bar->previousButton()->toolTip(),    bar->skipBackButton()->toolTip(),
                           bar->playPauseButton()->toolTip(),   bar->skipForwardButton()->toolTip(),
                           bar->nextButton()->toolTip()};
    };
    // The tooltips are read straight after the switch, with no turn of the event loop, so the
    // existing bar must retranslate itself synchronously.
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
    EXPECT_EQ(tips(), QStringList({"Library (Ctrl+B)", "Playlist (Ctrl+L)", "Previous Track", "Skip Back 10s (←)",
                                   "Play/Pause (Space)", "Skip Forward 10s (→)", "Next Track"}));
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::korean);
    EXPECT_EQ(tips(), QStringList({"라이브러리 (Ctrl+B)", "재생목록 (Ctrl+L)", "이전 트랙", "10초 뒤로 (←)", "재생/일시정지 (Space)",
                                   "10초 앞으로 (→)", "다음 트랙"}));
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::japanese);
    EXPECT_EQ(tips(), QStringList({"ライブラリ (Ctrl+B)", "プレイリスト (Ctrl+L)", "前のトラック", "10秒戻る (←)",
                                   "再生/一時停止 (Space)", "10秒進む (→)", "次のトラック"}));
}

}  // namespace
