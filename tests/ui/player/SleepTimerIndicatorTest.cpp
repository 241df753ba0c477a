/*
 * Sets the model's remaining time directly and checks that the indicator appears, formats it and
 * hides again when there is none.
 */
#include "ui/player/SleepTimerIndicator.h"

#include "PlayerModelFixture.h"
#include "core/LocalizationManager.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace {

class SleepTimerIndicatorTest : public PlayerModelTest {};

TEST_F(SleepTimerIndicatorTest, ShowsTheRemainingTimeOnlyWhileATimerRuns)
{
    QWidget window;
    auto* indicator = new SleepTimerIndicator(vm.get(), &window);
    // isHidden() looks at the widget's own flag, so the window need not be shown.
    EXPECT_TRUE(indicator->isHidden());
    // Hours appear from 3600 s on: 3599 stays "59:59", 5400 becomes "1:30:00".
    const std::pair<double, const char*> cases[] = {{3599, "59:59"}, {5400, "1:30:00"}, {5399, "1:29:59"}};
    for (const auto& [seconds, text] : cases) {
        vm->setSleepTimerRemaining(seconds);
        EXPECT_FALSE(indicator->isHidden());
        EXPECT_EQ(indicator->timeLabel()->text(), QLatin1String(text));
    }
    vm->setSleepTimerRemaining(std::nullopt);
    EXPECT_TRUE(indicator->isHidden());

    LocalizationManager::shared().setCurrentLanguage(AppLanguage::korean);
    EXPECT_EQ(indicator->toolTip(), "슬립 타이머");
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::japanese);
    EXPECT_EQ(indicator->toolTip(), "スリープタイマー");
}

}  // namespace
