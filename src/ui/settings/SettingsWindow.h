#pragma once

#include "ui/settings/SettingsView.h"

#include <QWidget>

#include <functional>

class DownloadManagerViewModel;
class PlayerViewModel;

// The application's settings window: a fixed 820 × 580 window around SettingsView. It is
// deleted when closed, so the next opening starts a new view on the stored category. Its keys:
// Ctrl+W and Escape close it, Ctrl+Q quits as from a main window.
class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    SettingsWindow(PlayerViewModel* playerVM, DownloadManagerViewModel* downloadVM,
                   SettingsView::BrowserPaneFactory browserPane, QWidget* parent = nullptr);

    SettingsView* view() const { return m_view; }
    // What Quit (Ctrl+Q) does from this window: the application's quit, as in a main window.
    void setQuitAction(std::function<void()> quit) { m_quit = std::move(quit); }

private:
    void retranslate();

    SettingsView* m_view = nullptr;
    std::function<void()> m_quit;
};
