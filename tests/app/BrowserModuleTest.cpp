// The browser's code as the application gets it: loaded with the first use of the browser, from
// the module the executable loads, and never mapped by a player that has not used it.
#include "browser/loader/BrowserModule.h"
#include "browser/loader/BrowserModuleLoader.h"

#include "AppProcess.h"
#include "AppTestSupport.h"
#include "app/ContentView.h"
#include "app/MainWindow.h"
#include "app/TopBar.h"
#include "browser/BrowserTab.h"
#include "browser/WebBrowserViewModel.h"
#include "platform/WebPage.h"
#include "playback/PlayerViewModel.h"
#include "support/HttpTestServer.h"
#include "support/MediaFixtures.h"
#include "ui/settings/BrowserSettingsPane.h"
#include "ui/settings/DomainRuleEditor.h"
#include "ui/settings/SettingsView.h"
#include "ui/settings/SettingsWindow.h"

#include <QFileInfo>
#include <QLabel>
#include <QProcess>

#include <unistd.h>
#include <QToolButton>
#include <QWebEnginePage>

#include <gtest/gtest.h>

namespace {

class BrowserModuleTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        app->setTosAccepted(true);
        window = app->newWindow();
        view = window->contentView();
        vm = app->playerViewModel();
    }

    MainWindow* window = nullptr;
    ContentView* view = nullptr;
    PlayerViewModel* vm = nullptr;
};

TEST_F(BrowserModuleTest, TheFirstUseOfTheBrowserButtonMakesAWorkingBrowserFromTheLoadedModule)
{
    HttpTestServer server;
    ASSERT_TRUE(server.listen());
    server.route("/page.html", HttpTestServer::Response::text(
                                   "<html><head><title>Clips</title></head><body>"
                                   "<video src=\"/media/clip.mp4\"></video></body></html>",
                                   "text/html"));
    server.route("/media/clip.mp4", HttpTestServer::Response::text("not really a clip", "video/mp4"));
    QObject::connect(app.get(), &MirvantaApp::browserCreated, [&] {
        app->loadedBrowser()->setUrlString(server.url(QStringLiteral("/page.html")).toString());
    });

    // Playing needs no browser: no model is made for it.
    vm->openMedia(QUrl::fromLocalFile(MediaFixtures::clip()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm->duration() > 0; }, 10000));
    EXPECT_EQ(app->loadedBrowser(), nullptr);
    EXPECT_EQ(view->browserView(), nullptr);
    EXPECT_FALSE(view->topBar()->browserBadge()->isVisibleTo(view->topBar()));
    MainWindow* other = app->newWindow();  // open before the browser exists

    // The top bar's Browser button: browser mode, and the address loaded into the empty tab.
    view->topBar()->browserButton()->click();
    EXPECT_TRUE(vm->isBrowserMode());
    EXPECT_TRUE(BrowserModuleLoader::isLoaded());
    EXPECT_TRUE(BrowserModuleLoader::errorString().isEmpty());
    WebBrowserViewModel* browser = app->loadedBrowser();
    ASSERT_NE(browser, nullptr);
    ASSERT_NE(view->browserView(), nullptr);
    EXPECT_TRUE(view->browserView()->isVisible());
    EXPECT_EQ(view->browserFailureLabel(), nullptr);

    // The window's page loads the address and the page's video is detected (the module's own
    // scripts run in it); the top bar's badge counts it.
    BrowserTab* tab = browser->activeTab();
    ASSERT_TRUE(tab);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->hasPage() && tab->page()->title() == QStringLiteral("Clips"); },
                                20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !browser->allDetectedMedia().isEmpty(); }, 20000));
    EXPECT_EQ(browser->allDetectedMedia().first().url, server.url(QStringLiteral("/media/clip.mp4")));
    // (The model reports new finds a moment later, several at once.)
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->topBar()->browserBadge()->text() == QStringLiteral("1"); }, 5000));
    EXPECT_TRUE(view->topBar()->browserBadge()->isVisibleTo(view->topBar()));
    // The other window's bar, and that of a window opened now, follow the same model.
    EXPECT_EQ(other->contentView()->topBar()->browserBadge()->text(), QStringLiteral("1"));
    MainWindow* second = app->newWindow();
    ASSERT_TRUE(second->contentView());
    EXPECT_EQ(second->contentView()->topBar()->browserBadge()->text(), QStringLiteral("1"));

    // Leaving and entering again keeps the one model; the settings pane is over it too.
    vm->setIsBrowserMode(false);
    vm->setIsBrowserMode(true);
    EXPECT_EQ(app->loadedBrowser(), browser);
    Preferences::shared().setString(QStringLiteral("settings_selected_category"), QStringLiteral("browser"));
    app->openSettings();
    ASSERT_TRUE(app->settingsWindow());
    auto* pane = qobject_cast<BrowserSettingsPane*>(app->settingsWindow()->view()->currentPane());
    ASSERT_NE(pane, nullptr);
    browser->blockDomain(QStringLiteral("ads.example.com"));
    EXPECT_EQ(pane->blockedEditor()->domains(), QStringList{QStringLiteral("ads.example.com")});
    const auto stored = Preferences::shared().arrayValue(QStringLiteral("browser_blocked_domains"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->size(), 1);
}

