#include "app/MainWindow.h"

#include "app/ContentView.h"
#include "app/TermsOfServiceView.h"
#include "playback/PlayerViewModel.h"

#include <QAction>
#include <QApplication>
#include <QChildEvent>
#include <QCloseEvent>
#include <QDialog>
#include <QWindowStateChangeEvent>
#include <QGridLayout>
#include <QMenuBar>
#include <QStackedWidget>

MainWindow::MainWindow(PlayerViewModel* vm, const PlayerMenuCommands::WindowCommands& windowCommands, QWidget* parent)
    : QMainWindow(parent), m_vm(vm), m_openSettings(windowCommands.openSettings)
{
    PlayerMenuCommands::WindowCommands commands = windowCommands;
    if (!commands.closeWindow)
        commands.closeWindow = [this] { close(); };
    m_commands = new PlayerMenuCommands(menuBar(), &MainWindow::focusedPlayerActions, commands, this);
    // The menu bar is hidden in full screen, and a hidden menu bar's shortcuts do not fire: the
    // window carries the same actions, so every shortcut works in both states.
    for (QAction* action : menuBar()->findChildren<QAction*>())
        if (!action->shortcut().isEmpty())
            addAction(action);
    // Esc leaves full screen; outside it the key belongs to whatever has the focus.
    m_leaveFullScreen = new QAction(this);
    m_leaveFullScreen->setShortcut(QKeySequence(Qt::Key_Escape));
    m_leaveFullScreen->setShortcutContext(Qt::WindowShortcut);
    m_leaveFullScreen->setEnabled(false);
    connect(m_leaveFullScreen, &QAction::triggered, this, [this] {
        if (m_content && m_vm->isFullScreen())
            m_vm->exitFullScreen();
        else
            showNormal();
    });
    addAction(m_leaveFullScreen);

    m_pages = new QStackedWidget(this);
    setCentralWidget(m_pages);
}

void MainWindow::showGate()
{
    if (!m_gatePage) {
        // The gate keeps its fixed size, centred in the window.
        m_gatePage = new QWidget(m_pages);
        auto* centre = new QGridLayout(m_gatePage);
        m_terms = new TermsOfServiceView(m_gatePage);
        centre->addWidget(m_terms, 0, 0, Qt::AlignCenter);
        m_pages->addWidget(m_gatePage);
        connect(m_terms, &TermsOfServiceView::agreed, this, &MainWindow::termsAgreed);
        connect(m_terms, &TermsOfServiceView::quitRequested, this, &MainWindow::quitRequested);
    }
    m_pages->setCurrentWidget(m_gatePage);
}

MainWindow::~MainWindow() = default;

void MainWindow::setDownloadManager(DownloadManagerViewModel* downloads)
{
    m_downloads = downloads;
    if (m_content)
        m_content->setDownloadManager(downloads);
}

void MainWindow::setBrowser(BrowserModelSource browser, const MediaPlayer::Config& previewConfig)
{
    m_browser = browser;
    m_previewConfig = previewConfig;
    if (m_content)
        m_content->setBrowser(browser, previewConfig);
}

void MainWindow::adoptBrowser(WebBrowserViewModel* browser)
{
    m_browserModel = browser;
    if (m_content)
        m_content->adoptBrowser(browser);
}

void MainWindow::setTermsAccepted(bool accepted)
{
    if (!accepted) {
        showGate();
        return;
    }
    if (!m_content) {
        m_content = new ContentView(m_vm, m_pages);
        m_content->setDownloadManager(m_downloads);
        m_content->setBrowser(m_browser, m_previewConfig);
        m_content->adoptBrowser(m_browserModel);
        if (m_openSettings)
            m_content->setOpenSettingsAction(m_openSettings);
        m_pages->addWidget(m_content);
    }
    m_pages->setCurrentWidget(m_content);
}

std::optional<PlayerActions> MainWindow::focusedPlayerActions()
{
    QWidget* active = QApplication::activeWindow();
    auto* window = qobject_cast<MainWindow*>(active ? active->window() : nullptr);
    if (!window || !window->m_content || window->m_pages->currentWidget() != window->m_content)
        return std::nullopt;
    return window->m_content->makePlayerActions();
}

void MainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    // Full screen shows the content alone.
    menuBar()->setVisible(!isFullScreen());
    m_leaveFullScreen->setEnabled(isFullScreen());
    if (!m_content)
        return;
    // Only this window's own changes reach the model: another window going full screen (the
    // settings window, a second main window) leaves this one's panels alone.
    const bool wasFullScreen = static_cast<QWindowStateChangeEvent*>(event)->oldState() & Qt::WindowFullScreen;
    const bool fullScreen = isFullScreen();
    if (wasFullScreen != fullScreen)
        m_vm->windowFullScreenChanged(fullScreen);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (m_closeGuard && !m_closeGuard(this)) {
        event->ignore();
        return;
    }
    if (m_content)
        m_content->disappear();
    QMainWindow::closeEvent(event);
    if (event->isAccepted())
        emit closed(this);
}

void MainWindow::childEvent(QChildEvent* event)
{
    QMainWindow::childEvent(event);
    // A sheet is window-modal: while it is up this window's shortcuts do not reach it, yet the
    // application's Quit must stay at hand. (Polished: the dialog is fully made by then.)
    if (event->type() != QEvent::ChildPolished)
        return;
    auto* dialog = qobject_cast<QDialog*>(event->child());
    QAction* quit = m_commands ? m_commands->action(QStringLiteral("quit")) : nullptr;
    if (dialog && quit && !dialog->actions().contains(quit))
        dialog->addAction(quit);
}
