#pragma once

#include <QWidget>

#include <functional>

class PlayerViewModel;
class QMenu;
class QToolButton;

// The strip across the top of a main window: Player and Browser mode buttons, then, at the
// right edge, the language menu and (once the application gives it an action) Settings.
// It keeps no state: the highlight follows the model's `isBrowserMode`, every text the
// interface language.
class TopBar : public QWidget {
    Q_OBJECT
public:
    explicit TopBar(PlayerViewModel* vm, QWidget* parent = nullptr);

    // The Settings button's action; without one the button is not shown.
    void setOpenSettingsAction(std::function<void()> openSettings);

    QToolButton* playerButton() const { return m_player; }
    QToolButton* browserButton() const { return m_browser; }
    QToolButton* languageButton() const { return m_language; }
    QMenu* languageMenu() const { return m_languageMenu; }
    QToolButton* settingsButton() const { return m_settings; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateModeButtons();
    void retranslate();

    PlayerViewModel* m_vm;
    QToolButton* m_player = nullptr;
    QToolButton* m_browser = nullptr;
    QToolButton* m_language = nullptr;
    QMenu* m_languageMenu = nullptr;
    QToolButton* m_settings = nullptr;
    std::function<void()> m_openSettings;
};