TEST_F(BrowserModuleTest, WithoutItsModuleBrowserModeSaysSoAndThePlayerGoesOn)
{
    // A content view whose browser cannot be had (the module missing or broken).
    ContentView content(vm, nullptr);
    content.setBrowser([] { return nullptr; }, {});
    content.show();
    vm->setIsBrowserMode(true);
    EXPECT_EQ(content.browserView(), nullptr);
    ASSERT_NE(content.browserFailureLabel(), nullptr);
    EXPECT_TRUE(content.browserFailureLabel()->text().startsWith(QStringLiteral("The web browser could not be started.")));
    vm->setIsBrowserMode(false);
    vm->openMedia(QUrl::fromLocalFile(MediaFixtures::clip()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return vm->duration() > 0; }, 10000));
}

TEST(BrowserModuleLoader, AMissingFileOrAnotherLibraryIsRefusedWithItsReason)
{
    QString error;
    EXPECT_EQ(BrowserModuleLoader::load(QStringLiteral("/nonexistent/libmirvanta_browser_module.so"), &error), nullptr);
    EXPECT_TRUE(error.contains(QStringLiteral("/nonexistent/libmirvanta_browser_module.so"))) << error.toStdString();

    // A real shared library that is no module of ours.
    error.clear();
    EXPECT_EQ(BrowserModuleLoader::load(QStringLiteral(MIRVANTA_BROWSER_MODULE_OTHER_LIBRARY), &error), nullptr);
    EXPECT_FALSE(error.isEmpty());

    // The module itself loads.
    EXPECT_NE(BrowserModuleLoader::load(QStringLiteral(MIRVANTA_BROWSER_MODULE), &error), nullptr) << error.toStdString();
    EXPECT_TRUE(error.isEmpty());
}

// The libraries a process has mapped now, one path a line.
QString mappedFiles(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(maps.readAll());
}

TEST(BrowserModuleLoading, ThePlayerPlaysWithoutMappingTheWebEngineOrTheBrowser)
{
    AppProcesses apps;
    const QString clip = apps.path(QStringLiteral("start-clip.mp4"));
    ASSERT_TRUE(QFile::copy(MediaFixtures::clip(), clip));
    QProcess* running = apps.start({clip});
    ASSERT_EQ(running->state(), QProcess::Running);
    // Up, with its window and the clip opened (it is in the recent files by then).
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return apps.stored().dataValue(QStringLiteral("recentFiles")).value_or(QByteArray()).contains("start-clip.mp4");
        },
        30000));
    const QString maps = mappedFiles(running->processId());
    ASSERT_TRUE(maps.contains(QStringLiteral("libQt6Widgets.so"))) << "the maps were not read";
    ASSERT_TRUE(maps.contains(QStringLiteral("libmpv.so")));
    EXPECT_FALSE(maps.contains(QStringLiteral("libQt6WebEngine"))) << maps.toStdString();
    EXPECT_FALSE(maps.contains(QStringLiteral("libQt6Quick"))) << maps.toStdString();
    EXPECT_FALSE(maps.contains(QStringLiteral("mirvanta_browser_module"))) << maps.toStdString();
    running->kill();
    waitForExit(running, 10000);
}

TEST(BrowserModuleLoading, TheExecutableGivesTheModuleEverySymbolItTakesFromIt)
{
    // The module beside the executable, loaded inside the real executable with every symbol
    // bound at once, as the application loads it when the browser is first used.
    const QString module = QFileInfo(QStringLiteral(MIRVANTA_EXECUTABLE)).absolutePath()
                           + QStringLiteral("/") + QFileInfo(QStringLiteral(MIRVANTA_BROWSER_MODULE)).fileName();
    ASSERT_TRUE(QFileInfo::exists(module)) << module.toStdString();
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(MIRVANTA_MODULE_PROBE));
    environment.insert(QStringLiteral("MIRVANTA_PROBE_MODULE"), module);
    // A sanitizer build wants its runtime first; the probe only loads a library.
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(MIRVANTA_EXECUTABLE), {});
    ASSERT_TRUE(process.waitForFinished(30000));
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_EQ(output.trimmed(), QStringLiteral("module-loaded"));
    EXPECT_EQ(process.exitCode(), 0);
}

// As root with the web engine's sandbox on, the engine would end the whole process when it
// starts: the real executable, without the variable that turns the sandbox off, refuses the
// browser with the reason, and the player goes on.
TEST(BrowserModuleLoading, AsRootWithTheSandboxOnTheBrowserIsRefusedAndThePlayerGoesOn)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root meets the web engine's refusal";
    AppProcesses apps;
    const QString clip = apps.path(QStringLiteral("root-clip.mp4"));
    ASSERT_TRUE(QFile::copy(MediaFixtures::clip(), clip));
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"));
    environment.remove(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"));
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(MIRVANTA_BROWSER_PRESS_PROBE));
    environment.insert(QStringLiteral("MIRVANTA_PRESS_BROWSER"), QStringLiteral("1"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), apps.runtimeFolder());
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(MIRVANTA_EXECUTABLE), {QStringLiteral("--preferences"), apps.preferencesPath(), clip});
    ASSERT_TRUE(process.waitForStarted(10000));
    QString output;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            output += QString::fromUtf8(process.readAllStandardOutput());
            return output.contains(QStringLiteral("probe-done")) || process.state() == QProcess::NotRunning;
        },
        40000))
        << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("probe-pressed"))) << output.toStdString();
    ASSERT_EQ(process.state(), QProcess::Running) << "the player ended, exit code " << process.exitCode() << ": "
                                                   << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("The web browser could not be started."))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("does not run as the root user"))) << output.toStdString();
    // The web engine was never mapped: the module was not loaded at all.
    const QString maps = mappedFiles(process.processId());
    EXPECT_FALSE(maps.contains(QStringLiteral("libQt6WebEngine"))) << maps.toStdString();
    process.kill();
    process.waitForFinished(10000);
}

}  // namespace
