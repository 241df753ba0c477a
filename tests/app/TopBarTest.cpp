// The top bar: mode buttons and their highlight, the Browser button's badge and load, the
// language menu, the Settings button's slot.
#include "app/TopBar.h"

#include "browser/WebBrowserViewModel.h"
#include "browser/loader/BrowserModuleLoader.h"
#include "core/LocalizationManager.h"
#include "platform/WebPage.h"
#include "playback/PlayerViewModel.h"
#include "support/TempPreferences.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Builds a top bar on a real player model and checks both directions: clicks on the bar change the
// model or the shared language, and changes made elsewhere show on the bar. The bar gets the model
// as a plain pointer, so the model is built before it and destroyed after it. The derived fixture
// adds a browser model under the same rule, for the badge and for loading the address field.
// Preferences are set up before any of these objects and torn down after them.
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
    // Read anew from the menu at each call, so the checks see the actions it holds at that moment.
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
    // A second click on the current mode must leave it as it is; a button that toggled would go
    // back to the player here.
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
    // The expected order is also the order of the indexes used below: 0 English, 1 Korean, 2
    // Japanese.
    const QStringList labels{QStringLiteral("\U0001F1FA\U0001F1F8 English"), QStringLiteral("\U0001F1F0\U0001F1F7 한국어"),
                             QStringLiteral("\U0001F1EF\U0001F1F5 日本語")};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(entries().at(i)->text(), labels.at(i));

    entries().at(1)->trigger();
    EXPECT_EQ(LocalizationManager::shared().currentLanguage(), AppLanguage::korean);
    EXPECT_EQ(reloaded().stringValue(QStringLiteral("app_language")), std::optional<QString>(QStringLiteral("ko")));
    // The button carries the flag alone, while the menu entry has the flag and the name.
    EXPECT_EQ(bar->languageButton()->text(), QStringLiteral("\U0001F1F0\U0001F1F7"));
    EXPECT_EQ(bar->languageButton()->toolTip(), QStringLiteral("언어 선택"));
    EXPECT_EQ(bar->playerButton()->text(), QStringLiteral("플레이어"));
    EXPECT_EQ(bar->browserButton()->text(), QStringLiteral("브라우저"));
    // The entries keep their own names.
    EXPECT_EQ(entries().at(0)->text(), labels.at(0));

    // Choosing the current one again keeps its mark.
    entries().at(1)->trigger();
    // A checkable action by itself flips on each trigger, so the second choice could have cleared
    // the mark. Exactly entry 1 has to be checked.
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
    // The bar is never shown in this test, so isVisible() would be false for any button;
    // isHidden() tells whether the button itself was hidden.
    EXPECT_TRUE(bar->settingsButton()->isHidden());
    int opened = 0;
    // The action keeps a reference to the local counter, so it may only run while this test is
    // still in its body.
    bar->setOpenSettingsAction([&] { ++opened; });
    EXPECT_FALSE(bar->settingsButton()->isHidden());
    bar->settingsButton()->click();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(bar->settingsButton()->toolTip(), bar->settingsButton()->text());
}

// Adds a browser model to the bar and shows the bar, since the badge and its room in the button
// depend on layout.
class TopBarWithBrowserTest : public TopBarTest {
protected:
    // Runs once before the first test of this suite, so the data folder is set before any browser
    // model exists. The folder is static and therefore stays until the process ends, across all
    // tests that use it.
    static void SetUpTestSuite()
    {
        static QTemporaryDir data;
        qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    }
    void SetUp() override
    {
        TopBarTest::SetUp();
        // The bar reaches the model through the browser module, as in the application.
        BrowserModuleLoader::setModulePath(QStringLiteral(MIRVANTA_BROWSER_MODULE));
        // Created after the module path is set, and handed to the bar as a plain pointer that this
        // fixture keeps alive.
        browser = std::make_unique<WebBrowserViewModel>();
        bar->setBrowser(browser.get());
        bar->resize(700, bar->sizeHint().height());
        bar->show();
    }
    void TearDown() override
    {
        // The bar goes first because it still points to the browser model. The base class resets
        // it again, which does nothing on an empty pointer.
        bar.reset();
        browser.reset();
        TopBarTest::TearDown();
    }
    // Each find gets a new id, so finds differ even before their addresses are compared.
    static DetectedMediaItem found(const QString& url)
    {
        return DetectedMediaItem{QUuid::createUuid(), std::nullopt, QUrl(url), QString(),
                                 DetectedMediaItem::DetectionSource::videoTag, QDateTime::currentDateTimeUtc(), std::nullopt};
    }
    // Asks whether the badge would show if the bar did, so the answer doesn't depend on the state
    // of the window around it.
    bool badgeShown() const { return bar->browserBadge()->isVisibleTo(bar.get()); }

