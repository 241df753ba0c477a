// The application: the terms gate in every window until agreed, window titles after the media,
// closing a window, quitting, and the command line.
#include "app/MirvantaApp.h"

#include "AppTestSupport.h"
#include "app/ContentView.h"
#include "app/MainWindow.h"
#include "app/TermsOfServiceView.h"
#include "app/TopBar.h"
#include "core/PlaybackPositionManager.h"
#include "downloads/DownloadManagerViewModel.h"
#include "platform/FileChooser.h"
#include "playback/PlayerViewModel.h"
#include "platform/Preferences.h"
#include "ui/settings/SettingsView.h"
#include "ui/settings/SettingsWindow.h"
#include "ai/AIProviderSettings.h"
#include "core/LocalizationManager.h"
#include "ai/VendorEndpoint.h"
#include "ui/downloads/DownloadManagerView.h"
#include "jobs/TranscriptionViewModel.h"
#include "support/VendorStandIn.h"
#include "ui/jobs/TranscriptionProgressSheet.h"
#include "ui/settings/TranscriptionSettingsPane.h"
#include "ai/ondevice/WhisperModelManager.h"
#include "support/HttpTestServer.h"
#include "support/ScopedEnvironment.h"
#include "support/SmallTmpfs.h"

#include <QAction>
#include <QPointer>
#include <QToolButton>

#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QStackedWidget>

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <functional>
#include <optional>

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

namespace {

using Kind = PlayerViewModel::MediaLoadingState::Kind;

// Two states count as the gate: a window that never had the terms accepted has no content view at
// all, and one whose acceptance was withdrawn keeps its content view but shows another page of its
// stack.
bool showsGate(MainWindow* window)
{
    // The null test must come first, for a missing content view would otherwise be compared with
    // the current page. The cast is unchecked, so it relies on the central widget being a
    // QStackedWidget.
    return window->contentView() == nullptr
        || static_cast<QStackedWidget*>(window->centralWidget())->currentWidget() != window->contentView();
}

class MirvantaAppTest : public AppTest {};

TEST_F(MirvantaAppTest, SettingsCommandAndTopBarButtonOpenOneSettingsWindow)
{
    MainWindow* window = app->newWindow();
    window->setTermsAccepted(true);
    // The category is stored before the command runs, because a new settings window takes its
    // selection from this key when it is made.
    Preferences::shared().setString(QStringLiteral("settings_selected_category"), QStringLiteral("video"));
    QAction* command = window->commands()->action(QStringLiteral("openSettings"));
    ASSERT_NE(command, nullptr);
    command->trigger();
    // A QPointer, since the window is deleted after it closes: the pointer then turns null, which
    // is checked further down, where a raw pointer would dangle.
    QPointer<SettingsWindow> settings = app->settingsWindow();
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->isVisible());
    EXPECT_EQ(settings->size(), QSize(820, 580));
    EXPECT_EQ(settings->view()->selection(), SettingsCategory::video);

    // The top bar's button raises the same window.
    QToolButton* button = window->contentView()->topBar()->settingsButton();
    // isHidden() asks whether the button itself was hidden explicitly, so the answer does not
    // depend on its parents being on screen.
    ASSERT_FALSE(button->isHidden());
    button->click();
    EXPECT_EQ(app->settingsWindow(), settings.data());
    EXPECT_EQ(QApplication::topLevelWidgets().count(settings.data()), 1);

    // Closed, it goes; the next opening makes a new one on the stored category.
    settings->close();
    // Closing only posts the deletion. Sending the DeferredDelete events here runs it at once, so
    // the next opening cannot meet the old window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(settings.isNull());
    Preferences::shared().setString(QStringLiteral("settings_selected_category"), QStringLiteral("api"));
    command->trigger();
    ASSERT_NE(app->settingsWindow(), nullptr);
    EXPECT_EQ(app->settingsWindow()->view()->selection(), SettingsCategory::api);
}

// The agreement belongs to the application and not to a window: it is given in the second window,
// and the first, which had no content view until then, must build and show one without being
// touched.
TEST_F(MirvantaAppTest, FreshSettingsShowTheGateInEveryWindowAndAgreeingInOneSwitchesThemAll)
{
    MainWindow* first = app->newWindow();
    MainWindow* second = app->newWindow();
    EXPECT_TRUE(showsGate(first));
    EXPECT_TRUE(showsGate(second));
    EXPECT_EQ(first->contentView(), nullptr);
    EXPECT_TRUE(first->termsView()->isVisible());

    second->termsView()->agreeButton()->click();

    EXPECT_FALSE(showsGate(first));
    EXPECT_FALSE(showsGate(second));
    EXPECT_TRUE(first->contentView()->isVisible());
    // The stored flag is checked as well as the windows, because it is all that the next
    // application has to go by.
    EXPECT_EQ(reloaded().boolValue(QStringLiteral("tos_accepted")), std::optional<bool>(true));
    // The next start skips the gate.
    app.reset();
    // The old application is gone before this one is made, so the new one can learn of the
    // agreement from the stored settings alone.
    makeApp();
    EXPECT_FALSE(showsGate(app->newWindow()));
}

TEST_F(MirvantaAppTest, DecliningAsksAndGoBackKeepsTheGate)
{
    MainWindow* window = app->newWindow();
    TermsOfServiceView* gate = window->termsView();
    gate->declineButton()->click();
    ASSERT_TRUE(gate->showDeclineAlert());
    gate->goBackButton()->click();
    // The question may close on a later turn of the event loop, so its going is waited for, while
    // its opening above is expected within the click.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !gate->showDeclineAlert(); }));
    EXPECT_TRUE(showsGate(window));
    EXPECT_EQ(quitCount, 0);
    // Going back must leave the key absent. A stored false would fail here too, since the check is
    // for the key and not for its value.
    EXPECT_FALSE(prefs().contains(QStringLiteral("tos_accepted")));
}

