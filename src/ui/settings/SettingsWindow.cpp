#include "ui/settings/SettingsWindow.h"

#include "core/LocalizationManager.h"
#include "ui/settings/SettingsView.h"

#include <QVBoxLayout>

SettingsWindow::SettingsWindow(PlayerViewModel* playerVM, DownloadManagerViewModel* downloadVM,
                               SettingsView::BrowserPaneFactory browserPane, QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new SettingsView(playerVM, downloadVM, std::move(browserPane), this);
    layout->addWidget(m_view);
    setFixedSize(SettingsView::kWidth, SettingsView::kHeight);
    retranslate();
    connect(&LocalizationManager::shared(), &LocalizationManager::currentLanguageChanged, this,
            &SettingsWindow::retranslate);
}

void SettingsWindow::retranslate()
{
    setWindowTitle(tr3(QStringLiteral("Settings"), QStringLiteral("환경설정"), QStringLiteral("設定")));
}
