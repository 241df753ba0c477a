#pragma once

#include "ui/settings/SettingsView.h"

#include <QWidget>

class DownloadManagerViewModel;
class PlayerViewModel;

// The application's settings window: a fixed 820 × 580 window around SettingsView. It is
// deleted when closed, so the next opening starts a new view on the stored category.
class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    SettingsWindow(PlayerViewModel* playerVM, DownloadManagerViewModel* downloadVM,
                   SettingsView::BrowserPaneFactory browserPane, QWidget* parent = nullptr);

    SettingsView* view() const { return m_view; }

private:
    void retranslate();

    SettingsView* m_view = nullptr;
};
