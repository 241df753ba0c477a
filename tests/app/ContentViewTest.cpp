// The window content on the real model: what each player action does, the importer and the
// Open URL sheet driven by the model's flags (shown once for all windows), full screen by
// either road, and the layout's flags.
#include "app/ContentView.h"

#include "AppTestSupport.h"
#include "app/MainWindow.h"
#include "app/TopBar.h"
#include "jobs/SubtitleTranslationViewModel.h"
#include "jobs/TranscriptionViewModel.h"
#include "ui/jobs/SubtitleTranslationProgressSheet.h"
#include "ui/jobs/TranscriptionProgressSheet.h"
#include "ui/jobs/TranscriptionSidebarPresenter.h"
#include "ui/jobs/TranscriptionSidebarView.h"
#include "core/PlaylistManager.h"
#include "ui/downloads/DownloadManagerView.h"
#include "downloads/DownloadManagerViewModel.h"
#include "ui/player/DownloadButtonView.h"
#include "browser/WebBrowserViewModel.h"
#include "platform/WebPage.h"
#include "ui/browser/BrowserContainerView.h"
#include "ui/browser/BrowserMediaSidebar.h"
#include "ui/browser/DeepScanSheet.h"
#include "support/HttpTestServer.h"
#include "support/PageScript.h"
#include "playback/QuickViewPlayerState.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QWebEngineView>
#include "platform/FileChooser.h"
#include "playback/PlayerViewModel.h"
#include "ui/library/LibrarySidebarModel.h"
#include "ui/library/LibrarySidebarView.h"
#include "ui/library/PlaylistSidebarView.h"
#include "ui/library/SegmentedControl.h"
#include "ui/player/ControlBarView.h"
#include "ui/player/DoubleSlider.h"
#include "ui/player/PlayerContainerView.h"
#include "ui/player/PlayerInteractionView.h"
#include "ui/player/SeekBarView.h"
#include "ui/player/VolumeControlsView.h"

#include <QToolButton>

#include <QDir>
#include <QStackedWidget>
#include <QAbstractSlider>
#include <QComboBox>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QLayout>
#include <QLabel>
#include "core/AppLanguage.h"
#include "core/LocalizationManager.h"

#include <gtest/gtest.h>

namespace {

using Kind = PlayerViewModel::MediaLoadingState::Kind;

// Fixture that gives a test a running application with one active window, that window's content
// view, the player model and the actions built from that view. Tests fire an action or raise a
// model flag, then read the result back from the model, the engine or the widgets. The player
// model belongs to the application, not to a window, so a flag changed through one window is seen
// by the others; several tests open a second window to check exactly that.
class ContentViewTest : public AppTest {
protected:
    // The base set-up must run first, because `app` is used straight after it. The wait for
    // activation matters to tests about focus and about sheets that open in the active window. A
    // failed assertion here makes GoogleTest skip the test body, so no test runs with the pointers
    // below still null.
    void SetUp() override
    {
        AppTest::SetUp();
        app->setTosAccepted(true);
        window = app->newWindow();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        view = window->contentView();
        vm = app->playerViewModel();
        actions = view->makePlayerActions();
    }
    // The responder is static and outlives the test, while the lambdas installed by tests capture
    // locals by reference. It is cleared before the base tears the application down, so nothing
    // can call into a finished test's stack frame.
    void TearDown() override
    {
        FileChooser::setTestResponder({});
        AppTest::TearDown();
    }
    // Returns false after ten seconds instead of failing by itself, so callers wrap it in
    // ASSERT_TRUE. A known duration is required as well as the ready state, since the tests
    // compare against it when a skip is clamped.
    bool openLongClip()
    {
        vm->openMedia(QUrl::fromLocalFile(longClip()));
        return QTest::qWaitFor([&] { return vm->mediaLoadingState().kind == Kind::ready && vm->duration() > 0; }, 10000);
    }
    // Reads the engine's own clock and not the model's `currentTime()`, because the model's value
    // can be set apart from the engine with `setCurrentTime()`. A seek takes effect some time
    // after the call, so this polls for up to five seconds and accepts a difference under 0.05 s.
    bool engineAt(double seconds)
    {
        return QTest::qWaitFor([&] { return std::abs(vm->player()->currentTime() - seconds) < 0.05; }, 5000);
    }

    // The test that deletes this window sets the pointer to null itself; nothing here tracks the
    // window's lifetime.
    MainWindow* window = nullptr;
    ContentView* view = nullptr;
    PlayerViewModel* vm = nullptr;
    // Built from the first window's view, and still that view's actions when a test has made
    // another window active.
    PlayerActions actions;
};

TEST_F(ContentViewTest, VolumeStepsStayWithinZeroAndOne)
{
    // The step is 0.1, and the rows take it across both limits: 0.95 up would be 1.05 and is held
    // at 1, 0.05 down would be -0.05 and is held at 0. Starting exactly on a limit must leave the
    // volume there.
    const struct {
        float start;
        bool up;
        float result;
    } cases[] = {
        {0.95f, true, 1.0f}, {1.0f, true, 1.0f}, {0.5f, true, 0.6f}, {0.05f, false, 0.0f}, {0.0f, false, 0.0f},
    };
    for (const auto& c : cases) {
        vm->setVolume(c.start);
        (c.up ? actions.volumeUp : actions.volumeDown)();
        // Compared as floats within a few units in the last place, since adding 0.1f to 0.5f need
        // not give the very bits of 0.6f.
        EXPECT_FLOAT_EQ(vm->volume(), c.result) << c.start << (c.up ? " up" : " down");
    }
}

TEST_F(ContentViewTest, SkipsStartFromTheEnginesPositionAndAreClamped)
{
    ASSERT_TRUE(openLongClip());
    // The position checks allow only 0.05 s, so the clip has to stand still while they run; a clip
    // that plays once opened is paused by this toggle.
    vm->togglePlayPause();
    vm->seek(4);
    ASSERT_TRUE(engineAt(4));
    actions.skipBackward();  // 4 - 10 → 0
    EXPECT_TRUE(engineAt(0));

    vm->seek(1);
    ASSERT_TRUE(engineAt(1));
    // Puts the model's time at 5 while the engine stays at 1. The skip of 3 must therefore end at
    // 4; reaching 8 would mean it had started from the displayed time.
    vm->setCurrentTime(5);  // what the seek bar last showed
    actions.skipForward3();
    EXPECT_TRUE(engineAt(4));

    actions.skipForward30();  // lands at the end
    // From 4 the skip would reach 34, past the end of the clip. The clamp stores the duration
    // itself, so the two values can be compared exactly.
    EXPECT_DOUBLE_EQ(vm->currentTime(), vm->duration());
}

TEST_F(ContentViewTest, ClicksOnTheBarsLeaveTheKeyboardWithTheVideo)
{
    ASSERT_TRUE(openLongClip());
    QWidget* video = view->playerView()->interactionView();
    // Focus reaches the video some time after the clip is ready, so it is waited for. Without this
    // start the checks in the loop below could not tell kept focus from focus that never arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == video; }, 2000))
        << "a loaded item takes the keys";
    ControlBarView* bar = view->controlBar();
    // The play, mute and library buttons appear twice on purpose: the second click undoes the
    // first, so playback, sound and the library panel end as they began.
    QWidget* controls[] = {bar->skipForwardButton(), bar->playPauseButton(), bar->playPauseButton(),
                           bar->seekBar(), bar->volumeControls()->volumeSlider(), bar->volumeControls()->muteButton(),
                           bar->volumeControls()->muteButton(), bar->libraryButton(), bar->libraryButton()};
    for (QWidget* control : controls) {
        QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, QPoint(control->width() / 2, control->height() / 2));
        // Lets queued focus and layout changes take place before focus is read. The library button
        // changes the layout around the video, which is another moment when focus could move.
        QApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), video) << control->metaObject()->className();
    }
    // The arrow keys still seek.
    if (vm->isPlaying())
        vm->togglePlayPause();
    // Starting at 4 makes the key's effect visible: the backward skip of 10 is clamped, so the
    // engine has to arrive at 0.
    vm->seek(4);
    ASSERT_TRUE(engineAt(4));
    // As the desktop delivers a key: to the window, which hands it to its focus widget.
    QTest::keyClick(window->windowHandle(), Qt::Key_Left);
    EXPECT_TRUE(engineAt(0));
}

