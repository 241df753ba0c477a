/*
 * Wraps a SettingsView in a top-level window of fixed size, binds the closing and quitting keys to
 * it and sets its title anew when the language changes.
 */
#include "ui/settings/SettingsWindow.h"

#include "core/LocalizationManager.h"
#include "ui/settings/SettingsView.h"

#include <QAction>
#include <QVBoxLayout>

SettingsWindow::SettingsWindow(PlayerViewModel* playerVM, DownloadManagerViewModel* downloadVM,
                               SettingsView::BrowserPaneFactory browserPane, QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    // Closing deletes the window, so it has to live on the heap, and a plain pointer kept to it
    // dangles afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new SettingsView(playerVM, downloadVM, std::move(browserPane), this);
    layout->addWidget(m_view);
    setFixedSize(SettingsView::kWidth, SettingsView::kHeight);
    // The window's key table.
    const auto key = [this](const QList<QKeySequence>& keys, auto handler) {
        auto* action = new QAction(this);
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, handler);
        // A shortcut works once its action belongs to a widget of the window.
        addAction(action);
    };
    key({QKeySequence(Qt::CTRL | Qt::Key_W), QKeySequence(Qt::Key_Escape)}, [this] { close(); });
    key({QKeySequence(Qt::CTRL | Qt::Key_Q)}, [this] {
        // Read when the key is pressed, so the action may be set later; until then the key does
        // nothing.
        if (m_quit)
            m_quit();
    });
    retranslate();
    connect(&LocalizationManager::shared(), &LocalizationManager::currentLanguageChanged, this,
            &SettingsWindow::retranslate);
}

void SettingsWindow::retranslate()
{
    setWindowTitle(tr3(QStringLiteral("Settings"), QStringLiteral("환경설정"), QStringLiteral("設定")));
}
