/*
 * Builds the player and download models that the main windows share, opens those windows and
 * decides when the application ends. The terms answer travels through the preferences: a changed
 * flag switches the windows between gate and content and releases files that were waiting for it.
 * The browser model is made on first request and announced by a signal, so windows already open
 * can adopt it. Closing a window and quitting both check for running work first, and a confirmed
 * end goes through terminate(), whose flag keeps the closes it causes from being questioned again.
 */
#include "app/MirvantaApp.h"

#include "app/ContentView.h"
#include "app/MainWindow.h"
#include "platform/FileChooser.h"
#include "platform/JobWorkFolder.h"
#include "platform/Preferences.h"
#include "browser/loader/BrowserModule.h"
#include "browser/loader/BrowserModuleLoader.h"
#include "downloads/DownloadManagerViewModel.h"
#include "ui/downloads/DownloadQualityPrompt.h"
#include "playback/PlayerViewModel.h"
#include "platform/VideoSurface.h"
#include "platform/WebAddress.h"
#include "ui/settings/SettingsWindow.h"
#include "ui/settings/TranscriptionSettingsPane.h"
#include "ai/ondevice/WhisperModelManager.h"

#include "core/LocalizationManager.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>

namespace {
const QString kTosAccepted = QStringLiteral("tos_accepted");

// Whether a D-Bus session bus can be reached: named in the environment, or the per-user bus
// socket in the runtime folder (the two places libdbus looks before it tries to start one).
bool hasSessionBus()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    // An unset variable would turn the path below into "/bus" at the root of the file system, so
    // it counts as no bus.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}
}

// Static because it has to run before the QApplication is constructed: Qt requires the
// context-sharing attribute to be set by then.
void MirvantaApp::setUpApplicationAttributes()
{
    // The browser's web views and the video surfaces share GL resources.
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // A desktop's global menu is offered over the session bus. Without one there is none to
    // offer, and asking for it only makes libdbus try (and fail) to start a bus while the first
    // window is built.
    if (!hasSessionBus())
        QApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
}

// Needs a running application object, since it reads the platform name and installs an event
// filter. The models are made before the connections because those capture or observe them.
MirvantaApp::MirvantaApp(const MediaPlayer::Config& playerConfig, QObject* parent) : QObject(parent)
{
    // Audio and chunks of jobs that a killed run left behind (no running instance holds them),
    // and the partial files of model downloads.
    JobWorkFolder::removeAbandoned();
    WhisperModelManager::removeAbandonedDownloads();
    // The player model first, then the download manager; the browser model comes with the
    // browser's first use.
    m_vm = new PlayerViewModel(playerConfig, this);
    m_downloads = new DownloadManagerViewModel(this);
    // The picture's render context now, so that media opened before the first window starts.
    if (playerConfig.videoOutput.isEmpty() || playerConfig.videoOutput == "libmpv")
        m_renderingHold = VideoSurface::holdRendering(m_vm->player()->handle());
    // Kept for newWindow(), which hands it to each window as the configuration of the browser's
    // preview players.
    m_playerConfig = playerConfig;
    // A master playlist asks for its quality on the window that presents sheets now.
    m_qualityPrompt = std::make_unique<DownloadQualityPrompt>([]() -> QWidget* {
        // Looked up each time a question is asked, so the sheet follows the window presenting at
        // that moment; with no content view the prompt gets a null parent.
        ContentView* view = ContentView::presenter();
        return view ? view->window() : nullptr;
    });
    m_downloads->setVariantChooser(m_qualityPrompt.get());
    // The starting value for applyTermsFlag(), which announces a change only when the flag differs
    // from this one.
    m_lastAccepted = tosAccepted();
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        // Qt does not own a native event filter, so the member keeps it alive while it is
        // installed.
        m_closeRequests = std::make_unique<CloseRequestFilter>();
        QCoreApplication::instance()->installNativeEventFilter(m_closeRequests.get());
    }
    // Listening to the store instead of to setTosAccepted() means that a change made anywhere
    // through these preferences reaches the windows.
    connect(&Preferences::shared(), &Preferences::changed, this, [this](const QString& key) {
        if (key == kTosAccepted)
            applyTermsFlag();
    });
    connect(m_vm, &PlayerViewModel::currentFileNameChanged, this, &MirvantaApp::updateTitles);
    m_vm->setFullScreenWindowToggle([this] { toggleWindowFullScreen(); });
    // File panels open beside the media being played.
    connect(m_vm, &PlayerViewModel::currentMediaURLChanged, this, [vm = m_vm] {
        // A local file such as /home/a/film.mkv gives the folder /home/a; a stream or no media
        // gives an empty string, which drops the previous folder.
        const auto& url = vm->currentMediaURL();
        FileChooser::setCurrentMediaFolder(url && url->isLocalFile() ? QFileInfo(url->toLocalFile()).absolutePath()
                                                                     : QString());
    });

    m_positionSaving.setInterval(positionSaveInterval);
    connect(&m_positionSaving, &QTimer::timeout, m_vm, &PlayerViewModel::savePlaybackPosition);
    // The periodic save runs only during playback. Each start begins a full interval, so the first
    // save comes one interval after playing begins.
    connect(m_vm, &PlayerViewModel::isPlayingChanged, this, [this] {
        if (m_vm->isPlaying())
            m_positionSaving.start();
        else
            m_positionSaving.stop();
    });
}

