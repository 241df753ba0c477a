/*
 * Builds a button whose click only stores the API category as the selected one; SettingsView
 * listens for that preference and changes the pane.
 */
#include "ui/settings/SettingsNavigationButton.h"

#include "ui/settings/SettingsCategory.h"
#include "ui/settings/SettingsStyle.h"
#include "platform/Preferences.h"

SettingsNavigationButton::SettingsNavigationButton(const QString& title, const QString& systemImage, QWidget* parent)
    : QPushButton(title, parent), m_systemImage(systemImage)
{
    setFont(SettingsStyle::caption());
    // The tint is read once, here, so a later palette change doesn't recolour the icon.
    setIcon(SettingsStyle::icon(systemImage, palette().color(QPalette::ButtonText)));
    connect(this, &QPushButton::clicked, this, [] {
        Preferences::shared().setString(SettingsCategories::preferenceKey(),
                                        SettingsCategories::rawValue(SettingsCategory::api));
    });
}
