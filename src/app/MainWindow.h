#pragma once

#include "platform/MediaPlayer.h"

#include "app/PlayerActions.h"
#include "app/PlayerMenuCommands.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <optional>

#include "app/ContentView.h"
class PlayerViewModel;
class QAction;
class QStackedWidget;
class TermsOfServiceView;

// One main window: its own menu bar (the player commands) over either the terms gate or, once
// the terms are accepted, the window content. The content is made on acceptance, so a window
// that only ever showed the gate has nothing to close when it goes; the gate is made when it is
// first shown, so a start with the terms accepted does not build it.
//
// Full screen: the window reports its own full-screen changes to its content, and only its
// own (another window of the application going full screen does not touch this one). In full
// screen the menu bar is hidden (its shortcuts still work) and Esc leaves full screen.
class DownloadManagerViewModel;
class WebBrowserViewModel;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(PlayerViewModel* vm, const PlayerMenuCommands::WindowCommands& windowCommands, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The application's download manager, handed to the content when it is made.
    void setDownloadManager(DownloadManagerViewModel* downloads);
    // The application's browser model (asked for on the first entry into browser mode) and the
    // preview players' configuration, likewise.
    void setBrowser(BrowserModelSource browser, const MediaPlayer::Config& previewConfig);
    // The browser model once it exists (made in this window or elsewhere), for the content.
    void adoptBrowser(WebBrowserViewModel* browser);

    // Shows the gate (false) or the content (true, made on first use).
    void setTermsAccepted(bool accepted);

    ContentView* contentView() const { return m_content; }
    // The gate, once it has been shown.
    TermsOfServiceView* termsView() const { return m_terms; }
    PlayerMenuCommands* commands() const { return m_commands; }

    // The player actions of the active main window, or nothing when the active window is not a
    // main window or shows the gate. The menu items of every window ask this.
    static std::optional<PlayerActions> focusedPlayerActions();

    // Asked before the window closes; false keeps it open (the guard may ask the user and
    // close the window later).
    void setCloseGuard(std::function<bool(MainWindow*)> guard) { m_closeGuard = std::move(guard); }

signals:
    // From the gate.
    void termsAgreed();
    void quitRequested();
    // The window has closed (its close was accepted).
    void closed(MainWindow* window);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void childEvent(QChildEvent* event) override;

private:
    void showGate();

    PlayerViewModel* m_vm;
    DownloadManagerViewModel* m_downloads = nullptr;
    BrowserModelSource m_browser;
    WebBrowserViewModel* m_browserModel = nullptr;
    MediaPlayer::Config m_previewConfig;
    QStackedWidget* m_pages = nullptr;
    QWidget* m_gatePage = nullptr;
    TermsOfServiceView* m_terms = nullptr;
    QPointer<ContentView> m_content;
    PlayerMenuCommands* m_commands = nullptr;
    QAction* m_leaveFullScreen = nullptr;
    std::function<void()> m_openSettings;
    std::function<bool(MainWindow*)> m_closeGuard;
};