TEST_F(MirvantaAppTest, QuitAppQuitsWithoutStoringTheAgreement)
{
    // Quitting may delete the window, so it is held by a QPointer and the last check accepts
    // either a deleted or a hidden one.
    QPointer<MainWindow> window = app->newWindow();
    window->termsView()->declineButton()->click();
    ASSERT_TRUE(window->termsView()->showDeclineAlert());
    window->termsView()->quitButton()->click();
    // A quit shows here only as a higher quitCount. The process goes on, which is what lets the
    // checks after it run.
    EXPECT_EQ(quitCount, 1);
    EXPECT_FALSE(reloaded().contains(QStringLiteral("tos_accepted")));
    EXPECT_TRUE(window.isNull() || !window->isVisible());
}

TEST_F(MirvantaAppTest, MediaOpenedBeforeTheFirstWindowShowsInIt)
{
    // The command line's order: the files, then the window.
    app->setTosAccepted(true);
    // With the terms accepted the media opens at once, even with no window there. The window made
    // afterwards has to take its title from what is already open, and not from a change it could
    // have heard of.
    app->openURLs({QUrl::fromLocalFile(clipNamed(QStringLiteral("Early.mp4")))});
    EXPECT_TRUE(app->playerViewModel()->hasCurrentItem());
    MainWindow* window = app->newWindow();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Early"));
    ASSERT_NE(window->contentView(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->playerViewModel()->isPlaying(); }, 10000));
    EXPECT_EQ(app->playerViewModel()->currentFileName(), QStringLiteral("Early"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Early"));
}

// All windows share one player, so one openMedia() or closeMedia() must reach each title. The
// title is the file name without its extension, "Lecture 01.mp4" giving "Lecture 01", and the
// application's name when nothing is open.
TEST_F(MirvantaAppTest, TheTitleFollowsTheOpenMediaInEveryWindow)
{
    app->setTosAccepted(true);
    MainWindow* first = app->newWindow();
    MainWindow* second = app->newWindow();
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Mirvanta Beta"));

    app->playerViewModel()->openMedia(QUrl::fromLocalFile(clipNamed(QStringLiteral("Lecture 01.mp4"))));
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Lecture 01"));
    EXPECT_EQ(second->windowTitle(), QStringLiteral("Lecture 01"));
    // A window opened now starts with the same title.
    EXPECT_EQ(app->newWindow()->windowTitle(), QStringLiteral("Lecture 01"));

    app->playerViewModel()->closeMedia();
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Mirvanta Beta"));
    EXPECT_EQ(second->windowTitle(), QStringLiteral("Mirvanta Beta"));
}

TEST_F(MirvantaAppTest, ClosingAWindowStoresThePositionAndClosesTheMediaForAll)
{
    app->setTosAccepted(true);
    MainWindow* first = app->newWindow();
    MainWindow* second = app->newWindow();
    PlayerViewModel* vm = app->playerViewModel();
    const QUrl url = QUrl::fromLocalFile(longClip());
    vm->openMedia(url);
    // The seek waits for a ready player with a known duration, since opening goes on after
    // openMedia() returns and there is no range to seek in before that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm->mediaLoadingState().kind == Kind::ready && vm->duration() > 0; }, 10000));
    vm->seek(2.5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm->currentTime() >= 2.5; }, 5000));
    vm->togglePlayPause();  // hold the position still
    // Read after the pause, so that the value compared with the stored one does not run on. The
    // tolerance further down covers what little the player still moves: paused at 2.6, a stored
    // 2.3 to 2.9 passes.
    const double at = vm->currentTime();

    first->close();

    // The media is closed and the position stored within close() itself; no turn of the event loop
    // is allowed for between the two.
    EXPECT_FALSE(vm->hasCurrentItem());
    EXPECT_TRUE(vm->currentFileName().isEmpty());
    const auto positions = vm->playbackPositionManager()->loadPositions();
    // This has to be an assertion that stops the test: value() on a missing key gives 0, which
    // would read as a wrong position and not as a missing one.
    ASSERT_TRUE(positions.contains(PlaybackPositionManager::key(url)));
    EXPECT_NEAR(positions.value(PlaybackPositionManager::key(url)), at, 0.3);
    EXPECT_EQ(second->windowTitle(), QStringLiteral("Mirvanta Beta"));
}

TEST_F(MirvantaAppTest, ClosingAWindowThatShowsTheGateLeavesPlaybackAlone)
{
    MainWindow* window = app->newWindow();
    PlayerViewModel* vm = app->playerViewModel();
    // The media is opened on the player directly, past the gate. The window never showed it, so
    // closing the window must neither close it nor treat it as its own.
    vm->openMedia(QUrl::fromLocalFile(clipNamed(QStringLiteral("a.mp4"))));
    window->close();
    EXPECT_TRUE(vm->hasCurrentItem());
}