// Null when the browser's code cannot be loaded. Nothing is remembered about that failure here, so
// the next call asks the loader again; callers have to handle null each time.
WebBrowserViewModel* MirvantaApp::browser()
{
    if (!m_browser) {
        BrowserModule* module = BrowserModuleLoader::module();
        if (!module)
            return nullptr;
        // Stored before the signal goes out, because the windows' handlers read m_browser when
        // they are told of it.
        m_browser = module->createModel(this);
        emit browserCreated();
    }
    return m_browser;
}

void MirvantaApp::toggleWindowFullScreen()
{
    // Leaving acts on the main window that is in full screen (whichever has the focus now);
    // entering on the focused main window, else the one active last.
    const QList<MainWindow*> windows = mainWindows();
    // The cast gives null when another kind of window is active, such as the settings; the loop
    // below then still finds a main window that is in full screen.
    MainWindow* active = qobject_cast<MainWindow*>(QApplication::activeWindow());
    if (active && active->isFullScreen()) {
        active->showNormal();
        return;
    }
    for (MainWindow* window : windows) {
        if (window->isFullScreen()) {
            window->showNormal();
            return;
        }
    }
    // From here on no main window is in full screen, so the toggle can only mean entering it.
    MainWindow* target = active;
    if (!target) {
        if (ContentView* presenter = ContentView::presenter())
            target = qobject_cast<MainWindow*>(presenter->window());
    }
    if (target)
        target->showFullScreen();
}

// Takes down the windows while the models they use still exist: the models are children of this
// object and go later, in the QObject destructor.
MirvantaApp::~MirvantaApp()
{
    // The callback captures this object, so the model must drop it before anything here is torn
    // down.
    m_vm->setFullScreenWindowToggle({});
    FileChooser::setCurrentMediaFolder({});
    // Windows that closed earlier have left null pointers behind, and deleting null does nothing.
    for (const QPointer<MainWindow>& window : m_windows)
        delete window.data();
    delete m_settings.data();
    // Before the player goes with this object's children.
    m_renderingHold.reset();
}

bool MirvantaApp::tosAccepted() const
{
    // A missing entry reads as not accepted, so a first start shows the gate.
    return Preferences::shared().boolOr(kTosAccepted, false);
}

// Only writes the preference. The windows, the waiting files and the signal follow when the store
// reports the change to applyTermsFlag().
void MirvantaApp::setTosAccepted(bool accepted)
{
    Preferences::shared().setBool(kTosAccepted, accepted);
}

