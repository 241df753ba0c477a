// The menu bar's commands: each item calls its one action of the focused window and nothing
// without one, the Recent Files submenu, the shortcut table, the titles' language and the
// Help links.
#include "app/PlayerMenuCommands.h"

#include "AppTestSupport.h"
#include "app/ContentView.h"
#include "app/LinkOpener.h"
#include "app/MainWindow.h"
#include "app/TopBar.h"
#include "core/LocalizationManager.h"
#include "core/RecentFilesManager.h"
#include "playback/PlayerViewModel.h"

#include <QAction>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

namespace {

// Player actions whose every function records its own name.
PlayerActions recordingActions(QStringList* calls)
{
    // Each recorded name is spelled exactly like the menu's command name, which lets the first
    // test compare the calls with the name it triggered. clearRecentFiles is the one entry here
    // that is not in that test's list of commands.
    PlayerActions actions;
    // The lambdas keep the raw list pointer, so the list must outlive every copy of the returned
    // actions. The name pointer may be kept too, because each call passes a string literal.
    const auto record = [calls](const char* name) { return [calls, name] { calls->append(QString::fromLatin1(name)); }; };
    actions.openFile = record("openFile");
    actions.togglePlayPause = record("togglePlayPause");
    actions.skipForward = record("skipForward");
    actions.skipBackward = record("skipBackward");
    actions.skipForward3 = record("skipForward3");
    actions.skipBackward3 = record("skipBackward3");
    actions.skipForward30 = record("skipForward30");
    actions.skipBackward30 = record("skipBackward30");
    actions.volumeUp = record("volumeUp");
    actions.volumeDown = record("volumeDown");
    actions.toggleMute = record("toggleMute");
    actions.toggleFullScreen = record("toggleFullScreen");
    actions.playNext = record("playNext");
    actions.playPrevious = record("playPrevious");
    actions.togglePlaylist = record("togglePlaylist");
    actions.toggleLibrary = record("toggleLibrary");
    actions.toggleCurrentFavorite = record("toggleCurrentFavorite");
    actions.clearRecentFiles = record("clearRecentFiles");
    actions.setABRepeatPoint = record("setABRepeatPoint");
    actions.addBookmark = record("addBookmark");
    actions.captureScreenshot = record("captureScreenshot");
    actions.openURL = record("openURL");
    actions.toggleBrowser = record("toggleBrowser");
    actions.showDownloads = record("showDownloads");
    actions.toggleTranscription = record("toggleTranscription");
    return actions;
}

class PlayerMenuCommandsTest : public AppTest {
protected:
    // Opens a window and returns it once it is active, since key presses and the focused-window
    // lookup depend on that. The wait is checked with EXPECT because gtest's ASSERT macros cannot
    // be used in a function that returns a value.
    MainWindow* activeMainWindow()
    {
        MainWindow* window = app->newWindow();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        return window;
    }
};

TEST_F(PlayerMenuCommandsTest, EveryItemCallsItsOneActionAtTheMomentItIsChosen)
{
    QStringList calls;
    // An empty optional stands for "no window focused". The menu's getter captures it by
    // reference, so assigning it later changes what the next trigger finds without rebuilding the
    // menu.
    std::optional<PlayerActions> focused;
    QMenuBar bar;
    // With the last argument empty there are no newWindow, closeWindow or quit entries, so the
    // command list below holds player commands alone.
    PlayerMenuCommands commands(&bar, [&] { return focused; }, {});

    const QStringList expected{
        "openFile", "openURL", "togglePlayPause", "skipForward", "skipBackward", "skipForward3", "skipBackward3",
        "skipForward30", "skipBackward30", "playNext", "playPrevious", "volumeUp", "volumeDown", "toggleMute",
        "setABRepeatPoint", "addBookmark", "captureScreenshot", "toggleFullScreen", "toggleBrowser", "showDownloads",
        "toggleLibrary", "togglePlaylist", "toggleTranscription", "toggleCurrentFavorite"};
    // List equality also compares positions, so this fixes the order of the commands as well as
    // their names.
    EXPECT_EQ(commands.commandNames(), expected);

    // Nothing focused: no call, and no item is disabled.
    for (const QString& name : expected) {
        QAction* action = commands.action(name);
        // ASSERT ends the test here on a missing action, before the lines below would dereference
        // null.
        ASSERT_NE(action, nullptr) << name.toStdString();
        EXPECT_TRUE(action->isEnabled());
        action->trigger();
    }
    EXPECT_TRUE(calls.isEmpty());

    // Focused after the menu was built: each item calls exactly its own function.
    focused = recordingActions(&calls);
    for (const QString& name : expected) {
        // Without this the list would grow from item to item: the second pass would compare
        // {"openFile", "openURL"} with {"openURL"} and fail.
        calls.clear();
        commands.action(name)->trigger();
        // Comparing the whole list catches a wrong function, a missing call and a double call
        // alike.
        EXPECT_EQ(calls, QStringList{name});
    }

    // An optional function left out: its item does nothing.
    focused->toggleCurrentFavorite = nullptr;
    // The loop ended on toggleCurrentFavorite and left that name in the list, so the emptiness
    // check needs a fresh start.
    calls.clear();
    commands.action(QStringLiteral("toggleCurrentFavorite"))->trigger();
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(PlayerMenuCommandsTest, ShortcutsFollowTheKeyTable)
{
    QMenuBar bar;
    // The second of the four window functions is left empty. That is why openSettings has no
    // action at the end of this test, while newWindow, closeWindow and quit are found.
    PlayerMenuCommands commands(&bar, [] { return std::nullopt; }, {[] {}, {}, [] {}, [] {}});
    const struct {
        const char* name;
        // An empty sequence is a real expectation: the item must exist but carry no shortcut, as
        // with skipForward and volumeUp.
        QKeySequence keys;
    } table[] = {
        {"newWindow", QKeySequence(Qt::CTRL | Qt::Key_N)},
        {"openFile", QKeySequence(Qt::CTRL | Qt::Key_O)},
        {"openURL", QKeySequence(Qt::CTRL | Qt::Key_U)},
        {"togglePlayPause", QKeySequence(Qt::Key_Space)},
        {"skipForward", QKeySequence()},
        {"skipBackward30", QKeySequence()},
        {"playNext", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Right)},
        {"playPrevious", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Left)},
        {"volumeUp", QKeySequence()},
        {"toggleMute", QKeySequence(Qt::Key_M)},
        {"setABRepeatPoint", QKeySequence(Qt::Key_R)},
        {"addBookmark", QKeySequence(Qt::Key_B)},
        {"captureScreenshot", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
        {"toggleFullScreen", QKeySequence(Qt::CTRL | Qt::Key_F)},
        {"toggleBrowser", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W)},
        {"showDownloads", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D)},
        {"toggleLibrary", QKeySequence(Qt::CTRL | Qt::Key_B)},
        {"togglePlaylist", QKeySequence(Qt::CTRL | Qt::Key_L)},
        {"toggleTranscription", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T)},
        {"toggleCurrentFavorite", QKeySequence(Qt::CTRL | Qt::Key_D)},
        {"closeWindow", QKeySequence(Qt::CTRL | Qt::Key_W)},
        {"quit", QKeySequence(Qt::CTRL | Qt::Key_Q)},
    };
    for (const auto& row : table) {
        QAction* action = commands.action(QString::fromLatin1(row.name));
        ASSERT_NE(action, nullptr) << row.name;
        EXPECT_EQ(action->shortcut(), row.keys) << row.name;
    }
    // No settings window yet: its item is left out.
    EXPECT_EQ(commands.action(QStringLiteral("openSettings")), nullptr);
}