TEST_F(MirvantaAppTest, MediaFromTheCommandLineWaitsForTheAgreement)
{
    QPointer<MainWindow> window = app->newWindow();
    const QString path = clipNamed(QStringLiteral("Given.mp4"));
    // Before the agreement openURLs() only holds the files back. They are opened by the agreement
    // itself, within the button's click, as the checks right after it show.
    app->openURLs({QUrl::fromLocalFile(path)});
    EXPECT_FALSE(app->playerViewModel()->hasCurrentItem());

    window->termsView()->agreeButton()->click();
    EXPECT_TRUE(app->playerViewModel()->hasCurrentItem());
    EXPECT_EQ(app->playerViewModel()->currentFileName(), QStringLiteral("Given"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Given"));
}

// The player keeps a single full screen state for all windows, so the application has to choose
// the window: the active one on entering, but on leaving the one that is in full screen, whatever
// has the focus by then.
TEST_F(MirvantaAppTest, FullScreenMovesTheFocusedWindowAndLeavesFromTheOneInIt)
{
    app->setTosAccepted(true);
    MainWindow* first = app->newWindow();
    MainWindow* second = app->newWindow();
    PlayerViewModel* vm = app->playerViewModel();
    first->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(first));

    vm->enterFullScreen();
    EXPECT_TRUE(first->isFullScreen());
    EXPECT_FALSE(second->isFullScreen());

    // The focus moved meanwhile: leaving still takes the window that is in full screen out.
    second->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(second));
    vm->exitFullScreen();
    EXPECT_FALSE(first->isFullScreen());
    EXPECT_FALSE(second->isFullScreen());
    EXPECT_FALSE(vm->isFullScreen());
    // isVisibleTo() tells whether the bar would show if the window did. It finds a bar left hidden
    // by full screen even when the window itself is covered or not yet painted.
    EXPECT_TRUE(second->contentView()->topBar()->isVisibleTo(second));
}

TEST_F(MirvantaAppTest, FilePanelsOpenInTheFolderOfTheOpenMedia)
{
    app->setTosAccepted(true);
    app->newWindow();
    const QString clip = clipNamed(QStringLiteral("beside.mp4"));
    app->playerViewModel()->openMedia(QUrl::fromLocalFile(clip));
    // startingFolder() is static and is given the request alone, so the folder of the open media
    // must reach it through shared state. No panel has to be opened to test it.
    const auto openPanel = FileChooser::Request::mediaFiles(QString(), QString());
    EXPECT_EQ(FileChooser::startingFolder(openPanel), QFileInfo(clip).absolutePath());
    EXPECT_EQ(FileChooser::startingFolder(FileChooser::Request::savePng(QStringLiteral("shot.png"))),
              QFileInfo(clip).absolutePath());
    // A web stream has no folder: the panel falls back past it.
    app->playerViewModel()->openMedia(QUrl(QStringLiteral("http://127.0.0.1:9/none.mp4")));
    // The fallback folder depends on the machine, so the test only rules out the clip's folder,
    // which would mean that the previous media's folder had been kept.
    EXPECT_NE(FileChooser::startingFolder(openPanel), QFileInfo(clip).absolutePath());
    app->playerViewModel()->closeMedia();
}

// Subtitle work and downloads are not dropped without a word: closing a window or quitting
// while they run asks first. The jobs talk to a local Gemini stand-in that never answers.
using namespace Qt::StringLiterals;

// Each test gets work going that cannot finish by itself, then closes a window or quits and
// answers through app->stopQuestion(). That pointer is null whenever no question is open, so it
// also shows that none was asked.
class MirvantaAppRunningWorkTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        ASSERT_TRUE(standIn.start());
        standIn.exportBase(VendorEndpoint::environmentName(VendorEndpoint::Vendor::gemini));
        AIProviderSettings::setStoredAPIKey(AIProviderSettings::geminiAPIKeyName, standIn.apiKey());
        VendorStandIn::Response silent;
        // With no response a chunk stays in flight, so the job remains in the transcribing state
        // until something cancels it. A reply of any kind could end the job before the question is
        // asked.
        silent.noResponse = true;
        // The response is captured by copy, as the responder is called long after this function's
        // local variable is gone.
        standIn.setResponder([silent](VendorStandIn::Operation, const HttpTestServer::Request&) { return silent; });
        app->setTosAccepted(true);
    }
    // Starts a job in the window and waits until its chunk is with the vendor; returns the
    // job's work folder.
    QString startJob(MainWindow* window, const QString& name)
    {
        TranscriptionViewModel* model = window->contentView()->transcriptionModel();
        model->setSelectedEngine(TranscriptionEngineType::gemini);
        const qsizetype before = standIn.requests(VendorStandIn::Operation::generateContent).size();
        model->requestTranscription(QUrl::fromLocalFile(clipNamed(name + u".mp4"_s)), name);
        // EXPECT and not ASSERT: the fatal assertions of GoogleTest return without a value and so
        // cannot be used in a function that returns one.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return standIn.requests(VendorStandIn::Operation::generateContent).size() > before; }, 30000));
        EXPECT_EQ(model->currentJob()->status, TranscriptionJob::JobStatus::transcribing);
        // The path is worked out while the job still exists. Callers keep it to check that the
        // folder has gone after the job and its model have.
        return TranscriptionViewModel::jobFolderPath(*model->currentJob());
    }
    // Finds a button of the open question by its object name, which stays the same in every
    // language while its text changes. It gives null when no question is open, so callers assert
    // the question first.
    QAbstractButton* answer(const QString& name) const
    {
        QMessageBox* question = app->stopQuestion();
        return question ? question->findChild<QAbstractButton*>(name) : nullptr;
    }
    // The keys go to the sheet's own native window, which shows that the shortcut works while a
    // sheet has the focus. A failed assertion leaves only this helper, not the test that called
    // it.
    static void pressQuitKeys(QWidget* sheet)
    {
        sheet->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
        QTest::keyClick(sheet->windowHandle(), Qt::Key_Q, Qt::ControlModifier);
    }

    // A cancelled chunk's request ends on a later turn of the event loop (its reply is aborted
    // there, and its coroutine then unwinds); a test that ends at once would leave that work
    // suspended at exit.
    static void settleCancelledRequests() { QTest::qWait(300); }

    // Lives from before SetUp until after TearDown, so the jobs' requests have their server for as
    // long as a test can use it.
    VendorStandIn standIn{VendorStandIn::Vendor::gemini};
};