// The windows switch first, so their content exists before waiting files are opened in the shared
// player.
void MirvantaApp::applyTermsFlag()
{
    const bool accepted = tosAccepted();
    for (MainWindow* window : mainWindows())
        window->setTermsAccepted(accepted);
    if (accepted && !m_pendingURLs.isEmpty()) {
        // The list is emptied before the files are handed on, so a nested call to this method
        // finds nothing left to open twice.
        const QList<QUrl> urls = std::exchange(m_pendingURLs, {});
        m_vm->handleImportedFiles(urls);
    }
    if (accepted != m_lastAccepted) {
        m_lastAccepted = accepted;
        emit tosAcceptedChanged(accepted);
    }
}

QString MirvantaApp::windowTitle() const
{
    const QString name = m_vm->currentFileName();
    return name.isEmpty() ? QStringLiteral("Mirvanta Beta") : name;
}

void MirvantaApp::updateTitles()
{
    const QString title = windowTitle();
    for (MainWindow* window : mainWindows())
        window->setWindowTitle(title);
}

// The order matters at the end: models and browser source are handed over before the terms are
// applied, and the close guard is in place before the window is shown.
MainWindow* MirvantaApp::newWindow()
{
    PlayerMenuCommands::WindowCommands commands;
    commands.newWindow = [this] { newWindow(); };
    commands.openSettings = [this] { openSettings(); };
    commands.quit = [this] { requestQuit(); };
    auto* window = new MainWindow(m_vm, commands);
    window->setDownloadManager(m_downloads);
    // Passes a function, not the model, so that opening a window does not load the browser's code.
    window->setBrowser([this] { return browser(); }, m_playerConfig);
    // Covers a browser made before this window, and may pass null; the connection below covers one
    // made later and ends with the window.
    window->adoptBrowser(m_browser);
    connect(this, &MirvantaApp::browserCreated, window, [this, window] { window->adoptBrowser(m_browser); });
    // A closed window deletes itself. Its entry in m_windows then turns null, and mainWindows()
    // skips it.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(windowTitle());
    window->setTermsAccepted(tosAccepted());
    connect(window, &MainWindow::termsAgreed, this, [this] { setTosAccepted(true); });
    connect(window, &MainWindow::quitRequested, this, &MirvantaApp::terminate);
    window->setCloseGuard([this](MainWindow* closing) { return allowClose(closing); });
    connect(window, &MainWindow::closed, this, &MirvantaApp::windowClosed);
    m_windows.append(window);
    window->resize(870, 650);
    window->show();
    // The window's video surface shares the render context from here on (a window showing the
    // gate has none: the context then goes, and comes again with the content).
    m_renderingHold.reset();
    return window;
}

void MirvantaApp::openSettings()
{
    if (!m_settings) {
        // Runs when the settings window asks for its browser pane, and makes the browser model if
        // there is none yet. Null is returned when the browser is unavailable.
        m_settings = new SettingsWindow(m_vm, m_downloads, [this](QWidget* parent) -> QWidget* {
            WebBrowserViewModel* model = browser();
            BrowserModule* module = model ? BrowserModuleLoader::module() : nullptr;
            return module ? module->createSettingsPane(model, parent) : nullptr;
        });
        m_settings->setQuitAction([this] { requestQuit(); });
        m_settings->show();
    } else {
        // An existing settings window is reused, and showNormal() also brings it back when it was
        // minimised.
        m_settings->showNormal();
    }
    m_settings->raise();
    m_settings->activateWindow();
}

QList<MainWindow*> MirvantaApp::mainWindows() const
{
    QList<MainWindow*> open;
    for (const QPointer<MainWindow>& window : m_windows) {
        if (window)
            open.append(window.data());
    }
    return open;
}

// Files that arrive before the terms are accepted are collected over any number of calls and
// opened together by applyTermsFlag().
void MirvantaApp::openURLs(const QList<QUrl>& urls)
{
    if (urls.isEmpty())
        return;
    if (!tosAccepted()) {
        m_pendingURLs.append(urls);
        return;
    }
    m_vm->handleImportedFiles(urls);
}