TEST_F(ContentViewTest, MuteAndTheSidebarAndModeFlagsFlip)
{
    actions.toggleMute();
    EXPECT_TRUE(vm->isMuted());
    // The model's flag flips within the call, but the engine follows later, so only the engine's
    // side is polled.
    EXPECT_TRUE(QTest::qWaitFor([&] { return vm->player()->isMuted(); }));
    actions.toggleMute();
    EXPECT_FALSE(vm->isMuted());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !vm->player()->isMuted(); }));

    // Pairs each action with the getter of the flag it should flip, as member pointers, so that
    // one loop can test them all.
    const struct {
        PlayerActions::Action PlayerActions::*action;
        bool (PlayerViewModel::*flag)() const;
    } flips[] = {
        {&PlayerActions::toggleLibrary, &PlayerViewModel::isLibraryVisible},
        {&PlayerActions::togglePlaylist, &PlayerViewModel::isPlaylistVisible},
        {&PlayerActions::toggleTranscription, &PlayerViewModel::isTranscriptionVisible},
        {&PlayerActions::toggleBrowser, &PlayerViewModel::isBrowserMode},
    };
    // Each action runs twice and is compared with the value found beforehand, because the flags do
    // not start alike: the library is shown at first and the playlist is not. The second run also
    // puts the flag back for the next entry.
    for (const auto& f : flips) {
        const bool before = (vm->*f.flag)();
        (actions.*f.action)();
        EXPECT_EQ((vm->*f.flag)(), !before);
        (actions.*f.action)();
        EXPECT_EQ((vm->*f.flag)(), before);
    }

    // The browser slot is a page of a stacked widget, so its parent is that stack. The static
    // casts below depend on this; putting another widget between the two would make them invalid.
    auto* modes = view->browserSlot()->parentWidget();
    actions.toggleBrowser();
    EXPECT_EQ(static_cast<QStackedWidget*>(modes)->currentWidget(), view->browserSlot());
    actions.toggleBrowser();
    EXPECT_NE(static_cast<QStackedWidget*>(modes)->currentWidget(), view->browserSlot());
}

TEST_F(ContentViewTest, TheFavouriteFollowsTheQueuesCurrentItemOnly)
{
    // Counts the favourites afresh at each call. The checks compare with the count at the start,
    // so they do not require the list to be empty.
    const auto favourites = [&] { return vm->playlistManager()->favoritesPlaylist().items.size(); };
    const auto before = favourites();
    actions.toggleCurrentFavorite();  // empty queue
    EXPECT_EQ(favourites(), before);

    Playlist queue;
    queue.items = {MediaItem::fromFileURL(QUrl::fromLocalFile(clipNamed(QStringLiteral("fav.mp4"))))};
    // A queue that holds an item but has no current index still has no current item, so the toggle
    // must add nothing, just as with an empty queue.
    vm->setPlaylist(queue);  // no current index
    actions.toggleCurrentFavorite();
    EXPECT_EQ(favourites(), before);

    // With index 0 set, the same item becomes the current one: the first toggle adds it and the
    // second removes it, so the count goes up by one and back.
    queue.currentIndex = 0;
    vm->setPlaylist(queue);
    actions.toggleCurrentFavorite();
    EXPECT_EQ(favourites(), before + 1);
    actions.toggleCurrentFavorite();
    EXPECT_EQ(favourites(), before);
}

TEST_F(ContentViewTest, TheImporterQueuesTheChosenFilesOnceForAllWindows)
{
    // The second window is there to be counted against: both windows see the same importer flag,
    // and a panel opened by each would make `panels` 2.
    MainWindow* second = app->newWindow();
    ASSERT_NE(second->contentView(), nullptr);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));

    const QList<QUrl> files{QUrl::fromLocalFile(clipNamed(QStringLiteral("one.mp4"))),
                            QUrl::fromLocalFile(clipNamed(QStringLiteral("two.mp4"))),
                            QUrl::fromLocalFile(clipNamed(QStringLiteral("three.mp4")))};
    int panels = 0;
    FileChooser::Request asked;
    // Answers the request in place of a real file panel. It keeps the request for the checks on
    // its options and returns the three files as the player's choice.
    FileChooser::setTestResponder([&](const FileChooser::Request& request) {
        ++panels;
        asked = request;
        return files;
    });
    actions.openFile();
    // The flag is still up when the action returns, which shows that the chooser is answered later
    // from the event loop and not inside the call.
    EXPECT_TRUE(vm->isImporterPresented());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !vm->isImporterPresented(); }));
    // Gives a panel from the other window the chance to turn up before the panels are counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(panels, 1);
    EXPECT_TRUE(asked.allowsMultiple);
    // Must be a fatal check, since the loop below indexes the queue up to 2.
    ASSERT_EQ(vm->playlist().items.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(vm->playlist().items.at(i).url, files.at(i));
    // The first of the chosen files becomes the current one, and its name is given without the
    // suffix.
    EXPECT_EQ(vm->currentFileName(), QStringLiteral("one"));

    // A cancelled panel leaves the queue as it was.
    FileChooser::setTestResponder([&](const FileChooser::Request&) {
        ++panels;
        return QList<QUrl>{};
    });
    actions.openFile();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !vm->isImporterPresented(); }));
    // The counter runs on from the first import: one panel then and one now make two.
    EXPECT_EQ(panels, 2);
    EXPECT_EQ(vm->playlist().items.size(), 3);
}

