/*
 * Builds one style from the first built-in preset and the older stored keys, makes it active, and
 * records a flag so that later calls return at once.
 */
#include "playback/SubtitlePreferenceMigration.h"

#include "core/SubtitleSettings.h"
#include "core/SubtitleStylePreset.h"
#include "platform/Preferences.h"

namespace SubtitlePreferenceMigration {

void migrateLegacySubtitleSettings()
{
    Preferences& prefs = Preferences::shared();
    const QString flag = QStringLiteral("subtitle_settings_migrated_v2");
    if (prefs.boolOr(flag, false))
        return;

    SubtitleStylePreset style = SubtitleStylePreset::builtInPresets().first();
    const QString fontSize = QStringLiteral("subtitleFontSize");
    // The contains check keeps the preset's size when the key is absent; without it the fallback 0
    // would become the size.
    if (prefs.contains(fontSize))
        style.fontSize = prefs.doubleOr(fontSize, 0);
    // A stored word that matches none of the three gives white, while a missing key leaves the
    // preset's colour as it is.
    if (const auto color = prefs.stringValue(QStringLiteral("subtitleColor"))) {
        if (*color == QStringLiteral("노란색"))
            style.textColor = {1, 1, 0, 1};
        else if (*color == QStringLiteral("녹색"))
            style.textColor = {0, 0.84, 0, 1};
        else if (*color == QStringLiteral("하늘색"))
            style.textColor = {0, 1, 1, 1};
        else
            style.textColor = {1, 1, 1, 1};
    }
    if (const auto position = prefs.stringValue(QStringLiteral("subtitlePosition"))) {
        if (*position == QStringLiteral("상단"))
            style.verticalPositionPercent = 0.12;
        else if (*position == QStringLiteral("중앙"))
            style.verticalPositionPercent = 0.5;
        else
            style.verticalPositionPercent = 0.88;
    }
    const QString opacity = QStringLiteral("subtitleBackgroundOpacity");
    if (prefs.contains(opacity))
        style.backgroundOpacity = prefs.doubleOr(opacity, 0);

    SubtitleSettings::setActiveStyle(style);
    SubtitleSettings::setActivePresetID(std::nullopt);
    // Set last, so a run cut short before this line is repeated in full by the next call.
    prefs.setBool(flag, true);
}

}  // namespace SubtitlePreferenceMigration