// Turns command-line arguments into addresses, keeping their order. The working directory is a
// parameter so that relative names resolve against the caller's folder, not necessarily this
// process's. Refused addresses go to `rejected`, or are dropped when it is null.
QList<QUrl> MirvantaApp::urlsFromArguments(const QStringList& arguments, const QString& workingDirectory,
                                           QStringList* rejected)
{
    QList<QUrl> urls;
    for (const QString& argument : arguments) {
        if (argument.isEmpty())
            continue;
        // Only "://" marks an address, so a file called "part:1.mkv" is still treated as a path.
        if (argument.contains(QStringLiteral("://"))) {
            // Strict mode makes a malformed address invalid, where Qt's default would try to
            // repair it.
            const QUrl url(argument, QUrl::StrictMode);
            const QString scheme = url.scheme().toLower();
            const bool playable = url.isValid()
                && ((scheme == QLatin1String("file") && !url.toLocalFile().isEmpty())
                    || WebAddress::isWeb(url));
            if (playable)
                urls.append(url);
            else if (rejected)
                rejected->append(argument);
            continue;
        }
        urls.append(QUrl::fromLocalFile(QFileInfo(QDir(workingDirectory), argument).absoluteFilePath()));
    }
    return urls;
}

bool MirvantaApp::hasUnfinishedDownload() const
{
    using Status = DownloadItem::DownloadStatus;
    // An on-device model that is being downloaded counts as a download.
    if (const std::shared_ptr<WhisperModelManager> models = TranscriptionSettingsPane::existingModelManager();
        models && models->activeDownloadModel())
        return true;
    const QList<DownloadItem>& downloads = m_downloads->downloads();
    return std::any_of(downloads.cbegin(), downloads.cend(), [](const DownloadItem& item) {
        // These four states are the unfinished ones; an item in another state does not hold up
        // closing or quitting.
        return item.status == Status::pending || item.status == Status::parsing || item.status == Status::downloading
            || item.status == Status::merging;
    });
}

// The window itself is left out of the count, so the answer is the same whether or not it is still
// visible. Hidden main windows do not count as open.
bool MirvantaApp::isLastOpenWindow(MainWindow* window) const
{
    const QList<MainWindow*> windows = mainWindows();
    return std::none_of(windows.cbegin(), windows.cend(),
                        [window](MainWindow* other) { return other != window && other->isVisible(); });
}

