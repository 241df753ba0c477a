/*
 * Checks the seek bar against a real player model: its labels, the drawn positions of the A-B band
 * and the bookmarks, and the seeks made with the mouse. The fixture fixes the slider at 400
 * points, so expected positions can be worked out by hand. Drawing tests set the model's times
 * directly, while mouse tests load the clip and count the player's completed seeks.
 */
#include "ui/player/SeekBarView.h"

#include "PlayerModelFixture.h"
#include "core/PlaybackTimeFormat.h"
#include "ui/player/DoubleSlider.h"

#include <QLabel>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

class SeekBarViewTest : public PlayerModelTest {
protected:
    void SetUp() override
    {
        PlayerModelTest::SetUp();
        bar = std::make_unique<SeekBarView>(vm.get());
        // Two labels of 52, two gaps of 8 and the slider: 104 + 16 + 400 = 520 points.
        bar->resize(2 * 52 + 2 * 8 + 400, 24);
        bar->show();
        ASSERT_EQ(bar->slider()->width(), 400);
    }
    void TearDown() override
    {
        // The bar uses the model, so it must go before the base class destroys it.
        bar.reset();
        PlayerModelTest::TearDown();
    }
    std::unique_ptr<SeekBarView> bar;
};

TEST_F(SeekBarViewTest, WithoutMediaTheSliderIsDisabledAndNothingIsDrawn)
{
    EXPECT_FALSE(bar->slider()->isEnabled());
    EXPECT_DOUBLE_EQ(bar->slider()->maximum(), 0.01);
    EXPECT_EQ(bar->elapsedLabel()->text(), "00:00");
    EXPECT_EQ(bar->totalLabel()->text(), "00:00");
    // Points and bookmarks are set, but with a duration of 0 there is no scale to place them on.
    vm->setAbRepeatA(1.0);
    vm->setAbRepeatB(2.0);
    vm->setBookmarks({PlaybackBookmark{QUuid::createUuid(), 1.0, "b"}});
    EXPECT_FALSE(bar->abBandRect());
    EXPECT_TRUE(bar->bookmarkMarkRects().isEmpty());
}

TEST_F(SeekBarViewTest, LabelsFollowTheModel)
{
    vm->setDuration(3725);
    // The fraction is cut off, not rounded: 3599.9 must not read as an hour. 3725 s is 1 h, 2 min
    // and 5 s.
    vm->setCurrentTime(3599.9);
    EXPECT_EQ(bar->elapsedLabel()->text(), "59:59");
    EXPECT_EQ(bar->totalLabel()->text(), "1:02:05");
    EXPECT_DOUBLE_EQ(bar->slider()->value(), 3599.9);
}

TEST_F(SeekBarViewTest, BandAndMarksStandAtTheirTimes)
{
    vm->setDuration(100);
    vm->setAbRepeatA(25.0);
    EXPECT_FALSE(bar->abBandRect()) << "one point draws no band";
    vm->setAbRepeatB(75.0);
    ASSERT_TRUE(bar->abBandRect());
    const double h = bar->slider()->height();
    // 100 s over 400 points is 4 points a second, so 25 s to 75 s spans 100 to 300.
    EXPECT_EQ(*bar->abBandRect(), QRectF(100, (h - 4) / 2, 200, 4));
    // With both points equal the band still exists, with no width.
    vm->setAbRepeatB(25.0);
    EXPECT_DOUBLE_EQ(bar->abBandRect()->width(), 0);

    vm->setBookmarks({PlaybackBookmark{QUuid::createUuid(), 0, "a"}, PlaybackBookmark{QUuid::createUuid(), 50, "b"},
                      PlaybackBookmark{QUuid::createUuid(), 100, "c"}});
    const QList<QRectF> marks = bar->bookmarkMarkRects();
    ASSERT_EQ(marks.size(), 3);
    // Marks are 2 wide and centred on their time: 50 s is at 200, so the mark starts at 199. At
    // the ends half a mark hangs over the edge.
    EXPECT_EQ(marks[0], QRectF(-1, (h - 8) / 2, 2, 8));
    EXPECT_EQ(marks[1], QRectF(199, (h - 8) / 2, 2, 8));
    EXPECT_EQ(marks[2], QRectF(399, (h - 8) / 2, 2, 8));
}

TEST_F(SeekBarViewTest, ADragMakesOneSeekAtTheReleaseAndTheTickLeavesTheThumbAlone)
{
    // Playback is left running so that position updates compete with the drag.
    ASSERT_TRUE(loadClip(/*keepPlaying=*/true));
    EXPECT_TRUE(bar->slider()->isEnabled());
    const double d = vm->duration();
    QSignalSpy seeks(vm->player(), &MediaPlayer::seekCompleted);
    QWidget* slider = bar->slider();

    press(slider, 40);
    EXPECT_TRUE(vm->isSeeking());
    drag(slider, 120);
    drag(slider, 300);
    const double target = bar->slider()->value();
    EXPECT_GT(target, d / 2);
    EXPECT_DOUBLE_EQ(vm->currentTime(), target);
    EXPECT_EQ(bar->elapsedLabel()->text(), formatPlaybackTime(target));
    // Several ticks pass while the button is held: the thumb stays where the pointer put it.
    QTest::qWait(700);
    EXPECT_DOUBLE_EQ(bar->slider()->value(), target);
    EXPECT_DOUBLE_EQ(vm->currentTime(), target);
    EXPECT_EQ(seeks.count(), 0);

    release(slider, 300);
    EXPECT_FALSE(vm->isSeeking());
    ASSERT_TRUE(seeks.wait(5000));
    QTest::qWait(300);
    EXPECT_EQ(seeks.count(), 1);
    // Wider than in the click test below, since the clip was not paused and may have moved on
    // during the wait.
    EXPECT_NEAR(vm->player()->currentTime(), target, 0.5);
}

TEST_F(SeekBarViewTest, AClickOnTheTrackIsOneSeekThere)
{
    ASSERT_TRUE(loadClip());
    QSignalSpy seeks(vm->player(), &MediaPlayer::seekCompleted);
    press(bar->slider(), 200);
    release(bar->slider(), 200);
    ASSERT_TRUE(seeks.wait(5000));
    QTest::qWait(300);
    EXPECT_EQ(seeks.count(), 1);
    EXPECT_NEAR(vm->currentTime(), vm->duration() / 2, 0.2);
    EXPECT_NEAR(vm->player()->currentTime(), vm->duration() / 2, 0.2);
}

}  // namespace
