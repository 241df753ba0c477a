/*
 * Checks how DoubleSlider clamps values, what it reports during a mouse drag and when it signals a
 * change. A 200 pixel wide slider over 0 to 10 gives the positions simple values.
 */
#include "ui/player/DoubleSlider.h"

#include "PlayerModelFixture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

class DoubleSliderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        slider.setRange(0, 10);
        slider.resize(200, 20);
    }
    DoubleSlider slider;
};

TEST_F(DoubleSliderTest, ValuesAreClampedIntoTheRange)
{
    struct Case {
        double value;
        double shown;
    };
    for (const Case& c : {Case{4.25, 4.25}, Case{-3, 0}, Case{12, 10}, Case{10, 10}}) {
        slider.setValue(c.value);
        EXPECT_DOUBLE_EQ(slider.value(), c.shown) << c.value;
    }
    // Narrowing the range pulls the current 10 down to the new maximum of 5.
    slider.setRange(0, 5);
    EXPECT_DOUBLE_EQ(slider.value(), 5);
    // NaN compares false with both bounds, so it needs its own rule: it reads back as 0.
    slider.setValue(std::nan(""));
    EXPECT_DOUBLE_EQ(slider.value(), 0);
}

TEST_F(DoubleSliderTest, PressDragReleaseReportsEachStepInOrder)
{
    QStringList log;
    QObject::connect(&slider, &DoubleSlider::sliderPressed, [&] { log << "pressed"; });
    QObject::connect(&slider, &DoubleSlider::sliderMoved, [&](double v) { log << QString::number(v); });
    QObject::connect(&slider, &DoubleSlider::sliderReleased, [&] { log << "released"; });

    press(&slider, 0);
    EXPECT_TRUE(slider.isSliderDown());
    drag(&slider, 100);
    // Position 260 lies beyond the right edge, so it reports the maximum of 10.
    drag(&slider, 260);
    release(&slider, 260);
    EXPECT_FALSE(slider.isSliderDown());
    EXPECT_EQ(log, QStringList({"pressed", "0", "5", "10", "10", "released"}))
        << "the release reports its own position too";
    EXPECT_DOUBLE_EQ(slider.value(), 10);

    // A move with no press before it changes nothing.
    drag(&slider, 20);
    EXPECT_DOUBLE_EQ(slider.value(), 10);
}

TEST_F(DoubleSliderTest, SetValueNotifiesOnlyAChangeAndIsNoMove)
{
    QSignalSpy changed(&slider, &DoubleSlider::valueChanged);
    QSignalSpy moved(&slider, &DoubleSlider::sliderMoved);
    slider.setValue(3);
    // Repeating 3 is no change, so three calls give two signals.
    slider.setValue(3);
    slider.setValue(4);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(moved.count(), 0);
}

}  // namespace