// Returns at once; the answer arrives later through `confirmed`, which runs only for the stop
// button. Callers must therefore refuse or postpone their action now and carry it out from the
// callback.
void MirvantaApp::askBeforeStopping(QWidget* parent, bool quitting, std::function<void()> confirmed)
{
    // The same form as the terms gate's question: a warning, the consequence below it, the
    // safe answer as the default and the Escape key's.
    auto* alert = new QMessageBox(QMessageBox::Warning, QString(), QString(), QMessageBox::NoButton, parent);
    alert->setObjectName(QStringLiteral("stopQuestion"));
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // Without a parent there is no window to be modal to, so the question blocks the whole
    // application.
    alert->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    if (quitting) {
        alert->setText(tr3(QStringLiteral("Subtitle jobs or downloads are still running."),
                           QStringLiteral("자막 작업이나 다운로드가 아직 진행 중입니다."),
                           QStringLiteral("字幕ジョブまたはダウンロードがまだ実行中です。")));
        alert->setInformativeText(tr3(QStringLiteral("If you quit now, they stop and their unfinished work is lost."),
                                      QStringLiteral("지금 종료하면 작업이 중단되고 끝나지 않은 결과는 사라집니다."),
                                      QStringLiteral("今終了すると停止し、終わっていない作業は失われます。")));
    } else {
        alert->setText(tr3(QStringLiteral("A subtitle job is still running in this window."),
                           QStringLiteral("이 창에서 자막 작업이 아직 진행 중입니다."),
                           QStringLiteral("このウィンドウで字幕ジョブがまだ実行中です。")));
        alert->setInformativeText(
            tr3(QStringLiteral("If you close the window now, the job stops and its unfinished work is lost."),
                QStringLiteral("지금 창을 닫으면 작업이 중단되고 끝나지 않은 결과는 사라집니다."),
                QStringLiteral("今ウィンドウを閉じるとジョブが停止し、終わっていない作業は失われます。")));
    }
    QPushButton* cancel =
        alert->addButton(tr3(QStringLiteral("Cancel"), QStringLiteral("취소"), QStringLiteral("キャンセル")),
                         QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    QPushButton* stop = alert->addButton(
        quitting ? tr3(QStringLiteral("Quit"), QStringLiteral("종료"), QStringLiteral("終了"))
                 : tr3(QStringLiteral("Close"), QStringLiteral("닫기"), QStringLiteral("閉じる")),
        QMessageBox::DestructiveRole);
    stop->setObjectName(QStringLiteral("stopButton"));
    alert->setDefaultButton(cancel);
    alert->setEscapeButton(cancel);
    connect(alert, &QMessageBox::buttonClicked, this, [stop, confirmed = std::move(confirmed)](QAbstractButton* button) {
        if (button == stop)
            confirmed();
    });
    m_question = alert;
    alert->open();
}

// The close guard of every main window: false makes the window ignore the close. When work is
// running it refuses first and asks, and a confirmed answer closes the window in a second attempt.
bool MirvantaApp::allowClose(MainWindow* window)
{
    if (m_terminating)
        return true;
    // Removing the entry uses the confirmation up, so it lets exactly one close attempt through.
    if (m_confirmedCloses.removeAll(window) > 0)
        return true;
    // Downloads belong to the application, so they matter only when its last window goes. With two
    // windows open and a download running, closing the first passes without a question and closing
    // the second asks.
    const bool last = isLastOpenWindow(window);
    const bool busy = (window->contentView() && window->contentView()->hasRunningJob())
        || (last && hasUnfinishedDownload());
    if (!busy)
        return true;
    // A question already open is brought forward instead of adding a second one, and the close is
    // still refused.
    if (QMessageBox* open = stopQuestion()) {
        open->raise();
        open->activateWindow();
        return false;
    }
    // The window may be gone by the time the user answers, so the callback holds a guarded
    // pointer.
    const QPointer<MainWindow> target(window);
    askBeforeStopping(window, last, [this, target, last] {
        if (last) {
            terminate();
        } else if (target) {
            // Recorded before close(), which calls this guard again straight away and would
            // otherwise ask the same question once more.
            m_confirmedCloses.append(target);
            target->close();
        }
    });
    return false;
}

// The flag check stops the closes made by terminate() from starting it again.
void MirvantaApp::windowClosed(MainWindow* window)
{
    // The last main window going ends the application, as Quit does.
    if (!m_terminating && isLastOpenWindow(window))
        terminate();
}

// Unlike allowClose(), this looks at the jobs of all main windows and at the downloads together,
// so quitting asks one question however many windows are busy.
void MirvantaApp::requestQuit()
{
    if (m_terminating)
        return;
    if (QMessageBox* open = stopQuestion()) {
        open->raise();
        open->activateWindow();
        return;
    }
    const QList<MainWindow*> windows = mainWindows();
    const bool busy = hasUnfinishedDownload() || std::any_of(windows.cbegin(), windows.cend(), [](MainWindow* window) {
                          return window->contentView() && window->contentView()->hasRunningJob();
                      });
    if (!busy) {
        terminate();
        return;
    }
    // Stays null when no content view exists, and the question is then application-modal.
    QWidget* parent = nullptr;
    if (ContentView* presenter = ContentView::presenter())
        parent = presenter->window();
    askBeforeStopping(parent, true, [this] { terminate(); });
}

void MirvantaApp::terminate()
{
    // Set before any window is closed: allowClose() then lets them all go and windowClosed() does
    // not call back into this method.
    m_terminating = true;
    // A model download stops here and takes its partial file with it.
    if (const std::shared_ptr<WhisperModelManager> models = TranscriptionSettingsPane::existingModelManager())
        models->abandonDownload();
    // Each close still runs the window's own close handling, which stores the position and ends
    // its subtitle jobs. The loop walks a separate list, so windows going away do not disturb it.
    for (MainWindow* window : mainWindows())
        window->close();
    if (m_settings)
        m_settings->close();
    // A quit function that has been set replaces the application's own quit, which is used
    // otherwise.
    if (m_quit)
        m_quit();
    else
        QCoreApplication::quit();
}
