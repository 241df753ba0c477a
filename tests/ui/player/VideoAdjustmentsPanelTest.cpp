#include "ui/player/VideoAdjustmentsPanel.h"

#include "core/LocalizationManager.h"
#include "playback/PlayerViewModel.h"
#include "support/TempPreferences.h"
#include "ui/player/DoubleSlider.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace {

using Adjustment = VideoAdjustmentsPanel::Adjustment;

class VideoAdjustmentsPanelTest : public TempPreferencesTest {
protected:
    void SetUp() override
    {
        TempPreferencesTest::SetUp();
        vm = std::make_unique<PlayerViewModel>(MediaPlayer::Config{"null", "null", 5});
        panel = std::make_unique<VideoAdjustmentsPanel>(vm.get());
    }
    void TearDown() override
    {
        panel.reset();
        vm.reset();
        TempPreferencesTest::TearDown();
    }
    double restoreOpacity(Adjustment a)
    {
        return static_cast<QGraphicsOpacityEffect*>(panel->restoreButton(a)->graphicsEffect())->opacity();
    }

    std::unique_ptr<PlayerViewModel> vm;
    std::unique_ptr<VideoAdjustmentsPanel> panel;
};

TEST(VideoAdjustmentsFormat, ValueTexts)
{
    struct Case {
        Adjustment adjustment;
        double value;
        const char* text;
    };
    const Case cases[] = {
        {Adjustment::brightness, 0, "+0.0"},  {Adjustment::brightness, -1, "-1.0"},
        {Adjustment::brightness, 0.46, "+0.5"}, {Adjustment::contrast, 2, "2.0"},
        {Adjustment::contrast, 1, "1.0"},     {Adjustment::saturation, 0.04, "0.0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VideoAdjustmentsPanel::formatValue(c.adjustment, c.value), QLatin1String(c.text)) << c.value;
}

TEST_F(VideoAdjustmentsPanelTest, AtTheDefaultsEveryRestoreAndTheResetAreDisabled)
{
    for (const auto& definition : VideoAdjustmentsPanel::adjustments()) {
        EXPECT_FALSE(panel->restoreButton(definition.adjustment)->isEnabled());
        EXPECT_DOUBLE_EQ(restoreOpacity(definition.adjustment), 0.3);
    }
    EXPECT_FALSE(panel->resetButton()->isEnabled());
    EXPECT_EQ(panel->valueLabel(Adjustment::brightness)->text(), "+0.0");
}

TEST_F(VideoAdjustmentsPanelTest, SliderWritesTheModelAndEnablesOnlyItsRow)
{
    panel->slider(Adjustment::contrast)->setValue(1.5);
    EXPECT_DOUBLE_EQ(vm->contrast(), 1.5);
    EXPECT_EQ(panel->valueLabel(Adjustment::contrast)->text(), "1.5");
    EXPECT_TRUE(panel->restoreButton(Adjustment::contrast)->isEnabled());
    EXPECT_DOUBLE_EQ(restoreOpacity(Adjustment::contrast), 1.0);
    EXPECT_FALSE(panel->restoreButton(Adjustment::brightness)->isEnabled());
    EXPECT_FALSE(panel->restoreButton(Adjustment::saturation)->isEnabled());
    EXPECT_TRUE(panel->resetButton()->isEnabled());
}

TEST_F(VideoAdjustmentsPanelTest, TinyDifferenceCountsAsChangedThoughTheLabelRoundsIt)
{
    vm->setSaturation(1.0001);
    EXPECT_EQ(panel->valueLabel(Adjustment::saturation)->text(), "1.0");
    EXPECT_TRUE(panel->restoreButton(Adjustment::saturation)->isEnabled());
    EXPECT_TRUE(panel->resetButton()->isEnabled());
    EXPECT_DOUBLE_EQ(vm->saturation(), 1.0001) << "showing the value does not write it back";
}

TEST_F(VideoAdjustmentsPanelTest, RestoreOneRowThenResetAll)
{
    vm->setBrightness(-0.5);
    vm->setContrast(0.25);
    vm->setSaturation(2);
    panel->restoreButton(Adjustment::contrast)->click();
    EXPECT_DOUBLE_EQ(vm->contrast(), 1);
    EXPECT_DOUBLE_EQ(vm->brightness(), -0.5);
    EXPECT_DOUBLE_EQ(vm->saturation(), 2);
    EXPECT_FALSE(panel->restoreButton(Adjustment::contrast)->isEnabled());

    panel->resetButton()->click();
    EXPECT_DOUBLE_EQ(vm->brightness(), 0);
    EXPECT_DOUBLE_EQ(vm->contrast(), 1);
    EXPECT_DOUBLE_EQ(vm->saturation(), 1);
    EXPECT_FALSE(panel->resetButton()->isEnabled());
    EXPECT_DOUBLE_EQ(panel->slider(Adjustment::saturation)->value(), 1.0);
}

TEST_F(VideoAdjustmentsPanelTest, CloseOnlyHidesThePanel)
{
    vm->setIsVideoAdjustmentsPanelVisible(true);
    vm->setBrightness(0.3);
    panel->closeButton()->click();
    EXPECT_FALSE(vm->isVideoAdjustmentsPanelVisible());
    EXPECT_DOUBLE_EQ(vm->brightness(), 0.3);
}

TEST_F(VideoAdjustmentsPanelTest, TextsFollowTheLanguage)
{
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::korean);
    EXPECT_EQ(panel->titleLabel()->text(), QString::fromUtf8("영상 조절"));
    EXPECT_EQ(panel->resetButton()->text(), QString::fromUtf8("초기화"));
    EXPECT_EQ(panel->restoreButton(Adjustment::brightness)->toolTip(), QString::fromUtf8("기본값으로 복원"));
    EXPECT_EQ(panel->nameLabel(Adjustment::saturation)->text(), QString::fromUtf8("채도"));
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::japanese);
    EXPECT_EQ(panel->titleLabel()->text(), QString::fromUtf8("映像調整"));
    EXPECT_EQ(panel->resetButton()->text(), QString::fromUtf8("リセット"));
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
    EXPECT_EQ(panel->titleLabel()->text(), "Video Adjustments");
    EXPECT_EQ(panel->restoreButton(Adjustment::contrast)->toolTip(), "Restore Default");
}

}  // namespace
