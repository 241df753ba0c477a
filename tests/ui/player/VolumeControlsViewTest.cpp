#include "ui/player/VolumeControlsView.h"

#include "PlayerModelFixture.h"
#include "core/LocalizationManager.h"
#include "ui/player/DoubleSlider.h"

#include <QToolButton>

#include <gtest/gtest.h>

namespace {

class VolumeControlsViewTest : public PlayerModelTest {
protected:
    void SetUp() override
    {
        PlayerModelTest::SetUp();
        view = std::make_unique<VolumeControlsView>(vm.get());
        view->show();
    }
    void TearDown() override
    {
        view.reset();
        PlayerModelTest::TearDown();
    }
    std::unique_ptr<VolumeControlsView> view;
};

TEST_F(VolumeControlsViewTest, MuteButtonFlipsTheModelAndTheSliderLeavesMuteAlone)
{
    vm->setVolume(0);
    EXPECT_EQ(view->currentSymbol(), "speaker.slash.fill");
    view->muteButton()->click();
    EXPECT_TRUE(vm->isMuted());
    EXPECT_TRUE(QTest::qWaitFor([&] { return vm->player()->isMuted(); }, 3000));
    EXPECT_EQ(view->currentSymbol(), "speaker.slash.fill");

    DoubleSlider* slider = view->volumeSlider();
    ASSERT_EQ(slider->width(), 80);
    press(slider, 40);
    release(slider, 40);
    EXPECT_FLOAT_EQ(vm->volume(), 0.5f);
    EXPECT_TRUE(QTest::qWaitFor([&] { return vm->player()->volume() == 0.5f; }, 3000));
    EXPECT_TRUE(vm->isMuted());
    EXPECT_EQ(view->currentSymbol(), "speaker.slash.fill");

    view->muteButton()->click();
    EXPECT_FALSE(vm->isMuted());
    EXPECT_EQ(view->currentSymbol(), "speaker.wave.2.fill");
    vm->setVolume(0.9f);
    EXPECT_DOUBLE_EQ(slider->value(), double(0.9f));
    EXPECT_EQ(view->currentSymbol(), "speaker.wave.3.fill");
}

TEST_F(VolumeControlsViewTest, TooltipFollowsTheLanguage)
{
    const std::pair<AppLanguage, const char*> cases[] = {
        {AppLanguage::korean, "음소거 (M)"}, {AppLanguage::japanese, "ミュート (M)"}, {AppLanguage::english, "Mute (M)"}};
    for (const auto& [language, text] : cases) {
        LocalizationManager::shared().setCurrentLanguage(language);
        EXPECT_EQ(view->muteButton()->toolTip(), QString::fromUtf8(text));
    }
}

}  // namespace