TEST_F(ContentViewTest, AFailedImportIsWrittenOutAndLeavesTheQueue)
{
    // This file exists, and it is chosen together with a missing one. The queue must still end up
    // empty, so a single bad file turns down the whole choice.
    const QUrl playable = QUrl::fromLocalFile(clipNamed(QStringLiteral("kept.mp4")));
    // The folder carries a video suffix, so its name alone does not give it away and the refusal
    // has to come from what it is.
    const QString folder = tempPath(QStringLiteral("a-folder.mp4"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const struct {
        const char* name;
        QList<QUrl> chosen;
        QString description;
    } cases[] = {
        {"a file gone since it was chosen",
         {playable, QUrl::fromLocalFile(tempPath(QStringLiteral("gone.mp4")))},
         QStringLiteral("The file “gone.mp4” couldn’t be opened because there is no such file.")},
        {"a folder", {QUrl::fromLocalFile(folder)}, QStringLiteral("The file “a-folder.mp4” couldn’t be opened.")},
        {"not a local file",
         {QUrl(QStringLiteral("https://127.0.0.1/film.mp4"))},
         QStringLiteral("The file “https://127.0.0.1/film.mp4” couldn’t be opened.")},
    };
    // The queue is never reset between the cases, so each check for an empty queue also covers the
    // cases before it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FileChooser::setTestResponder([&](const FileChooser::Request&) { return c.chosen; });
        testing::internal::CaptureStdout();
        actions.openFile();
        // The result is kept and asserted only after the capture has ended. A fatal assertion at
        // this point would leave the test with standard output still captured.
        const bool closed = QTest::qWaitFor([&] { return !vm->isImporterPresented(); });
        QCoreApplication::processEvents();
        const std::string output = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(closed);
        // Compares the whole captured text, so the message has to be printed exactly once, and any
        // other line written to standard output during the import fails the case.
        EXPECT_EQ(output, "File import failed: " + c.description.toStdString() + "\n");
        EXPECT_TRUE(vm->playlist().items.isEmpty());
        EXPECT_FALSE(vm->hasCurrentItem());
    }
}

TEST_F(ContentViewTest, TheSubtitleImporterAddsOneEnabledTrack)
{
    vm->openMedia(QUrl::fromLocalFile(clipNamed(QStringLiteral("film.mp4"))));
    // Named unlike the video: the opening's own search for subtitles beside it, which may still
    // be under way, must not find this file as well.
    const QString srt = tempPath(QStringLiteral("imported.en.srt"));
    QFile file(srt);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("1\n00:00:00,000 --> 00:00:02,000\nHello\n");
    // Closing writes out the buffered text; the importer reads the file by its path and must find
    // the complete cue.
    file.close();

    FileChooser::Request asked;
    FileChooser::setTestResponder([&](const FileChooser::Request& request) {
        asked = request;
        return QList<QUrl>{QUrl::fromLocalFile(srt)};
    });
    // The flag is raised on the model directly, which is all the window needs to present the
    // chooser.
    vm->setIsSubtitleImporterPresented(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !vm->isSubtitleImporterPresented(); }));
    EXPECT_FALSE(asked.allowsMultiple);
    // The list is compared with its order, so swapping the two suffixes in the importer would fail
    // here.
    EXPECT_EQ(asked.allowedSuffixes, (QStringList{QStringLiteral("srt"), QStringLiteral("vtt")}));
    // One track exactly: a second would mean the search beside the film had picked up the same
    // file. It is fatal because `first()` needs a list that is not empty.
    ASSERT_EQ(vm->subtitleTracks().size(), 1);
    EXPECT_TRUE(vm->subtitleTracks().first().isEnabled);
    EXPECT_EQ(vm->subtitleTracks().first().cues.size(), 1);

    // Cancelled: nothing changes.
    FileChooser::setTestResponder([](const FileChooser::Request&) { return QList<QUrl>{}; });
    vm->setIsSubtitleImporterPresented(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !vm->isSubtitleImporterPresented(); }));
    // The track imported above is still there, so an empty choice neither adds a track nor clears
    // the list.
    EXPECT_EQ(vm->subtitleTracks().size(), 1);
}

TEST_F(ContentViewTest, TheURLSheetOpensInTheActiveWindowOnlyAndGoesWithItsFlag)
{
    MainWindow* second = app->newWindow();
    second->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(second));

    actions.openURL();  // the first window's action; the sheet goes to the active window
    ASSERT_TRUE(vm->isURLInputPresented());
    ASSERT_NE(second->contentView()->urlSheet(), nullptr);
    EXPECT_EQ(view->urlSheet(), nullptr);
    EXPECT_EQ(second->contentView()->urlSheet()->parentWidget(), second);
    EXPECT_TRUE(second->contentView()->urlSheet()->isVisible());
    EXPECT_EQ(second->contentView()->urlSheet()->windowModality(), Qt::WindowModal);

    // Lowering the flag takes the sheet away within the call, with no wait. Code that keeps a
    // pointer from `urlSheet()` must not use it after this.
    vm->setIsURLInputPresented(false);
    EXPECT_EQ(second->contentView()->urlSheet(), nullptr);

    // The window goes while its sheet is open: the next request shows a sheet again.
    actions.openURL();
    ASSERT_NE(second->contentView()->urlSheet(), nullptr);
    second->close();
    // Carries out pending deferred deletions now, so that a window which deletes itself on closing
    // is really gone before the flag is read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The flag has to fall with the window that held the sheet. If it stayed up with no sheet on
    // show, the next request would not be a change of the flag.
    EXPECT_FALSE(vm->isURLInputPresented());
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    actions.openURL();
    EXPECT_NE(view->urlSheet(), nullptr);
}

// Each window has its own pair of job models; a model's sheet is up in its window while the
// model's flag is true, and dismissing the sheet lowers the flag.
TEST_F(ContentViewTest, EachWindowPresentsItsOwnJobSheetsWhileTheirFlagsAreSet)
{
    // A second window makes it possible to check both that the models differ and that a flag
    // raised in one window shows nothing in the other.
    MainWindow* second = app->newWindow();
    ContentView* other = second->contentView();
    ASSERT_NE(view->transcriptionModel(), nullptr);
    ASSERT_NE(view->translationModel(), nullptr);
    EXPECT_NE(view->transcriptionModel(), other->transcriptionModel());
    EXPECT_NE(view->translationModel(), other->translationModel());
    EXPECT_EQ(view->transcriptionSheet(), nullptr);
    EXPECT_EQ(view->translationSheet(), nullptr);

    // Raising the flag creates the sheet at once, as a window-modal child of its own window, so
    // the checks below need no wait.
    view->transcriptionModel()->setIsProgressSheetVisible(true);
    ASSERT_NE(view->transcriptionSheet(), nullptr);
    EXPECT_TRUE(view->transcriptionSheet()->isVisible());
    EXPECT_EQ(view->transcriptionSheet()->parentWidget(), window);
    EXPECT_EQ(view->transcriptionSheet()->windowModality(), Qt::WindowModal);
    EXPECT_EQ(other->transcriptionSheet(), nullptr);
    EXPECT_EQ(view->translationSheet(), nullptr);

    // Covers the way back from sheet to model: Escape dismisses the sheet, which must lower the
    // flag, and the view then drops its pointer.
    QTest::keyClick(view->transcriptionSheet(), Qt::Key_Escape);
    EXPECT_FALSE(view->transcriptionModel()->isProgressSheetVisible());
    EXPECT_EQ(view->transcriptionSheet(), nullptr);

    // The same rule with the roles swapped: the second window's other model, with the first window
    // expected to stay as it is. This time the flag is lowered from the model's side.
    other->translationModel()->setProgressSheetVisible(true);
    ASSERT_NE(other->translationSheet(), nullptr);
    EXPECT_TRUE(other->translationSheet()->isVisible());
    EXPECT_EQ(view->translationSheet(), nullptr);
    other->translationModel()->setProgressSheetVisible(false);
    EXPECT_EQ(other->translationSheet(), nullptr);
    second->close();
}