TEST_F(PlayerMenuCommandsTest, KeysReachTheFocusedWindowButNotPastATextField)
{
    // Must come before the key presses. Until the terms are accepted the window publishes no
    // player actions, and the keys would do nothing.
    app->setTosAccepted(true);
    MainWindow* window = activeMainWindow();
    PlayerViewModel* vm = app->playerViewModel();

    QTest::keyClick(window, Qt::Key_M);
    EXPECT_TRUE(vm->isMuted());
    QTest::keyClick(window, Qt::Key_L, Qt::ControlModifier);
    EXPECT_TRUE(vm->isPlaylistVisible());
    QTest::keyClick(window, Qt::Key_U, Qt::ControlModifier);
    EXPECT_TRUE(vm->isURLInputPresented());
    vm->setIsURLInputPresented(false);

    // A text field of the window keeps its typing.
    auto* field = new QLineEdit(window->contentView()->topBar());
    // A child added to a parent that is already visible stays hidden until it is shown, and a
    // hidden widget cannot hold the focus.
    field->show();
    field->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }));
    // Each character typed is also a bare-key shortcut from the table: M mutes, R sets a repeat
    // point, B adds a bookmark and Space toggles playback.
    QTest::keyClicks(field, QStringLiteral("mrb "));
    EXPECT_EQ(field->text(), QStringLiteral("mrb "));
    // Still true from the M press above. If the typed "m" had reached the menu as well, it would
    // have toggled mute back off.
    EXPECT_TRUE(vm->isMuted());
    EXPECT_TRUE(vm->abRepeatA() == std::nullopt);
}

