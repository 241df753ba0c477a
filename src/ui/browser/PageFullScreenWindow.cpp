#include "ui/browser/PageFullScreenWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

PageFullScreenWindow::PageFullScreenWindow(QWebEnginePage* page, QScreen* screen) : QWidget(nullptr)
{
    setObjectName(QStringLiteral("pageFullScreenWindow"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    m_view = new QWebEngineView(this);
    m_view->setPage(page);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    auto* leave = new QAction(this);
    leave->setShortcut(Qt::Key_Escape);
    leave->setShortcutContext(Qt::WindowShortcut);
    connect(leave, &QAction::triggered, this, [this] {
        if (QWebEnginePage* shown = m_view->page())
            shown->triggerAction(QWebEnginePage::ExitFullScreen);
    });
    addAction(leave);
    if (screen)
        setGeometry(screen->geometry());
    showFullScreen();
    m_view->setFocus();
}

// The browser window's view takes the page back (or off) before this window goes.
PageFullScreenWindow::~PageFullScreenWindow() = default;

void PageFullScreenWindow::closeEvent(QCloseEvent* event)
{
    // The browser window deletes this window once the page has left full screen.
    event->ignore();
    if (QWebEnginePage* shown = m_view->page())
        shown->triggerAction(QWebEnginePage::ExitFullScreen);
}

QWebEnginePage* PageFullScreenWindow::page() const
{
    return m_view->page();
}