TEST_F(ContentViewTest, TheFullScreenCommandSavesThePanelsAndMovesTheWindow)
{
    // Opens the playlist as well, so that the panels restored at the end differ from the starting
    // state, in which only the library is shown. Otherwise saved flags and defaults would look the
    // same.
    vm->setIsPlaylistVisible(true);
    actions.toggleFullScreen();
    EXPECT_TRUE(vm->isFullScreen());
    EXPECT_TRUE(window->isFullScreen());
    // The command lowers the panel flags themselves, whereas full screen entered by the window
    // alone leaves them set and only hides the panels.
    EXPECT_FALSE(vm->isLibraryVisible());
    EXPECT_FALSE(vm->isPlaylistVisible());
    EXPECT_FALSE(view->topBar()->isVisible());
    EXPECT_FALSE(view->controlBar()->isVisible());

    actions.toggleFullScreen();
    EXPECT_FALSE(vm->isFullScreen());
    EXPECT_FALSE(window->isFullScreen());
    EXPECT_TRUE(vm->isLibraryVisible());
    EXPECT_TRUE(vm->isPlaylistVisible());
    EXPECT_TRUE(view->topBar()->isVisible());
    EXPECT_TRUE(view->controlBar()->isVisible());
}

TEST_F(ContentViewTest, TheWindowsOwnFullScreenRestoresThePanelsOfTheLastCommand)
{
    // The saved flags start as library shown, the others hidden.
    vm->setIsPlaylistVisible(true);
    // This bypasses the command, so nothing is saved on the way in.
    window->showFullScreen();
    EXPECT_TRUE(vm->isFullScreen());
    EXPECT_TRUE(vm->isPlaylistVisible());  // left as it was; the layout hides it
    EXPECT_FALSE(view->topBar()->isVisible());
    // On the way out the saved flags are applied whichever road led in. No command has saved any
    // yet, so the starting values come back: the library stays, and the playlist opened above is
    // closed.
    window->showNormal();
    EXPECT_FALSE(vm->isFullScreen());
    EXPECT_TRUE(vm->isLibraryVisible());
    EXPECT_FALSE(vm->isPlaylistVisible());
}

TEST_F(ContentViewTest, AnotherWindowGoingFullScreenLeavesThePanelsAlone)
{
    vm->setIsPlaylistVisible(true);
    // An unrelated top-level widget of the same application. Its change of window state must not
    // be taken for the main window's, or the panels would be reset when it returns to normal.
    QWidget other;
    other.showFullScreen();
    other.showNormal();
    EXPECT_FALSE(vm->isFullScreen());
    EXPECT_TRUE(vm->isPlaylistVisible());
    EXPECT_TRUE(view->topBar()->isVisible());
}

TEST_F(ContentViewTest, TheLibrarySidebarFollowsItsFlagAndHidesInFullScreen)
{
    ASSERT_TRUE(vm->isLibraryVisible());
    LibrarySidebarView* shown = view->librarySidebar();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_LT(shown->geometry().right(), view->playerColumn()->geometry().left()) << "left of the player column";
    // Moves the sidebar off its default tab, so that a new sidebar can be told from one that was
    // merely hidden.
    shown->model()->setSelectedTab(LibrarySidebarModel::SidebarTab::folder);

    // Lowering the flag removes the sidebar, so `shown` must not be used from here on; the test
    // asks the view for the current one each time.
    actions.toggleLibrary();
    EXPECT_EQ(view->librarySidebar(), nullptr);
    actions.toggleLibrary();
    ASSERT_NE(view->librarySidebar(), nullptr);
    EXPECT_TRUE(view->librarySidebar()->isVisible());
    EXPECT_EQ(view->librarySidebar()->model()->selectedTab(), LibrarySidebarModel::SidebarTab::recent)
        << "made afresh, with its own state at the defaults";

    // The window's own full screen leaves the flag set; the layout hides the sidebar.
    window->showFullScreen();
    ASSERT_TRUE(vm->isFullScreen());
    EXPECT_TRUE(vm->isLibraryVisible());
    EXPECT_EQ(view->librarySidebar(), nullptr);
    window->showNormal();
    ASSERT_NE(view->librarySidebar(), nullptr);

    // Repeats the round trip through the command, which lowers and restores the flag itself; the
    // sidebar must go and come back by this road too.
    actions.toggleFullScreen();
    EXPECT_EQ(view->librarySidebar(), nullptr);
    actions.toggleFullScreen();
    EXPECT_NE(view->librarySidebar(), nullptr);
}

TEST_F(ContentViewTest, TheSubtitleSidebarIsTheRightMostWhileItsFlagIsSetAndNotInFullScreen)
{
    EXPECT_EQ(view->transcriptionSidebar(), nullptr);
    // The playlist is opened too because the claim is about order: the subtitle sidebar has to lie
    // to the right of it, not just of the player.
    actions.togglePlaylist();
    actions.toggleTranscription();
    TranscriptionSidebarView* shown = view->transcriptionSidebar();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisible());
    // New panels get their final geometry in a later layout pass, so positions are polled. The
    // null test covers the time before the playlist sidebar exists.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return view->playlistSidebar() && shown->geometry().left() > view->playlistSidebar()->geometry().right(); },
        2000))
        << "right of the playlist sidebar";
    // A wide window leaves room for every panel, so the sidebar can take its ideal width; in a
    // narrower one it may have to give way.
    window->resize(1500, 800);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown->width() == TranscriptionSidebarView::idealSidebarWidth; }, 2000))
        << shown->width();
    // Over this window's own job models.
    EXPECT_EQ(shown->presenter()->transcriptionModel(), view->transcriptionModel());
    EXPECT_EQ(shown->presenter()->translationModel(), view->translationModel());

    // Full screen removes the sidebar and the return makes another, so `shown` is not used again
    // after this.
    actions.toggleFullScreen();
    ASSERT_TRUE(vm->isFullScreen());
    EXPECT_EQ(view->transcriptionSidebar(), nullptr);
    actions.toggleFullScreen();
    ASSERT_FALSE(vm->isFullScreen());
    ASSERT_NE(view->transcriptionSidebar(), nullptr) << "restored with the panels";
    // Its close button lowers the flag; the window removes it.
    view->transcriptionSidebar()->findChild<QAbstractButton*>(QStringLiteral("closeButton"))->click();
    EXPECT_FALSE(vm->isTranscriptionVisible());
    EXPECT_EQ(view->transcriptionSidebar(), nullptr);
}

TEST_F(ContentViewTest, ThePlaylistSidebarSitsRightOfThePlayerWhileItsFlagIsSet)
{
    ASSERT_FALSE(vm->isPlaylistVisible());
    EXPECT_EQ(view->playlistSidebar(), nullptr);
    actions.togglePlaylist();
    PlaylistSidebarView* shown = view->playlistSidebar();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown->geometry().left() > view->playerColumn()->geometry().right(); }, 2000))
        << "right of the player column";
    // Leaves the overview by selecting a playlist, which gives the sidebar a state that a newly
    // made one must not have.
    shown->model()->setSelectedPlaylistID(SavedPlaylist::nowPlayingID());

    window->showFullScreen();
    ASSERT_TRUE(vm->isFullScreen());
    EXPECT_EQ(view->playlistSidebar(), nullptr);
    EXPECT_EQ(view->librarySidebar(), nullptr);
    actions.toggleFullScreen();  // leaves through the command: the panels saved at start come back
    ASSERT_FALSE(vm->isFullScreen());
    // The playlist was opened without the command, so the saved flags still have it closed and it
    // does not return by itself. The next toggle therefore opens it.
    EXPECT_EQ(view->playlistSidebar(), nullptr);
    actions.togglePlaylist();
    ASSERT_NE(view->playlistSidebar(), nullptr);
    EXPECT_FALSE(view->playlistSidebar()->model()->selectedPlaylistID()) << "back at the overview";
    actions.togglePlaylist();
    EXPECT_EQ(view->playlistSidebar(), nullptr);
}

}  // namespace

