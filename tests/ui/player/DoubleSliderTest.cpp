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
    slider.setValue(std::nan(""));
    EXPECT_DOUBLE_EQ(slider.value(), 10);
    slider.setRange(0, 5);
    EXPECT_DOUBLE_EQ(slider.value(), 5);
}

TEST_F(DoubleSliderTest, PositionsMapOntoTheFullWidth)
{
    EXPECT_DOUBLE_EQ(slider.valueAt(0), 0);
    EXPECT_DOUBLE_EQ(slider.valueAt(50), 2.5);
    EXPECT_DOUBLE_EQ(slider.valueAt(200), 10);
    EXPECT_DOUBLE_EQ(slider.valueAt(-40), 0);
    EXPECT_DOUBLE_EQ(slider.valueAt(400), 10);
    EXPECT_DOUBLE_EQ(slider.positionOf(7.5), 150);
}

TEST_F(DoubleSliderTest, PressDragReleaseReportsEachStepInOrder)
{
    QStringList log;
    QObject::connect(&slider, &DoubleSlider::sliderPressed, [&] { log << "pressed"; });
    QObject::connect(&slider, &DoubleSlider::sliderMoved, [&](double v) { log << QString::number(v); });
    QObject::connect(&slider, &DoubleSlider::sliderReleased, [&] { log << "released"; });

    press(&slider, 40);
    EXPECT_TRUE(slider.isSliderDown());
    drag(&slider, 100);
    drag(&slider, 260);
    release(&slider, 260);
    EXPECT_FALSE(slider.isSliderDown());
    EXPECT_EQ(log, QStringList({"pressed", "2", "5", "10", "released"}));
    EXPECT_DOUBLE_EQ(slider.value(), 10);

    // A move with no press before it changes nothing.
    drag(&slider, 20);
    EXPECT_DOUBLE_EQ(slider.value(), 10);
}

TEST_F(DoubleSliderTest, DisabledSliderTakesNoInputAndADragCutShortIsReleased)
{
    QSignalSpy released(&slider, &DoubleSlider::sliderReleased);
    press(&slider, 40);
    slider.setEnabled(false);
    EXPECT_EQ(released.count(), 1);
    EXPECT_FALSE(slider.isSliderDown());

    QSignalSpy pressed(&slider, &DoubleSlider::sliderPressed);
    press(&slider, 180);
    EXPECT_EQ(pressed.count(), 0);
    EXPECT_DOUBLE_EQ(slider.value(), 2);
}

TEST_F(DoubleSliderTest, SetValueNotifiesOnlyAChangeAndIsNoMove)
{
    QSignalSpy changed(&slider, &DoubleSlider::valueChanged);
    slider.setValue(3);
    slider.setValue(3);
    QSignalSpy moved(&slider, &DoubleSlider::sliderMoved);
    slider.setValue(4);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(moved.count(), 0);
}

}  // namespace