TEST_F(MirvantaAppRunningWorkTest, ClosingWithARunningJobAsksCancelKeepsBothQuitEndsBoth)
{
    QPointer<MainWindow> window = app->newWindow();
    const QString jobFolder = startJob(window, u"Talk"_s);
    ASSERT_TRUE(QFileInfo(jobFolder).isDir());
    // The model and the sheet are watched, not owned. The sheet is there without being asked for:
    // starting the job opened it.
    QPointer<TranscriptionViewModel> model = window->contentView()->transcriptionModel();
    QPointer<TranscriptionProgressSheet> sheet = window->contentView()->transcriptionSheet();
    ASSERT_TRUE(sheet);

    // close() returns with the window still visible and the question open, so the question does
    // not block. The answer comes from a later click, and only that decides what happens to the
    // window.
    window->close();
    QMessageBox* question = app->stopQuestion();
    ASSERT_TRUE(question);
    EXPECT_EQ(question->windowModality(), Qt::WindowModal);
    EXPECT_EQ(question->icon(), QMessageBox::Warning);
    // This is the only window, so closing it would quit, and the question is the one about
    // quitting. With other windows open, the narrower question about this window is asked instead.
    EXPECT_EQ(question->text(), u"Subtitle jobs or downloads are still running."_s);
    EXPECT_EQ(question->informativeText(), u"If you quit now, they stop and their unfinished work is lost."_s);
    ASSERT_TRUE(answer(u"stopButton"_s) && answer(u"cancelButton"_s));
    EXPECT_EQ(answer(u"stopButton"_s)->text(), u"Quit"_s);
    // Cancel is the default button, so pressing Enter without reading keeps the work.
    EXPECT_EQ(question->defaultButton(), answer(u"cancelButton"_s));
    answer(u"cancelButton"_s)->click();
    EXPECT_FALSE(app->stopQuestion());
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(model->currentJob()->status, TranscriptionJob::JobStatus::transcribing);
    EXPECT_TRUE(QFileInfo(jobFolder).isDir());
    EXPECT_EQ(quitCount, 0);

    // The menu's Quit reaches the application from the open sheet, in the interface language.
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::korean);
    pressQuitKeys(sheet);
    ASSERT_TRUE(app->stopQuestion());
    EXPECT_EQ(app->stopQuestion()->text(), u"자막 작업이나 다운로드가 아직 진행 중입니다."_s);
    EXPECT_EQ(answer(u"stopButton"_s)->text(), u"종료"_s);
    // The language manager is shared by the whole process, so English is set again before going
    // on; later tests compare English texts.
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
    answer(u"stopButton"_s)->click();
    EXPECT_EQ(quitCount, 1);
    EXPECT_TRUE(window.isNull() || !window->isVisible());
    // The job ended with its window: its work folder is gone, its model too.
    EXPECT_FALSE(QFileInfo::exists(jobFolder));
    // The folder was checked before this line, so its removal cannot depend on the deferred
    // deletions. Only the window and its model may wait for them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
    EXPECT_TRUE(model.isNull());
    settleCancelledRequests();
}

TEST_F(MirvantaAppRunningWorkTest, AnotherWindowsRunningJobAsksToCloseThatWindowOnly)
{
    QPointer<MainWindow> first = app->newWindow();
    QPointer<MainWindow> second = app->newWindow();
    // The job belongs to the second window, so closing the first loses nothing. A check that
    // looked at running jobs in general would ask there too.
    const QString jobFolder = startJob(second, u"Talk"_s);
    // The first window has no job: it closes without a word.
    first->close();
    EXPECT_FALSE(app->stopQuestion());
    EXPECT_FALSE(first->isVisible());

    // (The second is now the last: its close would quit; a third window makes it one of two.)
    QPointer<MainWindow> third = app->newWindow();
    second->close();
    ASSERT_TRUE(app->stopQuestion());
    EXPECT_EQ(app->stopQuestion()->text(), u"A subtitle job is still running in this window."_s);
    EXPECT_EQ(answer(u"stopButton"_s)->text(), u"Close"_s);
    // Only this window's job is stopped and its folder removed. The third window stays and nothing
    // quits, which is what sets this answer apart from the one about quitting.
    answer(u"stopButton"_s)->click();
    EXPECT_FALSE(second->isVisible());
    EXPECT_FALSE(QFileInfo::exists(jobFolder));
    EXPECT_TRUE(third->isVisible());
    EXPECT_EQ(quitCount, 0);
    settleCancelledRequests();
}

TEST_F(MirvantaAppRunningWorkTest, QuitAsksWhileADownloadWaitsAndAnswersFromTheDownloadsSheet)
{
    QPointer<MainWindow> window = app->newWindow();
    DownloadManagerViewModel* downloads = app->downloadManager();
    downloads->addDownload(QUrl(u"http://127.0.0.1:9/video.mp4"_s), u"Video"_s, std::nullopt);
    ASSERT_EQ(downloads->downloads().size(), 1);
    // Checked right after adding, with no turn of the event loop between. A download that has not
    // begun to transfer already counts as work that a quit would lose.
    ASSERT_EQ(downloads->downloads()[0].status, DownloadItem::DownloadStatus::pending);
    // Adding a download is what brings up this sheet; nothing in the test opens it.
    QPointer<DownloadManagerView> sheet = window->contentView()->downloadSheet();
    ASSERT_TRUE(sheet);

    pressQuitKeys(sheet);
    ASSERT_TRUE(app->stopQuestion());
    answer(u"cancelButton"_s)->click();
    EXPECT_EQ(quitCount, 0);
    EXPECT_EQ(downloads->downloads().size(), 1);
    EXPECT_TRUE(window->isVisible());

    // With nothing left to lose, Quit quits at once.
    downloads->removeDownload(downloads->downloads()[0].id);
    pressQuitKeys(sheet);
    // The list is empty again and no job ever ran, so the same keys that led to the question above
    // must now quit without one.
    EXPECT_FALSE(app->stopQuestion());
    EXPECT_EQ(quitCount, 1);
}