namespace {

TEST_F(ContentViewTest, TheDownloadGroupShowsForWebMediaOnlyWithTheApplicationsButton)
{
    ASSERT_NE(view->downloadButton(), nullptr);
    EXPECT_EQ(view->downloadManager(), app->downloadManager());
    EXPECT_FALSE(view->controlBar()->isDownloadGroupShown());
    // The address is set on the model without opening any media, so the result depends on the
    // address alone: a local file keeps the group hidden and an http address shows it.
    vm->setCurrentMediaURL(QUrl::fromLocalFile(longClip()));
    EXPECT_FALSE(view->controlBar()->isDownloadGroupShown());
    vm->setCurrentMediaURL(QUrl(QStringLiteral("http://127.0.0.1:9/live/index.m3u8")));
    EXPECT_TRUE(view->controlBar()->isDownloadGroupShown());
    EXPECT_TRUE(view->downloadButton()->isVisible());
}

TEST_F(ContentViewTest, TheDownloadsCommandOpensTheSheetInEveryWindowAndClosingOneClosesAll)
{
    MainWindow* second = app->newWindow();
    DownloadManagerViewModel* downloads = app->downloadManager();
    EXPECT_EQ(view->downloadSheet(), nullptr);
    // One flag in the shared download model drives a sheet in each window, so the action of the
    // first window must also open one in the second.
    actions.showDownloads();
    EXPECT_TRUE(downloads->isWindowVisible());
    ASSERT_NE(view->downloadSheet(), nullptr);
    ASSERT_NE(second->contentView()->downloadSheet(), nullptr);
    EXPECT_TRUE(view->downloadSheet()->isVisible());
    EXPECT_EQ(view->downloadSheet()->parentWidget(), window);

    second->contentView()->downloadSheet()->reject();  // Close or Escape
    EXPECT_FALSE(downloads->isWindowVisible());
    // The first window's sheet was not the one dismissed; it goes because the shared flag fell,
    // and it is given time to do so.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->downloadSheet() == nullptr; }, 2000));
    EXPECT_EQ(second->contentView()->downloadSheet(), nullptr);

    // A window that goes while the sheet is open leaves it open in the others.
    downloads->setWindowVisible(true);
    // Deleting the window destroys its sheet without anyone dismissing it. That must not lower the
    // shared flag, which would close the sheet in the window that remains.
    delete second;
    EXPECT_TRUE(downloads->isWindowVisible());
    EXPECT_NE(view->downloadSheet(), nullptr);
}

}  // namespace

namespace {

TEST_F(ContentViewTest, TheBrowserPageIsMadeWhenTheBrowserModeIsFirstEntered)
{
    // A shown window that plays needs no web page (the engine starts with the first one).
    BrowserTab* tab = app->browser()->activeTab();
    ASSERT_TRUE(tab);
    ASSERT_TRUE(openLongClip());
    EXPECT_FALSE(tab->hasPage());

    // The menu's command shows the browser and loads nothing, even into the empty tab.
    actions.toggleBrowser();
    ASSERT_NE(view->browserView(), nullptr);
    ASSERT_TRUE(tab->hasPage());
    // There is no signal for a load that does not happen, so the test waits half a second to let
    // an unwanted one show itself in the tab's or the page's address.
    QTest::qWait(500);
    EXPECT_FALSE(tab->currentURL());
    EXPECT_TRUE(tab->page()->url().isEmpty()) << qPrintable(tab->page()->url().toString());
    EXPECT_TRUE(qobject_cast<BrowserContainerView*>(view->browserView())->helpOverlay()->isVisible());

    // The top bar's Browser button loads the address field's text into that empty tab.
    actions.toggleBrowser();
    ASSERT_FALSE(vm->isBrowserMode());
    // The test types no address, so the one expected below is what the field already holds. This
    // is where the button and the menu's command differ: the command enters the mode without
    // loading.
    view->topBar()->browserButton()->click();
    EXPECT_TRUE(vm->isBrowserMode());
    EXPECT_TRUE(QTest::qWaitFor([&] { return tab->page()->url() == QUrl(QStringLiteral("http://127.0.0.1:9/")); }, 10000));
}

TEST_F(ContentViewTest, TheBrowserModeShowsTheBrowserWindowAndAHandOverLeavesIt)
{
    EXPECT_EQ(view->browserView(), nullptr);
    // A tab with an address already: entering the mode loads nothing (no test leaves 127.0.0.1).
    BrowserTab* tab = app->browser()->activeTab();
    tab->page()->load(QUrl(QStringLiteral("about:blank")));
    // Waits until the tab itself reports an address; before that it would still count as empty
    // when the mode is entered.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->currentURL().has_value(); }, 10000));
    vm->setIsBrowserMode(true);
    ASSERT_NE(view->browserView(), nullptr);
    EXPECT_TRUE(view->browserView()->isVisible());

    WebPlaybackContext context;
    // A made-up user agent marks this context, so that it can be recognised in the player and told
    // apart from the tab's own further down.
    context.userAgent = QStringLiteral("PageAgent/3");
    context.pageURL = QStringLiteral("http://127.0.0.1:9/page.html");
    view->playMediaFromBrowser(QUrl(QStringLiteral("http://127.0.0.1:9/live/index.m3u8")), context);
    // The hand-over finishes some time after the call, so the end of browser mode is awaited
    // before the address and the context are read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !vm->isBrowserMode(); }, 5000));
    EXPECT_EQ(vm->currentMediaURL(), QUrl(QStringLiteral("http://127.0.0.1:9/live/index.m3u8")));
    ASSERT_TRUE(vm->currentWebPlaybackContext());
    EXPECT_EQ(vm->currentWebPlaybackContext()->userAgent, QStringLiteral("PageAgent/3"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->browserView() == nullptr; }, 2000));  // its state goes with it

    // Without a context, the active tab's is asked for.
    vm->setIsBrowserMode(true);
    view->playMediaFromBrowser(QUrl(QStringLiteral("http://127.0.0.1:9/other.m3u8")), std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm->currentMediaURL() == QUrl(QStringLiteral("http://127.0.0.1:9/other.m3u8")); }, 5000));
    EXPECT_FALSE(vm->isBrowserMode());
    ASSERT_TRUE(vm->currentWebPlaybackContext());
    // A context must be present but must not be the one given earlier, which rules out a leftover
    // from the first hand-over.
    EXPECT_NE(vm->currentWebPlaybackContext()->userAgent, QStringLiteral("PageAgent/3"));

    int opened = 0;
    view->setOpenSettingsAction([&] { ++opened; });
    // The category is stored in the preferences and the settings action runs once, so the settings
    // can open on the browser's page.
    view->openBrowserSettings();
    EXPECT_EQ(prefs().stringValue(QStringLiteral("settings_selected_category")), QStringLiteral("browser"));
    EXPECT_EQ(opened, 1);
}

