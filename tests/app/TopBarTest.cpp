// The top bar: mode buttons and their highlight, the language menu, the Settings button's slot.
#include "app/TopBar.h"

#include "core/LocalizationManager.h"
#include "playback/PlayerViewModel.h"
#include "support/TempPreferences.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

class TopBarTest : public TempPreferencesTest {
protected:
    void SetUp() override
    {
        TempPreferencesTest::SetUp();
        MediaPlayer::Config config;
        config.videoOutput = "null";
        config.audioOutput = "null";
        vm = std::make_unique<PlayerViewModel>(config);
        bar = std::make_unique<TopBar>(vm.get());
    }
    void TearDown() override
    {
        bar.reset();
        vm.reset();
        TempPreferencesTest::TearDown();
    }
    QList<QAction*> entries() const { return bar->languageMenu()->actions(); }

    std::unique_ptr<PlayerViewModel> vm;
    std::unique_ptr<TopBar> bar;
};

TEST_F(TopBarTest, ModeButtonsSwitchTheModeAndMarkTheCurrentOne)
{
    EXPECT_TRUE(bar->playerButton()->property("isCurrent").toBool());
    EXPECT_FALSE(bar->browserButton()->property("isCurrent").toBool());
    bar->browserButton()->click();
    EXPECT_TRUE(vm->isBrowserMode());
    EXPECT_TRUE(bar->browserButton()->property("isCurrent").toBool());
    EXPECT_FALSE(bar->playerButton()->property("isCurrent").toBool());
    bar->browserButton()->click();
    EXPECT_TRUE(vm->isBrowserMode());
    bar->playerButton()->click();
    EXPECT_FALSE(vm->isBrowserMode());
    EXPECT_TRUE(bar->playerButton()->property("isCurrent").toBool());
    // The model's own changes show too.
    vm->setIsBrowserMode(true);
    EXPECT_TRUE(bar->browserButton()->property("isCurrent").toBool());
}

TEST_F(TopBarTest, TheLanguageMenuSetsAndMarksTheLanguage)
{
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
    ASSERT_EQ(entries().size(), 3);
    const QStringList labels{QStringLiteral("\U0001F1FA\U0001F1F8 English"), QStringLiteral("\U0001F1F0\U0001F1F7 한국어"),
                             QStringLiteral("\U0001F1EF\U0001F1F5 日本語")};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(entries().at(i)->text(), labels.at(i));

    entries().at(1)->trigger();
    EXPECT_EQ(LocalizationManager::shared().currentLanguage(), AppLanguage::korean);
    EXPECT_EQ(reloaded().stringValue(QStringLiteral("app_language")), std::optional<QString>(QStringLiteral("ko")));
    EXPECT_EQ(bar->languageButton()->text(), QStringLiteral("\U0001F1F0\U0001F1F7"));
    EXPECT_EQ(bar->languageButton()->toolTip(), QStringLiteral("언어 선택"));
    EXPECT_EQ(bar->playerButton()->text(), QStringLiteral("플레이어"));
    EXPECT_EQ(bar->browserButton()->text(), QStringLiteral("브라우저"));
    // The entries keep their own names.
    EXPECT_EQ(entries().at(0)->text(), labels.at(0));

    // Choosing the current one again keeps its mark.
    entries().at(1)->trigger();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(entries().at(i)->isChecked(), i == 1) << i;

    entries().at(2)->trigger();
    EXPECT_EQ(bar->settingsButton()->text(), QStringLiteral("設定"));
    EXPECT_EQ(bar->browserButton()->text(), QStringLiteral("ブラウザ"));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(entries().at(i)->isChecked(), i == 2) << i;
}

TEST_F(TopBarTest, SettingsShowsOnlyWithAnAction)
{
    EXPECT_TRUE(bar->settingsButton()->isHidden());
    int opened = 0;
    bar->setOpenSettingsAction([&] { ++opened; });
    EXPECT_FALSE(bar->settingsButton()->isHidden());
    bar->settingsButton()->click();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(bar->settingsButton()->toolTip(), bar->settingsButton()->text());
}

}  // namespace