// The window system's close request (the title bar's button, as a window manager sends it)
// with and without a sheet up: the same answer, the running-work question first.
TEST_F(MirvantaAppRunningWorkTest, ACloseRequestWithASheetOpenIsAnsweredAsWithoutOne)
{
    // nativeInterface() gives null on other platforms. Both checks come before the connection is
    // used, and the test is skipped there, not failed.
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (QGuiApplication::platformName() != u"xcb"_s || !x11)
        GTEST_SKIP() << "the close request comes from the X11 window system (run on a display)";
    xcb_connection_t* connection = x11->connection();
    // Asks the X server for the number of a name and waits for the reply. xcb allocates the reply
    // with malloc, so it is released with free(); a failed request gives XCB_ATOM_NONE.
    const auto atom = [connection](const char* name) {
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return value;
    };
    // Builds the message by which a window manager asks for a close: a client message of type
    // WM_PROTOCOLS whose first item is WM_DELETE_WINDOW. Format 32 means that the data is read as
    // 32-bit items. Unlike QWidget::close(), it comes in through the platform's event queue.
    const auto requestClose = [&](QWidget* window) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = xcb_window_t(window->winId());
        event.type = atom("WM_PROTOCOLS");
        event.data.data32[0] = atom("WM_DELETE_WINDOW");
        event.data.data32[1] = uint32_t(XCB_CURRENT_TIME);
        // With an empty event mask the server delivers the event to the client that created the
        // window, which is this process.
        xcb_send_event(connection, 0, event.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
        // xcb only buffers requests. Without the flush the message could still be unsent while the
        // wait below runs out.
        xcb_flush(connection);
    };
    enum class Sheet { none, job, downloads };
    const struct {
        const char* name;
        bool jobRuns;
        Sheet sheet;
    } cases[] = {
        {"a running job, no sheet", true, Sheet::none},
        {"a running job with its sheet", true, Sheet::job},
        {"nothing running, no sheet", false, Sheet::none},
        {"nothing running, the downloads sheet", false, Sheet::downloads},
    };
    // Another window stays, so that a close is not the application's last.
    QPointer<MainWindow> other = app->newWindow();
    DownloadManagerViewModel* downloads = app->downloadManager();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QPointer<MainWindow> window = app->newWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        if (c.jobRuns)
            startJob(window, u"Talk"_s);
        TranscriptionViewModel* model = window->contentView()->transcriptionModel();
        // Set in every case, because a started job shows its sheet by itself: the case without a
        // sheet has to hide it.
        model->setIsProgressSheetVisible(c.sheet == Sheet::job);
        downloads->setWindowVisible(c.sheet == Sheet::downloads);
        // The cast gives the branches one common type, since pointers to two different sheet
        // classes have none that the conditional operator would find.
        QWidget* sheet = c.sheet == Sheet::job         ? static_cast<QWidget*>(window->contentView()->transcriptionSheet())
                         : c.sheet == Sheet::downloads ? window->contentView()->downloadSheet()
                                                       : nullptr;
        if (c.sheet != Sheet::none) {
            ASSERT_TRUE(sheet);
            ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->isVisible(); }, 5000));
        }

        // The request goes to the main window even when a sheet lies over it, as the title bar's
        // button belongs to that window.
        requestClose(window);
        if (c.jobRuns) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return app->stopQuestion() != nullptr; }, 5000));
            EXPECT_EQ(app->stopQuestion()->text(), u"A subtitle job is still running in this window."_s);
            EXPECT_TRUE(window->isVisible());
            answer(u"stopButton"_s)->click();
        }
        // The message travels through the X server, so the closing is waited for in the cases
        // without a question as well.
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull() || !window->isVisible(); }, 5000));
        EXPECT_FALSE(app->stopQuestion());
        EXPECT_TRUE(other && other->isVisible());
        EXPECT_EQ(quitCount, 0);
        // The download manager is shared by all windows, so its visible flag is cleared before the
        // next case opens a window of its own.
        downloads->setWindowVisible(false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(window.isNull());
    }
    settleCancelledRequests();
}

// The settings window's keys: Ctrl+W and Escape close it, Ctrl+Q quits as a main window's does.
TEST_F(MirvantaAppTest, TheSettingsWindowClosesWithItsKeysAndQuitsWithTheQuitKey)
{
    app->setTosAccepted(true);
    QPointer<MainWindow> window = app->newWindow();
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        // The expected quitCount after the case, not a rise. It adds up over the loop and a quit
        // also ends the main window, so the quitting case has to stay last.
        int quits;
    } cases[] = {
        {"Ctrl+W", Qt::Key_W, Qt::ControlModifier, 0},
        {"Escape", Qt::Key_Escape, Qt::NoModifier, 0},
        {"Ctrl+Q", Qt::Key_Q, Qt::ControlModifier, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app->openSettings();
        QPointer<SettingsWindow> settings = app->settingsWindow();
        ASSERT_TRUE(settings);
        settings->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(settings));
        QTest::keyClick(settings->windowHandle(), c.key, c.modifiers);
        EXPECT_TRUE(QTest::qWaitFor([&] { return settings.isNull() || !settings->isVisible(); }, 2000));
        EXPECT_EQ(quitCount, c.quits);
        // Ties the main window to the quit: with 0 quits it must still be visible, and after
        // Ctrl+Q, with 1, it must be gone or hidden.
        EXPECT_EQ(window && window->isVisible(), c.quits == 0);
    }
}