// Every road by which a page hands an address on, each with addresses that are not on the
// web: nothing reaches the main player, the preview or the download manager. A web address on
// the same roads does, so each road is open.
TEST_F(ContentViewTest, NoPageRoadHandsAnAddressThatIsNotOnTheWebToAPlayerOrTheDownloads)
{
    HttpTestServer server;
    ASSERT_TRUE(server.listen());
    const QList<QString> refused{QStringLiteral("file:///etc/hostname"), QStringLiteral("data:video/mp4;base64,AAAA"),
                                 QStringLiteral("javascript:alert(1)//x.mp4"), QStringLiteral("ftp://127.0.0.1/clip.mp4")};
    // One video element for each refused address and one for a web clip on the test server, five
    // in all. With `preload='none'` the page asks for none of them by itself.
    QByteArray videos;
    for (const QString& address : refused)
        videos += "<video preload='none' src='" + address.toUtf8() + "'></video>";
    videos += "<video preload='none' src='/web/clip.mp4'></video>";
    server.route("/page.html", HttpTestServer::Response::text("<!doctype html><title>Roads</title>" + videos, "text/html"));

    WebBrowserViewModel* browser = app->browser();
    DownloadManagerViewModel* downloads = app->downloadManager();
    vm->setIsBrowserMode(true);
    // This local hides the fixture's `window`, which is why the main window is written
    // `this->window` further down.
    auto* window = qobject_cast<BrowserContainerView*>(view->browserView());
    ASSERT_NE(window, nullptr);
    browser->navigate(server.url(QStringLiteral("/page.html")));
    BrowserTab* tab = browser->activeTab();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->title() == QStringLiteral("Roads") && !tab->isLoading(); }, 20000));
    const QUuid tabID = tab->id();
    // Looks the row up afresh on each call, since the sidebar may rebuild its rows. Null means
    // there is no such row, so callers assert before using the result.
    const auto row = [&](const QString& address) -> DetectedMediaRow* {
        for (DetectedMediaRow* candidate : window->sidebar()->rows()) {
            if (candidate->item().url == QUrl(address))
                return candidate;
        }
        return nullptr;
    };
    // Null can mean no sheet, no row with this address, or a row without a play button. The checks
    // below therefore also count the findings and require a button for the web address, so that
    // null stands for the last case.
    const auto deepScanPlay = [&](const QString& address) -> QPushButton* {
        auto* sheet = window->window()->findChild<DeepScanSheet*>();
        if (!sheet)
            return nullptr;
        for (QWidget* candidate : sheet->rows()) {
            const QList<QLabel*> labels = candidate->findChildren<QLabel*>();
            if (std::any_of(labels.begin(), labels.end(), [&](QLabel* l) { return l->text() == address; }))
                return candidate->findChild<QPushButton*>(QStringLiteral("play"));
        }
        return nullptr;
    };
    const auto before = vm->currentMediaURL();
    const QString web = server.url(QStringLiteral("/web/clip.mp4")).toString();
    // Rows as a page could have made them before detection refused such addresses.
    QList<DetectedMediaItem> items;
    for (const QString& address : refused + QList<QString>{web})
        items.append(DetectedMediaItem{QUuid::createUuid(), tabID, QUrl(address), QStringLiteral("video/mp4"),
                                       DetectedMediaItem::DetectionSource::videoTag, QDateTime::currentDateTimeUtc(), std::nullopt});
    // Places the items straight into the model, past detection, so the roads themselves are tested
    // even if a row with such an address should exist.
    browser->setAllDetectedMedia(items);
    enum class Road { rowPlay, quickView, contextMenu, download, handOver };
    for (const QString& address : refused) {
        // The four addresses each take all five roads, twenty passes in one browser window. The
        // state has to be unchanged after each pass, so a leak is reported under the road that
        // caused it.
        for (Road road : {Road::rowPlay, Road::quickView, Road::contextMenu, Road::download, Road::handOver}) {
            SCOPED_TRACE(address.toStdString() + " road " + std::to_string(int(road)));
            switch (road) {
            case Road::rowPlay:
                ASSERT_TRUE(row(address));
                QTest::mouseClick(row(address)->playButton(), Qt::LeftButton);
                break;
            case Road::quickView:
                ASSERT_TRUE(row(address));
                QTest::mouseClick(row(address)->quickViewButton(), Qt::LeftButton);
                break;
            case Road::contextMenu:
                window->playFromWebView(QUrl(address), tabID);
                break;
            case Road::download:
                window->downloadQuickViewMedia();
                break;
            case Road::handOver:
                view->playMediaFromBrowser(QUrl(address), std::nullopt);
                break;
            }
            // A refusal gives nothing to wait for, so a fixed pause leaves time for a late
            // hand-over to appear before the state is checked.
            QTest::qWait(100);
            EXPECT_TRUE(vm->isBrowserMode());
            EXPECT_EQ(vm->currentMediaURL(), before);
            EXPECT_EQ(window->quickViewState(), nullptr);
            EXPECT_TRUE(downloads->downloads().isEmpty());
        }
    }

    // Deep scan lists them all, and offers play for the web address only.
    browser->runDeepScan();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->window()->findChild<DeepScanSheet*>() && !browser->isDeepScanning(); }, 20000));
    // Four refused addresses and the web clip make five findings: deep scan reports everything,
    // and only the play button is held back.
    ASSERT_EQ(tab->deepScanResults().size(), refused.size() + 1);
    for (const QString& address : refused)
        EXPECT_EQ(deepScanPlay(address), nullptr) << address.toStdString();
    EXPECT_NE(deepScanPlay(web), nullptr);
    browser->setIsDeepScanVisible(false);
    // The sheet has to be gone before the row is clicked, and it goes some time after its flag
    // falls.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->window()->findChild<DeepScanSheet*>(); }, 5000));

    // A row's play is open to a web address.
    ASSERT_TRUE(row(web));
    // The counterpart to the refusals: the same button does hand a web address over, so the passes
    // above were not quiet merely because the button did nothing.
    QTest::mouseClick(row(web)->playButton(), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return vm->currentMediaURL() == QUrl(web); }, 10000));
    EXPECT_FALSE(vm->isBrowserMode());

    // A deep-scan finding's play hands the stream over too, and browser mode ends: every
    // window's sheet goes with its browser window, whichever window's sheet was used, and
    // closing whatever is left touches nothing that is gone.
    QPointer<MainWindow> second;
    for (const bool fromSecond : {false, true}) {
        SCOPED_TRACE(fromSecond ? "a second window hands over" : "this window hands over");
        if (fromSecond)
            second = app->newWindow();
        const QList<QPointer<MainWindow>> windows{QPointer<MainWindow>(this->window), second};
        const auto sheetsLeft = [&] {
            int count = 0;
            for (const QPointer<MainWindow>& main : windows) {
                if (main)
                    count += int(main->findChildren<DeepScanSheet*>().size());
            }
            return count;
        };
        // The hand-over before this ended browser mode, which removed the browser windows. The
        // mode is entered anew and the browser view fetched again in each pass.
        vm->setIsBrowserMode(true);
        MainWindow* handing = fromSecond ? second.data() : this->window;
        auto* handingBrowser = qobject_cast<BrowserContainerView*>(handing->contentView()->browserView());
        ASSERT_NE(handingBrowser, nullptr);
        browser->runDeepScan();
        ASSERT_TRUE(QTest::qWaitFor([&] { return handingBrowser->deepScanSheet() && !browser->isDeepScanning(); }, 20000));
        // The scan's flag is shared, so each open window has a sheet: one in the first pass and
        // two once the second window exists, whichever of them hands over.
        EXPECT_EQ(sheetsLeft(), fromSecond ? 2 : 1);
        QPushButton* play = nullptr;
        for (QWidget* candidate : handingBrowser->deepScanSheet()->rows()) {
            const QList<QLabel*> labels = candidate->findChildren<QLabel*>();
            if (std::any_of(labels.begin(), labels.end(), [&](QLabel* l) { return l->text() == web; }))
                play = candidate->findChild<QPushButton*>(QStringLiteral("play"));
        }
        ASSERT_NE(play, nullptr);
        QTest::mouseClick(play, Qt::LeftButton);
        // Waits for browser mode to end and not for the address, because the player already has
        // this address from the row's play above.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !vm->isBrowserMode(); }, 10000));
        EXPECT_EQ(vm->currentMediaURL(), QUrl(web));
        for (const QPointer<MainWindow>& main : windows) {
            if (!main)
                continue;
            // Dismisses what is still on screen, as a player might just then. Sheets already
            // hidden are left alone, as they are on their way out.
            for (DeepScanSheet* sheet : main->findChildren<DeepScanSheet*>()) {
                if (sheet->isVisible())
                    sheet->reject();
            }
        }
        // Counts sheets that still exist, hidden ones included, so it passes only when they have
        // been destroyed in both windows.
        EXPECT_TRUE(QTest::qWaitFor([&] { return sheetsLeft() == 0; }, 5000));
        EXPECT_FALSE(browser->isDeepScanVisible());
        EXPECT_TRUE(QTest::qWaitFor([&] { return handing->contentView()->browserView() == nullptr; }, 5000));
    }
}

