#pragma once

#include "platform/MediaPlayer.h"

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>

#include "app/CloseRequestFilter.h"
#include "app/MainWindow.h"
#include "ui/settings/SettingsWindow.h"
class DownloadManagerViewModel;
class WebBrowserViewModel;
class DownloadVariantChooser;
class PlayerViewModel;


// The application: it makes the one player model of the process, opens main windows, shows the
// terms gate in every one of them until "tos_accepted" is stored, and titles every window after
// the media being played ("Mirvanta Beta" while nothing is open).
//
// The gate is decided by the stored flag alone: storing it (from any window, or from anywhere
// else that writes the preferences) switches every open window to its content at once.
//
// While media plays, its resume position is stored every `positionSaveInterval` ms besides
// on open, close and quit.
//
// At construction it removes the job work folders that a killed run left (JobWorkFolder).
//
// Main thread only; the QApplication must exist.
class MirvantaApp : public QObject {
    Q_OBJECT
public:
    // `playerConfig` goes to the player model (tests pass null outputs).
    explicit MirvantaApp(const MediaPlayer::Config& playerConfig = {}, QObject* parent = nullptr);
    static constexpr int positionSaveInterval = 5000;
    ~MirvantaApp() override;

    PlayerViewModel* playerViewModel() const { return m_vm; }
    // The one download manager of the process.
    DownloadManagerViewModel* downloadManager() const { return m_downloads; }
    // The one browser model of the process, made with the first call (the first entry into
    // browser mode, or the settings' Browser pane), which loads the browser module; null when
    // the module cannot be loaded.
    WebBrowserViewModel* browser();
    // The browser model if it has been made.
    WebBrowserViewModel* loadedBrowser() const { return m_browser; }

    bool tosAccepted() const;
    void setTosAccepted(bool accepted);

    // The current media's name, else "Mirvanta Beta".
    QString windowTitle() const;

    // Shows the settings window: a new one on the stored category, or the open one raised.
    void openSettings();
    // The settings window while it is open.
    SettingsWindow* settingsWindow() const { return m_settings; }

    // Opens and shows another main window at the default size (870 × 650).
    MainWindow* newWindow();
    // The open main windows, oldest first.
    QList<MainWindow*> mainWindows() const;

    // Opens media named on the command line: now when the terms are accepted, else as soon as
    // they are. Queued like files chosen in the open panel. May come before the first window:
    // the picture's render context is made with the application (where the player draws with
    // the render API) and kept until the first window shows it, so mpv reads the file and
    // decodes its first picture while that window is built.
    void openURLs(const QList<QUrl>& urls);

    // The addresses of command-line arguments: paths (relative to `workingDirectory`) and
    // file, http and https URLs; anything else is put in `rejected` and left out.
    // Application attributes that must be set before the QApplication exists.
    static void setUpApplicationAttributes();

    static QList<QUrl> urlsFromArguments(const QStringList& arguments, const QString& workingDirectory,
                                         QStringList* rejected = nullptr);

    // Ends the application: closes every window (each stores its position, closes the media
    // and ends its jobs), then quits the event loop. Tests replace the last step.
    void terminate();
    // The menu's Quit: while a subtitle job of some window runs or a download runs or waits, it
    // first asks (Quit / Cancel); otherwise, and on Quit, it terminates.
    void requestQuit();
    // The question of `requestQuit` or of a window's close, while it is up.
    QMessageBox* stopQuestion() const { return m_question && m_question->isVisible() ? m_question.data() : nullptr; }
    // A download is being prepared, waits for its start, transfers or merges; or an on-device
    // model is being downloaded.
    bool hasUnfinishedDownload() const;
    void setQuitHandler(std::function<void()> quit) { m_quit = std::move(quit); }

signals:
    void tosAcceptedChanged(bool accepted);
    // The browser model was just made (`loadedBrowser`), before any page loads in it. (The
    // model's type belongs to the browser module, so the signal does not carry it.)
    void browserCreated();

private:
    void applyTermsFlag();
    // The model's request to move the key window into or out of full screen.
    void toggleWindowFullScreen();
    void updateTitles();
    // A main window's close: the last one quits as Quit does; one whose job runs (or, the last,
    // with a download unfinished) asks first.
    bool allowClose(MainWindow* window);
    void windowClosed(MainWindow* window);
    bool isLastOpenWindow(MainWindow* window) const;
    void askBeforeStopping(QWidget* parent, bool quitting, std::function<void()> confirmed);

    PlayerViewModel* m_vm = nullptr;
    DownloadManagerViewModel* m_downloads = nullptr;
    WebBrowserViewModel* m_browser = nullptr;
    MediaPlayer::Config m_playerConfig;
    std::unique_ptr<DownloadVariantChooser> m_qualityPrompt;
    QList<QPointer<MainWindow>> m_windows;
    QPointer<SettingsWindow> m_settings;
    QList<QUrl> m_pendingURLs;
    // The player's render context until the first window's surface has it.
    std::shared_ptr<void> m_renderingHold;
    std::function<void()> m_quit;
    bool m_lastAccepted = false;
    bool m_terminating = false;
    QPointer<QMessageBox> m_question;
    // Windows whose close the user confirmed; their next close goes through.
    QList<QPointer<MainWindow>> m_confirmedCloses;
    // Stores the resume position every few seconds while playing, so that a crash or a kill
    // loses at most that much.
    QTimer m_positionSaving;
    // A main window's close button while one of its sheets is up (on X11).
    std::unique_ptr<CloseRequestFilter> m_closeRequests;
};