// On-device models come from a loopback stand-in of the model repository into a data folder of
// the test's own (or one on a small disk).
class MirvantaAppModelDownloadTest : public MirvantaAppRunningWorkTest {
protected:
    // The transfer has to end, and the manager be let go, while the server and the application
    // still exist; only then does the base class clean up. The pointer is null if no model was
    // served or the test already released it.
    void TearDown() override
    {
        if (manager) {
            // A cancelled transfer ends on a later turn of the event loop.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !manager->activeDownloadModel(); }, 10000));
            manager.reset();
        }
        MirvantaAppRunningWorkTest::TearDown();
    }
    // Serves a model of `bytes` bytes in forty pieces 150 ms apart (half of it in three
    // seconds); the manager that every settings pane and the application see fetches from here.
    void serveModel(qint64 bytes)
    {
        server = std::make_unique<HttpTestServer>();
        ASSERT_TRUE(server->listen());
        model = QByteArray(bytes, 'm');
        // The listing's SHA-256 and size and the pins' SHA-1 and size are all worked out from the
        // same bytes, so a download that runs to its end has nothing to be refused for.
        const QJsonArray listing{QJsonObject{
            {QStringLiteral("type"), QStringLiteral("file")},
            {QStringLiteral("path"), QStringLiteral("ggml-base.bin")},
            {QStringLiteral("size"), double(model.size())},
            {QStringLiteral("lfs"), QJsonObject{{QStringLiteral("oid"), QString::fromLatin1(QCryptographicHash::hash(model, QCryptographicHash::Sha256).toHex())},
                                                {QStringLiteral("size"), double(model.size())}}}}};
        server->route(kListing, HttpTestServer::Response::text(QJsonDocument(listing).toJson(), "application/json"));
        HttpTestServer::Response file;
        file.header("Content-Type", "application/octet-stream");
        // For 256 KiB this is 262144 / 40 = 6553 bytes a piece. Forty pieces make 262120, 24 short
        // of the whole, so the end is set by the byte limit below and not by the number of pieces.
        file.streamChunk = model.left(model.size() / 40);
        file.streamIntervalMs = 150;
        file.streamLimitBytes = model.size();
        server->route(kBaseFile, file);
        WhisperModelRepository repository;
        repository.base = server->url();
        const WhisperModelPins pins{{QStringLiteral("base"), QStringLiteral("ggml-base.bin"),
                                     QCryptographicHash::hash(model, QCryptographicHash::Sha1).toHex(), model.size(),
                                     model.size()}};
        // The test holds a share of the same manager that the settings panes and the application
        // use. It can therefore start a download without a settings window and still have the
        // application count it.
        manager = TranscriptionSettingsPane::sharedModelManager(repository, pins);
    }
    QString modelsFolder(const QString& dataHome) const
    {
        return dataHome + QStringLiteral("/Mirvanta/") + kOnDeviceRecognizerLabel + QStringLiteral("/Models");
    }
    // Lists the entries whose names begin with a dot, which is how unfinished downloads are kept
    // beside the installed models. "." and ".." are filtered out by QDir, as they would match the
    // test on the name.
    static QStringList hiddenEntries(const QString& folder)
    {
        QStringList hidden = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        hidden.removeIf([](const QString& name) { return !name.startsWith(QLatin1Char('.')); });
        return hidden;
    }

    static constexpr const char* kListing = "/api/models/ggerganov/whisper.cpp/tree/main";
    static constexpr const char* kBaseFile = "/ggerganov/whisper.cpp/resolve/main/ggml-base.bin";
    std::unique_ptr<HttpTestServer> server;
    QByteArray model;
    std::shared_ptr<WhisperModelManager> manager;
};