// A page in element full screen when its browser window goes, by each road that takes it:
// the main window deleted, the application's terminate (Quit, SIGTERM) and leaving browser
// mode. Nothing crashes, no full-screen window stays behind, and the page lives on with its
// tab, out of full screen.
TEST_F(ContentViewTest, APageInElementFullScreenGoesWithItsBrowserWindowWhicheverWayItEnds)
{
    HttpTestServer server;
    ASSERT_TRUE(server.listen());
    // The page reports through its title: 'entered' or 'refused', depending on how the full-screen
    // request ends. The button covers the top left 200 by 100 pixels, which is where the click
    // below lands.
    server.route("/player.html", HttpTestServer::Response::text(
        "<!doctype html><html><head><title>Player</title></head><body style='margin:0'>"
        "<div id='player' style='width:300px;height:200px;background:#333'>"
        "<button style='position:absolute;left:0;top:0;width:200px;height:100px'"
        " onclick=\"document.getElementById('player').requestFullscreen().then(function () { document.title = 'entered'; },"
        " function () { document.title = 'refused'; })\">Full screen</button></div></body></html>", "text/html"));
    // Looks through all the application's top-level widgets by object name, so it also finds a
    // full-screen window whose browser window is gone, and still works after `app` has been
    // destroyed.
    const auto fullScreenWindows = [] {
        int count = 0;
        for (QWidget* top : QApplication::topLevelWidgets())
            count += top->objectName() == QStringLiteral("pageFullScreenWindow") ? 1 : 0;
        return count;
    };
    WebBrowserViewModel* browser = app->browser();
    ASSERT_NE(browser, nullptr);
    // Guarded pointers, because the endings destroy objects: the page is expected to outlive its
    // browser window, and the guard turns null if it did not.
    QPointer<BrowserTab> tab = browser->activeTab();
    QPointer<QWebEnginePage> page;
    // The application's terminate comes last: it ends the application.
    enum class Ending { leaveBrowserMode, deleteWindow, terminate };
    for (Ending ending : {Ending::leaveBrowserMode, Ending::deleteWindow, Ending::terminate}) {
        SCOPED_TRACE(int(ending));
        // The pass before has deleted the fixture's window, so the last ending needs a new one.
        QPointer<MainWindow> shown = ending == Ending::terminate ? app->newWindow() : window;
        vm->setIsBrowserMode(true);
        auto* browserWindow = qobject_cast<BrowserContainerView*>(shown->contentView()->browserView());
        ASSERT_NE(browserWindow, nullptr);
        browser->navigate(server.url(QStringLiteral("/player.html")));
        // The title goes back from 'entered' to 'Player' when the page is loaded again, so this
        // wait also tells a fresh load from the previous pass.
        ASSERT_TRUE(QTest::qWaitFor([&] { return tab->title() == QStringLiteral("Player") && !tab->isLoading(); }, 20000));
        page = tab->page();
        // The web view takes its input through its focus proxy, which exists only once the engine
        // has attached its own widget; the click has to go there and not to the view.
        ASSERT_TRUE(QTest::qWaitFor([&] { return browserWindow->webView()->focusProxy() != nullptr; }, 10000));
        QTest::qWait(300);  // the page has painted
        // A browser grants element full screen only in answer to a user's action, so a real mouse
        // click is sent instead of calling the function from a script.
        QTest::mouseClick(browserWindow->webView()->focusProxy(), Qt::LeftButton, {}, QPoint(60, 40));
        ASSERT_TRUE(QTest::qWaitFor([&] { return tab->title() == QStringLiteral("entered"); }, 10000)) << tab->title().toStdString();
        ASSERT_NE(browserWindow->fullScreenWindow(), nullptr);
        EXPECT_EQ(fullScreenWindows(), 1);

        switch (ending) {
        case Ending::leaveBrowserMode:
            vm->setIsBrowserMode(false);
            break;
        case Ending::deleteWindow:
            delete shown.data();
            // The member would otherwise keep pointing at the deleted window; `shown` is guarded
            // and turns null by itself.
            window = nullptr;
            break;
        case Ending::terminate:
            // As main() ends after the event loop: the windows are closed, then deleted with
            // the application.
            app->terminate();
            EXPECT_EQ(quitCount, 1);
            app.reset();
            break;
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return fullScreenWindows() == 0; }, 5000));
        // The application has been destroyed, and the model, the browser and the tab with it, so
        // nothing after this may run in the last pass.
        if (ending == Ending::terminate)
            break;
        // Either the window itself is gone or it has let go of its browser view, depending on the
        // ending.
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown.isNull() || shown->contentView()->browserView() == nullptr; }, 5000));
        // The page lives on with its tab, back in its frame.
        ASSERT_TRUE(page);
        EXPECT_TRUE(QTest::qWaitFor([&] { return evaluatePageScript(page, QStringLiteral("document.fullscreenElement === null")).toBool(); }, 10000));
        // A small sum shows that the page still runs scripts, and has not merely kept its object
        // alive.
        EXPECT_EQ(evaluatePageScript(page, QStringLiteral("6 * 7")).toInt(), 42);
        // Deleting a window does not itself lower the shared flag in this test, so it is lowered
        // here and the next pass starts by entering the mode again.
        vm->setIsBrowserMode(false);
    }
}

}  // namespace

