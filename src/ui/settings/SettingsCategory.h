#pragma once

#include <QList>
#include <QString>

#include <optional>

// The categories of the settings window, in sidebar order. The raw values are what
// "settings_selected_category" stores; any view opens the window on a category by writing one.
enum class SettingsCategory { subtitles, video, browser, downloads, api, transcription, translation, prompt };

namespace SettingsCategories {

const QList<SettingsCategory>& allCases();
// "settings_selected_category".
QString preferenceKey();
QString rawValue(SettingsCategory category);
// Exact, case-sensitive match; anything else is none.
std::optional<SettingsCategory> fromRawValue(const QString& text);
// fromRawValue, with Subtitles for anything that is not a category.
SettingsCategory parse(const QString& text);
// The sidebar texts in the current interface language.
QString title(SettingsCategory category);
QString summary(SettingsCategory category);

}  // namespace SettingsCategories
