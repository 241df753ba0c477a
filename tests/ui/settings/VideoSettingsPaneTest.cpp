// The video pane over a real player model and beside the player's own adjustments panel.
#include "ui/settings/VideoSettingsPane.h"

#include "platform/Preferences.h"
#include "playback/PlayerViewModel.h"
#include "support/TempPreferences.h"
#include "ui/player/DoubleSlider.h"
#include "ui/player/VideoAdjustmentsPanel.h"
#include "ui/settings/SettingRow.h"
#include "ui/settings/SteppedSlider.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using Adjustment = VideoSettingsPane::Adjustment;

namespace {

class VideoSettingsPaneTest : public TempPreferencesTest {
protected:
    void SetUp() override
    {
        TempPreferencesTest::SetUp();
        MediaPlayer::Config config;
        config.videoOutput = "null";
        config.audioOutput = "null";
        vm = std::make_unique<PlayerViewModel>(config);
        pane = std::make_unique<VideoSettingsPane>(vm.get());
        pane->show();
    }
    void TearDown() override
    {
        pane.reset();
        vm.reset();
        TempPreferencesTest::TearDown();
    }

    std::unique_ptr<PlayerViewModel> vm;
    std::unique_ptr<VideoSettingsPane> pane;
};

TEST_F(VideoSettingsPaneTest, DefaultsThenOneStepDownStoresAndEnablesRestore)
{
    EXPECT_EQ(pane->valueLabel(Adjustment::brightness)->text(), u"+0.0"_s);
    EXPECT_EQ(pane->valueLabel(Adjustment::contrast)->text(), u"1.0"_s);
    EXPECT_EQ(pane->valueLabel(Adjustment::saturation)->text(), u"1.0"_s);
    EXPECT_EQ(pane->row(Adjustment::brightness)->caption(), u"Default 0.0"_s);
    EXPECT_FALSE(pane->restoreButton()->isEnabled());
    EXPECT_FALSE(pane->autoPlayToggle()->isChecked());

    SteppedSlider* brightness = pane->slider(Adjustment::brightness);
    brightness->setFocus();
    QTest::keyClick(brightness, Qt::Key_Left);
    EXPECT_EQ(pane->valueLabel(Adjustment::brightness)->text(), u"-0.1"_s);
    EXPECT_NEAR(vm->brightness(), -0.1, 1e-9);
    EXPECT_NEAR(Preferences::shared().doubleOr(u"videoBrightness"_s, 99), -0.1, 1e-9);
    EXPECT_TRUE(pane->restoreButton()->isEnabled());
    // And back up lands on an exact zero, shown with its plus sign.
    QTest::keyClick(brightness, Qt::Key_Right);
    EXPECT_EQ(vm->brightness(), 0.0);
    EXPECT_EQ(pane->valueLabel(Adjustment::brightness)->text(), u"+0.0"_s);
    EXPECT_FALSE(pane->restoreButton()->isEnabled());
}

TEST_F(VideoSettingsPaneTest, RestoreWritesTheDefaultsAndLeavesAutoPlay)
{
    pane->autoPlayToggle()->click();
    EXPECT_TRUE(vm->autoPlayOnSelection());
    EXPECT_EQ(Preferences::shared().boolValue(u"autoPlayOnSelection"_s), true);
    vm->setContrast(1.7);
    vm->setSaturation(0.3);
    pane->restoreButton()->click();
    EXPECT_EQ(Preferences::shared().doubleValue(u"videoBrightness"_s), 0.0);
    EXPECT_EQ(Preferences::shared().doubleValue(u"videoContrast"_s), 1.0);
    EXPECT_EQ(Preferences::shared().doubleValue(u"videoSaturation"_s), 1.0);
    EXPECT_EQ(pane->slider(Adjustment::contrast)->doubleValue(), 1.0);
    EXPECT_FALSE(pane->restoreButton()->isEnabled());
    EXPECT_TRUE(vm->autoPlayOnSelection());
}

TEST_F(VideoSettingsPaneTest, TheAdjustmentsPanelMovesThePanesSlider)
{
    VideoAdjustmentsPanel panel(vm.get());
    panel.show();
    panel.slider(VideoAdjustmentsPanel::Adjustment::saturation)->setValue(1.5);
    EXPECT_EQ(vm->saturation(), 1.5);
    EXPECT_EQ(pane->slider(Adjustment::saturation)->value(), 15);
    EXPECT_EQ(pane->valueLabel(Adjustment::saturation)->text(), u"1.5"_s);
    // And the other way round.
    pane->slider(Adjustment::contrast)->setValue(5);
    EXPECT_DOUBLE_EQ(panel.value(VideoAdjustmentsPanel::Adjustment::contrast), 0.5);
}

}  // namespace
