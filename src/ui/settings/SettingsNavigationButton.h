#pragma once

#include <QPushButton>
#include <QString>

// A small bordered button that switches the settings window to the API & Auth category: it
// writes "api" under "settings_selected_category", whatever its title or symbol, and the
// window follows the stored category.
class SettingsNavigationButton : public QPushButton {
    Q_OBJECT
public:
    SettingsNavigationButton(const QString& title, const QString& systemImage, QWidget* parent = nullptr);

    QString systemImage() const { return m_systemImage; }

private:
    QString m_systemImage;
};