TEST_F(PlayerMenuCommandsTest, AWindowShowingTheGateGivesTheMenuNothingToCall)
{
    MainWindow* window = activeMainWindow();
    EXPECT_FALSE(MainWindow::focusedPlayerActions().has_value());
    QTest::keyClick(window, Qt::Key_M);
    QTest::keyClick(window, Qt::Key_U, Qt::ControlModifier);
    // Triggers the action directly, so the check does not depend on how the key press is
    // delivered.
    window->commands()->action(QStringLiteral("toggleLibrary"))->trigger();
    EXPECT_FALSE(app->playerViewModel()->isMuted());
    EXPECT_FALSE(app->playerViewModel()->isURLInputPresented());
    // The library is visible to begin with, so an action that got through would have turned this
    // false.
    EXPECT_TRUE(app->playerViewModel()->isLibraryVisible());

    // Accepted: the same window now publishes its actions.
    app->setTosAccepted(true);
    // Has to stop the test on failure, because the next line dereferences the optional.
    ASSERT_TRUE(MainWindow::focusedPlayerActions().has_value());
    EXPECT_EQ(MainWindow::focusedPlayerActions()->recentFilesManager, app->playerViewModel()->recentFilesManager());
}

TEST_F(PlayerMenuCommandsTest, RecentFilesFollowTheFocusedWindowsList)
{
    app->setTosAccepted(true);
    MainWindow* window = activeMainWindow();
    PlayerMenuCommands* commands = window->commands();
    PlayerViewModel* vm = app->playerViewModel();
    commands->refreshRecentFiles();
    EXPECT_FALSE(commands->isRecentFilesPresent());

    QStringList names;
    // Entry 7 contains an "&", which Qt menus read as the mark of an Alt shortcut unless it is
    // doubled.
    for (int i = 0; i < 10; ++i)
        names.append(i == 7 ? QStringLiteral("Rock & Roll") : QStringLiteral("Clip %1").arg(i));
    for (const QString& name : names)
        vm->openMedia(QUrl::fromLocalFile(clipNamed(name + QStringLiteral(".mp4"))));
    // Reopening one already listed does not move it.
    vm->openMedia(QUrl::fromLocalFile(tempPath(QStringLiteral("Clip 3.mp4"))));
    QCoreApplication::processEvents();

    ASSERT_TRUE(commands->isRecentFilesPresent());
    const QList<QAction*> entries = commands->recentFilesMenu()->actions();
    // Ten files, a separator and the clear item. Reopening Clip 3 must not have added an eleventh
    // file.
    ASSERT_EQ(entries.size(), 12);
    for (int i = 0; i < 10; ++i) {
        // As drawn: the stored title, with no Alt shortcut made from an "&" in it.
        EXPECT_EQ(entries.at(i)->iconText(), names.at(i));
        // An unescaped "Rock & Roll" would give a mnemonic on the space after the "&"; the text
        // must be stored as "Rock && Roll" to be drawn with one.
        EXPECT_TRUE(QKeySequence::mnemonic(entries.at(i)->text()).isEmpty()) << names.at(i).toStdString();
    }
    EXPECT_TRUE(entries.at(10)->isSeparator());
    EXPECT_EQ(entries.at(11)->text(), QStringLiteral("Clear Recent Files"));

    // An entry plays that item.
    entries.at(5)->trigger();
    // Clip 3 was the last file opened, so seeing Clip 5 proves that the entry did the switching.
    EXPECT_EQ(vm->currentFileName(), QStringLiteral("Clip 5"));

    // The actions are fetched again rather than taken from the earlier list, whose pointers would
    // dangle if the submenu had been rebuilt since.
    commands->recentFilesMenu()->actions().last()->trigger();
    QCoreApplication::processEvents();
    EXPECT_TRUE(vm->recentFilesManager()->recentItems().isEmpty());
    // A second manager does not share the first one's memory, so this checks that the stored list
    // was cleared too.
    EXPECT_TRUE(RecentFilesManager(QStringLiteral("recentFiles")).recentItems().isEmpty());
    EXPECT_FALSE(commands->isRecentFilesPresent());

    // With no main window focused the submenu is absent even with a list.
    vm->openMedia(QUrl::fromLocalFile(tempPath(QStringLiteral("Clip 1.mp4"))));
    QCoreApplication::processEvents();
    EXPECT_TRUE(commands->isRecentFilesPresent());
    // A plain widget takes the activation away from the main window, while the list still holds
    // Clip 1.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    commands->refreshRecentFiles();
    EXPECT_FALSE(commands->isRecentFilesPresent());
}