TEST_F(MirvantaAppModelDownloadTest, AModelDownloadCountsAtQuitLeavesNothingHiddenAndNeedsItsSpace)
{
    struct Case {
        const char* name;
        // A data folder on a disk of this size; none: the test's own folder.
        std::optional<qint64> diskBytes;
        // The steps run inside the loop below, with that case's data folder, server and manager
        // already in place. They capture the test's surroundings by reference, so they must not
        // outlive it.
        std::function<void(const QString& models)> run;
    };
    const Case cases[] = {
        {"a model download at 50 % at Quit", std::nullopt, [&](const QString& models) {
             QPointer<MainWindow> window = app->newWindow();
             manager->download(WhisperModelSize::base);
             ASSERT_TRUE(QTest::qWaitFor([&] { return manager->downloadProgress() >= 0.5; }, 10000));
             // The upper bound makes sure that the transfer is still well under way. Near its end
             // it could finish during the question, and the checks for left-over parts would prove
             // nothing.
             ASSERT_LT(manager->downloadProgress(), 0.9);
             ASSERT_FALSE(hiddenEntries(models).isEmpty()) << "the partial model is in its hidden folder";
             // The application's download list is empty here, so this shows that a model's
             // transfer counts as unfinished work on its own.
             EXPECT_TRUE(app->hasUnfinishedDownload());

             // The question of a download, in the interface language.
             LocalizationManager::shared().setCurrentLanguage(AppLanguage::japanese);
             app->requestQuit();
             ASSERT_TRUE(app->stopQuestion());
             EXPECT_EQ(app->stopQuestion()->text(), QStringLiteral("字幕ジョブまたはダウンロードがまだ実行中です。"));
             LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
             answer(QStringLiteral("cancelButton"))->click();
             EXPECT_EQ(quitCount, 0);
             // Cancel must leave the transfer running, not merely keep the application open.
             EXPECT_EQ(manager->activeDownloadModel(), WhisperModelSize::base);

             app->requestQuit();
             ASSERT_TRUE(app->stopQuestion());
             answer(QStringLiteral("stopButton"))->click();
             EXPECT_EQ(quitCount, 1);
             // At once, before any later turn of the event loop (there is none after a quit).
             EXPECT_EQ(hiddenEntries(models), QStringList());
             // Neither a partial folder nor a finished one may be there: the stopped transfer must
             // not pass for an installed model.
             EXPECT_FALSE(QFileInfo::exists(models + QStringLiteral("/openai_whisper-base")));
         }},
        {"a stale staging folder at start", std::nullopt, [&](const QString& models) {
             // Left by a killed run: a staging folder with half a model, an earlier install moved
             // aside; and one that another running process holds.
             const QStringList left{QStringLiteral(".download-base-AAAAAA"), QStringLiteral(".download-base-BBBBBB.replaced")};
             for (const QString& name : left) {
                 ASSERT_TRUE(QDir().mkpath(models + u'/' + name));
                 QFile part(models + u'/' + name + QStringLiteral("/ggml-base.bin"));
                 ASSERT_TRUE(part.open(QIODevice::WriteOnly));
                 part.write(QByteArray(4096, 'h'));
             }
             const QString held = models + QStringLiteral("/.download-small-CCCCCC");
             ASSERT_TRUE(QDir().mkpath(held));
             // An installed model's folder has no leading dot, and the cleaning at start must
             // leave it alone.
             ASSERT_TRUE(QDir().mkpath(models + QStringLiteral("/openai_whisper-base")));
             QProcess holder;
             // With -o, flock closes its descriptor before running the command, so the lock is
             // held by flock alone and not by the shell or the sleep. Killing the holder then
             // frees the folder even if the sleep lives on.
             holder.start(QStringLiteral("flock"), {QStringLiteral("--exclusive"), QStringLiteral("-o"), held,
                                                    QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("echo held; exec sleep 30")});
             // The word is printed only once the lock has been taken, so reading it proves that
             // the folder is held before the next start looks at it.
             ASSERT_TRUE(holder.waitForReadyRead(10000)) << "flock(1) is needed to hold a folder from another process";

             app.reset();
             makeApp();  // the next start
             // Both unheld folders are gone, the one moved aside included, while the locked one
             // stays: the lock, and not the name, tells a live download from a left-over.
             EXPECT_EQ(hiddenEntries(models), QStringList{QStringLiteral(".download-small-CCCCCC")});
             EXPECT_TRUE(QFileInfo(models + QStringLiteral("/openai_whisper-base")).isDir());
             holder.kill();
             holder.waitForFinished();
         }},
        {"a models folder with less space than the model", 128 * 1024, [&](const QString& models) {
             // The disk has 131072 bytes and the model 262144, so it can never fit. The download
             // must end by itself with a message naming the folder.
             manager->download(WhisperModelSize::base);
             ASSERT_TRUE(QTest::qWaitFor([&] { return !manager->activeDownloadModel(); }, 10000));
             const QString error = manager->errorMessage().value_or(QString());
             EXPECT_TRUE(error.contains(models)) << error.toStdString();
             EXPECT_TRUE(error.contains(QStringLiteral("not enough free space"))) << error.toStdString();
             EXPECT_TRUE(error.contains(QStringLiteral("needs about 33 MB"))) << error.toStdString();
             // No request at all, not even for the listing, shows that the space is checked before
             // anything is fetched.
             EXPECT_EQ(server->requestCount(kListing), 0);
             EXPECT_EQ(server->requestCount(kBaseFile), 0);
             EXPECT_EQ(hiddenEntries(models), QStringList());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir own;
        // Declared after the temporary folder and before the environment variable. Destruction
        // runs the other way round, so the variable is restored before the disk it points to goes.
        std::optional<SmallTmpfs> disk;
        QString dataHome = own.path();
        if (c.diskBytes) {
            disk.emplace(*c.diskBytes);
            // The skip leaves the whole test, not just this case. The one case that needs a disk
            // stands last in the table, so the others have run by then.
            if (!disk->mounted())
                GTEST_SKIP() << disk->reason().toStdString();
            dataHome = disk->filePath(QStringLiteral("data"));
        }
        // Set before the manager is made in serveModel(), because the models folder is found
        // through this variable.
        ScopedEnvironmentVariable data("XDG_DATA_HOME", QFile::encodeName(dataHome));
        const QString models = modelsFolder(dataHome);
        ASSERT_TRUE(QDir().mkpath(models));
        // An earlier case may have quit, and each case counts from zero.
        quitCount = 0;
        serveModel(256 * 1024);
        c.run(models);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !manager->activeDownloadModel(); }, 10000));
        // The manager is shared, so the test gives up its own share before the application goes.
        // Otherwise the old one would live on into the next case, with the previous server's
        // address and data folder.
        manager.reset();
        app.reset();
        // A new application for each case, since a case may have quit the last one. It is made
        // while this case's data folder is still set.
        makeApp();
        app->setTosAccepted(true);
    }
}

// Only main windows count towards the last one. An open settings window does not keep the
// application running when the second window closes; it is closed with the quit.
TEST_F(MirvantaAppTest, ClosingTheLastWindowQuitsAsTheMenuDoes)
{
    app->setTosAccepted(true);
    MainWindow* first = app->newWindow();
    MainWindow* second = app->newWindow();
    app->openSettings();
    QPointer<SettingsWindow> settings = app->settingsWindow();
    first->close();
    EXPECT_EQ(quitCount, 0);
    EXPECT_TRUE(settings && settings->isVisible());
    second->close();
    EXPECT_EQ(quitCount, 1);
    EXPECT_TRUE(settings.isNull() || !settings->isVisible());
}

