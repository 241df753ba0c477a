#pragma once

#include <QWidget>

#include <functional>

class PlayerViewModel;
class QLabel;
class QMenu;
class QToolButton;
class BrowserModule;
class WebBrowserViewModel;

// The strip across the top of a main window: Player and Browser mode buttons, then, at the
// right edge, the language menu and (once the application gives it an action) Settings.
// It keeps no state: the highlight follows the model's `isBrowserMode`, every text the
// interface language, and the Browser button's red count badge the number of media the
// browser's sidebar would list (shown while there are any, in either mode).
class TopBar : public QWidget {
    Q_OBJECT
public:
    explicit TopBar(PlayerViewModel* vm, QWidget* parent = nullptr);

    // The Settings button's action; without one the button is not shown.
    void setOpenSettingsAction(std::function<void()> openSettings);
    // The application's browser model: the badge, and the page the Browser button loads when
    // the active tab shows none.
    void setBrowser(WebBrowserViewModel* browser);

    QToolButton* playerButton() const { return m_player; }
    QToolButton* browserButton() const { return m_browser; }
    QToolButton* languageButton() const { return m_language; }
    QMenu* languageMenu() const { return m_languageMenu; }
    QToolButton* settingsButton() const { return m_settings; }
    QLabel* browserBadge() const { return m_badge; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateModeButtons();
    void updateBadge();
    void retranslate();

    PlayerViewModel* m_vm;
    WebBrowserViewModel* m_browserModel = nullptr;
    BrowserModule* m_browserModule = nullptr;
    QLabel* m_badge = nullptr;
    QToolButton* m_player = nullptr;
    QToolButton* m_browser = nullptr;
    QToolButton* m_language = nullptr;
    QMenu* m_languageMenu = nullptr;
    QToolButton* m_settings = nullptr;
    std::function<void()> m_openSettings;
};