TEST_F(PlayerMenuCommandsTest, TitlesSwitchWithTheLanguage)
{
    QMenuBar bar;
    PlayerMenuCommands commands(&bar, [] { return std::nullopt; }, {[] {}, {}, [] {}, [] {}});
    const struct {
        AppLanguage language;
        const char* playback;
        const char* open;
        const char* mute;
        const char* website;
    } cases[] = {
        {AppLanguage::english, "Playback", "Open…", "Mute", "Mirvanta Website"},
        {AppLanguage::korean, "재생", "열기…", "음소거", "Mirvanta 웹사이트"},
        {AppLanguage::japanese, "再生", "開く…", "ミュート", "Mirvanta ウェブサイト"},
    };
    for (const auto& c : cases) {
        // One menu object lives through all the cases, so its titles have to change in place. The
        // order matters: the check after the loop relies on Japanese being set last.
        LocalizationManager::shared().setCurrentLanguage(c.language);
        EXPECT_EQ(commands.playbackMenu()->title(), QString::fromUtf8(c.playback));
        EXPECT_EQ(commands.action(QStringLiteral("openFile"))->text(), QString::fromUtf8(c.open));
        EXPECT_EQ(commands.action(QStringLiteral("toggleMute"))->text(), QString::fromUtf8(c.mute));
        EXPECT_EQ(commands.action(QStringLiteral("help.website"))->text(), QString::fromUtf8(c.website));
    }
    EXPECT_EQ(commands.action(QStringLiteral("openURL"))->text(), QStringLiteral("URLを開く…"));
}

TEST_F(PlayerMenuCommandsTest, HelpLinksOpenTheirAddressesWithoutAWindow)
{
    QList<QUrl> opened;
    // The opener is static and refers to a local list, so it must be reset before this test
    // returns. No ASSERT stands between the two calls, since an early return would leave a
    // dangling reference behind.
    LinkOpener::setTestOpener([&](const QUrl& url) { opened.append(url); });
    QMenuBar bar;
    PlayerMenuCommands commands(&bar, [] { return std::nullopt; }, {});
    for (const char* name : {"help.help", "help.faq", "help.bugReport", "help.featureRequest", "help.privacy", "help.website"})
        commands.action(QString::fromLatin1(name))->trigger();
    LinkOpener::setTestOpener({});

    // Guards the indexing below, which would run past the end if a link had not opened.
    ASSERT_EQ(opened.size(), 6);
    // Same order as the names triggered above; help.faq, for example, is second and leads to /qa.
    const QStringList paths{"/help", "/qa", "/bug-report", "/feature-request", "/privacy", ""};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(opened.at(i).scheme(), QStringLiteral("https"));
        // Comparing with the first link requires one common host without spelling it out here.
        EXPECT_EQ(opened.at(i).host(), opened.first().host());
        EXPECT_EQ(opened.at(i).path(), paths.at(i));
    }
}

}  // namespace