// Needs no application, as the function is static and is given the working folder. Relative paths
// are resolved against it: "../up/film.mkv" from /work/dir becomes /work/up/film.mkv.
TEST(MirvantaAppArguments, PathsAndWebAddressesAreTakenOtherSchemesLeftOut)
{
    const struct {
        QString argument;
        QString url;  // empty: rejected
    } cases[] = {
        {QStringLiteral("clip.mp4"), QStringLiteral("file:///work/dir/clip.mp4")},
        {QStringLiteral("../up/film.mkv"), QStringLiteral("file:///work/up/film.mkv")},
        {QStringLiteral("/abs/My Film.mp4"), QStringLiteral("file:///abs/My Film.mp4")},
        {QStringLiteral("file:///abs/a.mp4"), QStringLiteral("file:///abs/a.mp4")},
        {QStringLiteral("https://127.0.0.1/live.m3u8"), QStringLiteral("https://127.0.0.1/live.m3u8")},
        {QStringLiteral("HTTP://127.0.0.1/a.mp4"), QStringLiteral("http://127.0.0.1/a.mp4")},
        {QStringLiteral("av://lavfi:sine"), QString()},
        {QStringLiteral("edl://%0%/etc/passwd"), QString()},
        {QStringLiteral("https://"), QString()},
    };
    for (const auto& c : cases) {
        QStringList rejected;
        // Each argument is passed alone, so the rejected list can hold only that one, and it must
        // come back exactly as it was typed.
        const QList<QUrl> urls = MirvantaApp::urlsFromArguments({c.argument}, QStringLiteral("/work/dir"), &rejected);
        if (c.url.isEmpty()) {
            EXPECT_TRUE(urls.isEmpty()) << c.argument.toStdString();
            EXPECT_EQ(rejected, QStringList{c.argument});
        } else {
            ASSERT_EQ(urls.size(), 1) << c.argument.toStdString();
            EXPECT_EQ(urls.first(), QUrl(c.url)) << c.argument.toStdString();
            EXPECT_TRUE(rejected.isEmpty());
        }
    }
}

TEST_F(MirvantaAppTest, HelpAnswersWithoutADisplay)
{
    for (const char* option : {"--help", "-h"}) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The X11 platform without a display would end the process before any answer.
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        process.setProcessEnvironment(environment);
        // The real program is run, because the order of its start is what is tested: the options
        // must be answered before the platform plugin is loaded. The macro has to be a string
        // literal for QStringLiteral to take it.
        process.start(QStringLiteral(MIRVANTA_EXECUTABLE), {QString::fromLatin1(option)});
        ASSERT_TRUE(process.waitForFinished(30000)) << option;
        // The exit code means something only after a normal exit, so the way the process ended is
        // checked first.
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << option;
        EXPECT_EQ(process.exitCode(), 0) << option;
        const QByteArray out = process.readAllStandardOutput();
        EXPECT_TRUE(out.contains("--preferences <path>")) << option << ": " << out.toStdString();
        EXPECT_TRUE(out.contains("media")) << option;
    }
}

}  // namespace

namespace {

TEST_F(MirvantaAppTest, TheDownloadManagerIsMadeWithTheApplicationFromTheStoredSettings)
{
    app.reset();
    // Written between the two applications, so the new manager can have the 7 only from the stored
    // settings, read when it is made.
    prefs().setInteger(QStringLiteral("download_max_concurrent_chunks"), 7);
    makeApp();
    ASSERT_NE(app->downloadManager(), nullptr);
    EXPECT_EQ(app->downloadManager()->settings().maxConcurrentChunks, 7);
    EXPECT_FALSE(app->downloadManager()->isWindowVisible());
    EXPECT_TRUE(app->downloadManager()->downloads().isEmpty());
}

}  // namespace

// Without a session bus the menu bar stays in the window: asking for a global menu would only
// make libdbus try to start a bus. With a bus (named, or the per-user socket) it is left to Qt.
TEST(MirvantaAppAttributesTest, NativeMenuBarOnlyWithASessionBus)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    // qgetenv() gives an empty array both for an unset variable and for an empty one, which is why
    // an empty address is put back as unset at the end.
    const QByteArray savedAddress = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    const bool savedAttribute = QCoreApplication::testAttribute(Qt::AA_DontUseNativeMenuBar);
    struct Case {
        const char* name;
        QByteArray address;
        bool busSocket;
        bool nativeMenuBar;
    };
    // The named address leads nowhere and still counts: the decision rests on a bus being named,
    // not on reaching it.
    const Case cases[] = {
        {"no bus", {}, false, false},
        {"bus named in the environment", "unix:path=/nonexistent/bus", false, true},
        {"per-user bus socket", {}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The attribute is global to the process, so it is cleared before each case; the value
        // read afterwards then comes from this case alone.
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar, false);
        if (c.address.isEmpty())
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        else
            qputenv("DBUS_SESSION_BUS_ADDRESS", c.address);
        // Points at the test's own folder, so that the session bus of the user running the tests
        // cannot count in the case without a bus.
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        // An ordinary file with the socket's name is enough here, as nothing connects to it. It is
        // taken away again in the cases that want none.
        QFile socket(runtime.filePath(QStringLiteral("bus")));
        if (c.busSocket)
            ASSERT_TRUE(socket.open(QIODevice::WriteOnly));
        else
            socket.remove();
        MirvantaApp::setUpApplicationAttributes();
        // The attribute says "do not use", so it is negated to compare with what the case expects.
        EXPECT_EQ(!QCoreApplication::testAttribute(Qt::AA_DontUseNativeMenuBar), c.nativeMenuBar);
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", savedAddress);
    if (savedAddress.isEmpty())
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
    // The environment and this attribute belong to the whole process, and later tests in the same
    // run would see what is left in them.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar, savedAttribute);
}