namespace {

// What of `widget` does not fit at its present size: narrower than its minimum size hint, or a
// one-line label whose text is cut without an ellipsis, or a wrapped label too low for its lines.
QStringList clippedParts(QWidget* root)
{
    QStringList out;
    // Builds a readable path for a finding from class names, with object names after a '#', going
    // upwards and stopping before the window. A label named title in a QFrame reads
    // 'QFrame/QLabel#title/'.
    const auto name = [](QWidget* w) {
        QString path;
        for (QWidget* at = w; at && !at->isWindow(); at = at->parentWidget())
            path.prepend(QString::fromLatin1(at->metaObject()->className()) + (at->objectName().isEmpty() ? QString() : QLatin1Char('#') + at->objectName()) + QLatin1Char('/'));
        return path;
    };
    for (QWidget* w : root->findChildren<QWidget*>()) {
        // Visibility is judged relative to `root`, so hidden panels are skipped without requiring
        // the window itself to be on screen.
        if (!w->isVisibleTo(root) || w->width() <= 0)
            continue;
        const QSize hint = w->minimumSizeHint();
        // Only buttons, sliders and pickers are held to their minimum size hint; labels are
        // measured by their text further down.
        const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QAbstractSlider*>(w) || qobject_cast<QComboBox*>(w);
        if (control && hint.isValid() && w->width() < hint.width())
            out.append(QStringLiteral("%1 %2 < %3").arg(name(w)).arg(w->width()).arg(hint.width()));
        // Every entry of a picker, not only the chosen one, in the room its style leaves a
        // text at its present width (the edit field, less the pixel the label keeps each side).
        if (auto* box = qobject_cast<QComboBox*>(w)) {
            // The option is filled in by hand because a combo box offers its own initialiser only
            // to subclasses. It needs the fields that affect the style's layout, or the text
            // field's rectangle would not match the real one.
            QStyleOptionComboBox option;
            option.initFrom(box);
            option.editable = box->isEditable();
            option.frame = box->hasFrame();
            option.subControls = QStyle::SC_All;
            const int room = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box).width() - 2;
            for (int i = 0; i < box->count(); ++i) {
                // An entry with an icon also needs the icon's width and a gap of 4. With 60 px of
                // text and a 16 px icon that is 80 px, which just fits a room of 80, since only
                // more than the room is reported.
                const int needed = box->fontMetrics().horizontalAdvance(box->itemText(i)) +
                                   (box->itemIcon(i).isNull() ? 0 : box->iconSize().width() + 4);
                if (needed > room)
                    out.append(QStringLiteral("%1 entry \"%2\" needs %3 px, has %4").arg(name(w), box->itemText(i)).arg(needed).arg(room));
            }
        }
        if (auto* tabs = qobject_cast<SegmentedControl*>(w)) {
            for (int i = 0; i < tabs->titles().size(); ++i) {
                // A segment that shows something other than its title has had the text shortened
                // to fit, so comparing the two strings finds the cut without any measuring.
                if (tabs->segment(i)->text() != tabs->titles()[i])
                    out.append(QStringLiteral("%1 segment \"%2\" reads \"%3\"").arg(name(w), tabs->titles()[i], tabs->segment(i)->text()));
            }
        }
        auto* label = qobject_cast<QLabel*>(w);
        // Rich text is left out because font metrics would count the markup as visible characters.
        if (!label || label->text().isEmpty() || label->textFormat() == Qt::RichText || Qt::mightBeRichText(label->text()))
            continue;
        const QRect room = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
        if (label->wordWrap()) {
            // A wrapped label can always be made narrower by adding lines, so its height decides:
            // the height its text needs at the present width against the height it has.
            if (label->heightForWidth(label->width()) > label->height())
                out.append(QStringLiteral("%1 \"%2\" needs %3 px high, has %4").arg(name(w), label->text()).arg(label->heightForWidth(label->width())).arg(label->height()));
            continue;
        }
        const QFontMetrics metrics(label->font());
        int widest = 0;
        // Explicit line breaks are measured line by line, and the widest one has to fit.
        for (const QString& line : label->text().split(QLatin1Char('\n')))
            widest = std::max(widest, metrics.horizontalAdvance(line));
        // U+2026 is the ellipsis character. A label that contains it counts as shortened on
        // purpose and is not reported, however wide it is.
        if (widest > room.width() && !label->text().contains(QChar(0x2026)))
            out.append(QStringLiteral("%1 \"%2\" needs %3 px, has %4").arg(name(w), label->text()).arg(widest).arg(room.width()));
    }
    return out;
}

TEST_F(ContentViewTest, AtTheDefaultSizeWithBothSidebarsEveryControlKeepsItsRoomInEveryLanguage)
{
    // The two sidebars of a window beside the player, in each pair the window can show.
    struct Sidebars {
        const char* name;
        bool library, playlist, transcription;
    };
    // All three ways to show two of the three sidebars; with all of them open the default size is
    // not expected to hold.
    const Sidebars cases[] = {
        {"library and playlist", true, true, false},
        {"library and subtitle AI", true, false, true},
        {"playlist and subtitle AI", false, true, true},
    };
    // The welcome card with nothing open, then the control bar of an open clip.
    for (const bool playing : {false, true}) {
        if (playing) {
            ASSERT_TRUE(openLongClip());
        }
        for (const Sidebars& sidebars : cases) {
            vm->setIsLibraryVisible(sidebars.library);
            vm->setIsPlaylistVisible(sidebars.playlist);
            vm->setIsTranscriptionVisible(sidebars.transcription);
            for (AppLanguage language : AppLanguages::allCases) {
                SCOPED_TRACE(AppLanguages::label(language).toStdString() + ", " + sidebars.name +
                             (playing ? ", playing" : ", welcome card"));
                LocalizationManager::shared().setCurrentLanguage(language);
                // The window is 870 wide unless its controls need more; then the sidebars have
                // given way to their own minimum widths first.
                const auto sidebarsGiveWay = [&] {
                    // At exactly 870 the controls fit without extra width, so the sidebars may
                    // have any width. Once the window is wider, each sidebar on show must already
                    // be at its minimum; those not shown are null and skipped.
                    if (window->width() == 870)
                        return true;
                    for (QWidget* sidebar : std::initializer_list<QWidget*>{view->librarySidebar(), view->playlistSidebar(),
                                                                            view->transcriptionSidebar()}) {
                        if (sidebar && sidebar->width() != sidebar->minimumWidth())
                            return false;
                    }
                    return true;
                };
                // The new texts are laid out over a few passes of the event loop (later under
                // load), and the window may have grown on the way: ask for the default size
                // again until everything has its room (bounded), then say what has not.
                (void)QTest::qWaitFor([&] {
                    // The size is asked for again at each poll, because a passing layout may have
                    // widened the window and it would not shrink back by itself. The result is
                    // dropped, since the checks below repeat each condition and name the one that
                    // failed.
                    window->resize(870, 669);
                    return window->width() == std::max(870, window->minimumWidth()) && sidebarsGiveWay() &&
                           view->controlBar()->width() >= view->controlBar()->minimumSizeHint().width() &&
                           clippedParts(view).isEmpty();
                }, 5000);
                // 870 unless the layout's own minimum is larger: a minimum of 850 still gives 870,
                // while a minimum of 910 gives 910.
                EXPECT_EQ(window->width(), std::max(870, window->minimumWidth()));
                EXPECT_GE(view->controlBar()->width(), view->controlBar()->minimumSizeHint().width());
                EXPECT_TRUE(sidebarsGiveWay()) << window->width();
                const QStringList clipped = clippedParts(view);
                EXPECT_TRUE(clipped.isEmpty()) << qPrintable(clipped.join(QLatin1Char('\n')));
            }
        }
    }
    // The localization manager is shared by the whole process and outlives this test, so the last
    // language of the loop must not stay set for the tests that follow.
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
}

}  // namespace
