/*
 * Tests the speed button: how a speed becomes a label, which menu entry is checked, and what
 * choosing one does to the model and the player. Entries are found by their label and triggered as
 * a user would, after the menu has been rebuilt.
 */
#include "ui/player/SpeedPickerView.h"

#include "PlayerModelFixture.h"
#include "core/LocalizationManager.h"

#include <gtest/gtest.h>

namespace {

TEST(SpeedPickerLabel, TwoSignificantDigitsOrAWholeNumberWithPointZero)
{
    // 1.25 is cut to two digits and reads "1.2x", while 0.75 already has two and stays whole.
    const std::pair<float, const char*> cases[] = {{0.5f, "0.5x"}, {0.75f, "0.75x"}, {1.0f, "1.0x"}, {1.25f, "1.2x"},
                                                   {1.5f, "1.5x"}, {2.0f, "2.0x"},   {3.0f, "3.0x"}, {0.333f, "0.33x"}};
    for (const auto& [speed, text] : cases)
        EXPECT_EQ(SpeedPickerView::labelFor(speed), QLatin1String(text)) << speed;
}

class SpeedPickerViewTest : public PlayerModelTest {
protected:
    void SetUp() override
    {
        PlayerModelTest::SetUp();
        picker = std::make_unique<SpeedPickerView>(vm.get());
    }
    void TearDown() override
    {
        picker.reset();
        PlayerModelTest::TearDown();
    }
    std::unique_ptr<SpeedPickerView> picker;
};

TEST_F(SpeedPickerViewTest, ItemsInOrderWithTheCheckOnlyAtTheExactSpeed)
{
    EXPECT_EQ(texts(picker->speedMenu()), QStringList({"0.5x", "0.75x", "1.0x", "1.2x", "1.5x", "2.0x"}));
    EXPECT_EQ(picker->text(), "1.0x");
    find(picker->speedMenu(), "1.2x")->trigger();
    // The label is shortened but the speed is not: "1.2x" must set 1.25.
    EXPECT_FLOAT_EQ(vm->playbackSpeed(), 1.25f);
    EXPECT_EQ(picker->text(), "1.2x");
    QStringList checked;
    // Opened again, so the check mark is read from the menu as rebuilt after the change.
    for (QAction* action : open(picker->speedMenu()))
        if (action->isChecked())
            checked << action->text();
    EXPECT_EQ(checked, QStringList({"1.2x"}));
}

TEST_F(SpeedPickerViewTest, ASpeedChosenWhilePausedKeepsThePlayerPaused)
{
    ASSERT_TRUE(loadClip());
    ASSERT_FALSE(vm->isPlaying());
    find(picker->speedMenu(), "2.0x")->trigger();
    // Gives a wrongly resumed playback time to show before the pause is checked.
    QTest::qWait(300);
    EXPECT_FALSE(vm->isPlaying());
    EXPECT_TRUE(vm->player()->isPaused());
    EXPECT_DOUBLE_EQ(vm->player()->rate(), 2.0);
    EXPECT_EQ(picker->text(), "2.0x");
}

TEST_F(SpeedPickerViewTest, TooltipFollowsTheLanguage)
{
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::korean);
    EXPECT_EQ(picker->toolTip(), "재생 속도");
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::japanese);
    EXPECT_EQ(picker->toolTip(), "再生速度");
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
    EXPECT_EQ(picker->toolTip(), "Playback Speed");
}

}  // namespace