    // Without the explicit order in TearDown this would be destroyed before the base class's bar,
    // which points to it.
    std::unique_ptr<WebBrowserViewModel> browser;
};

TEST_F(TopBarWithBrowserTest, TheBrowserButtonsBadgeCountsTheVisibleMediaLiveInEitherMode)
{
    ASSERT_FALSE(vm->isBrowserMode());  // the player is shown
    EXPECT_FALSE(badgeShown());
    // Measured while the badge is hidden; both the growth and the return to this width are
    // compared with it.
    const int plainWidth = bar->browserButton()->sizeHint().width();

    QList<DetectedMediaItem> items;
    for (int i = 0; i < 12; ++i)
        items.append(found(QStringLiteral("https://a.test/live%1.m3u8").arg(i)));
    browser->setAllDetectedMedia(items);
    ASSERT_TRUE(badgeShown());
    EXPECT_EQ(bar->browserBadge()->text(), QStringLiteral("12"));
    // Inside the button, which grows by the badge so its text keeps its room.
    QApplication::processEvents();
    EXPECT_GE(bar->browserButton()->sizeHint().width(), plainWidth + bar->browserBadge()->sizeHint().width());
    EXPECT_EQ(bar->browserBadge()->parentWidget(), bar->browserButton());

    // The count is that of the visible list: filters and domain rules count.
    const struct {
        const char* change;
        std::function<void()> apply;
        // The steps build on each other and can't be reordered: 12 streams and 2 mp4 make 14, the
        // webm find leaves 14 until its extension is on and makes 15, blocking b.test takes its 3
        // away for 12, the mode changes nothing, and blocking a.test leaves 0.
        int count;
    } steps[] = {
        {"two mp4 finds (on by default)", [&] {
             items.append({found(QStringLiteral("https://b.test/a.mp4")), found(QStringLiteral("https://b.test/b.mp4"))});
             browser->setAllDetectedMedia(items);
         }, 14},
        {"a webm find (off)", [&] {
             items.append(found(QStringLiteral("https://b.test/c.webm")));
             browser->setAllDetectedMedia(items);
         }, 14},
        {"webm on", [&] { browser->setEnabledOptionalExtensions({QStringLiteral("mp4"), QStringLiteral("webm")}); }, 15},
        {"b.test blocked", [&] { browser->blockDomain(QStringLiteral("b.test")); }, 12},
        {"browser mode", [&] { vm->setIsBrowserMode(true); }, 12},
        {"a.test blocked", [&] { browser->blockDomain(QStringLiteral("a.test")); }, 0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.change);
        step.apply();
        // A count of zero hides the badge instead of showing "0", so its text is compared only for
        // the other steps.
        EXPECT_EQ(badgeShown(), step.count > 0);
        if (step.count > 0) {
            EXPECT_EQ(bar->browserBadge()->text(), QString::number(step.count));
        }
    }
    EXPECT_EQ(bar->browserButton()->sizeHint().width(), plainWidth) << "no room kept for a hidden badge";
}

TEST_F(TopBarWithBrowserTest, TheBrowserButtonLoadsTheAddressFieldOnlyIntoATabWithoutAPage)
{
    BrowserTab* tab = browser->activeTab();
    ASSERT_NE(tab, nullptr);
    // Even about:blank counts as a page; once the tab has a current address, the button must leave
    // it alone.
    tab->page()->load(QUrl(QStringLiteral("about:blank")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->currentURL().has_value(); }, 10000));
    browser->setUrlString(QStringLiteral("http://127.0.0.1:9/elsewhere"));
    bar->browserButton()->click();
    EXPECT_TRUE(vm->isBrowserMode());
    // A load that must not happen can't be waited for, so a fixed pause gives a wrong one time to
    // show in the page's address.
    QTest::qWait(500);
    EXPECT_EQ(tab->page()->url(), QUrl(QStringLiteral("about:blank")));

    // A new empty tab: the button loads the field's text into it.
    vm->setIsBrowserMode(false);
    BrowserTab* empty = browser->addTab();
    // An address on the local machine keeps the test off the network. Only the page's address is
    // compared, so nothing has to answer there.
    browser->setUrlString(QStringLiteral("http://127.0.0.1:9/"));
    bar->browserButton()->click();
    EXPECT_TRUE(vm->isBrowserMode());
    EXPECT_TRUE(QTest::qWaitFor([&] { return empty->page()->url() == QUrl(QStringLiteral("http://127.0.0.1:9/")); }, 10000));
    // The load went into the new tab alone; the first one still has its page.
    EXPECT_EQ(tab->page()->url(), QUrl(QStringLiteral("about:blank")));
}

}  // namespace
