/*
 * Runs the move of old subtitle preference keys into a style preset against temporary preferences,
 * starting from no old keys, from old values of several kinds, and from a store already marked as
 * moved. The tests fill the preferences first, call migrateLegacySubtitleSettings and read the
 * outcome back through SubtitleSettings. A boolean in the same store marks the move as done: the
 * migration sets it, and a run that finds it set writes nothing.
 */
#include "playback/SubtitlePreferenceMigration.h"

#include "core/SubtitleSettings.h"
#include "core/SubtitleStylePreset.h"
#include "support/TempPreferences.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using SubtitlePreferenceMigration::migrateLegacySubtitleSettings;

class SubtitlePreferenceMigrationTest : public TempPreferencesTest {
protected:
    const QString flag = QStringLiteral("subtitle_settings_migrated_v2");
    // The first built-in preset is the base onto which the old values are laid.
    static SubtitleStylePreset defaultPreset() { return SubtitleStylePreset::builtInPresets().first(); }
};

TEST_F(SubtitlePreferenceMigrationTest, AFirstRunWithoutLegacyKeysSelectsTheDefaultStyle)
{
    // Another preset is active beforehand, so a migration that did nothing would be noticed.
    SubtitleStylePreset stale = SubtitleStylePreset::builtInPresets().at(2);
    SubtitleSettings::setActiveStyle(stale);
    SubtitleSettings::setActivePresetID(stale.id);
    SubtitleSettings::setSecondaryActivePresetID(stale.id);

    migrateLegacySubtitleSettings();
    EXPECT_EQ(SubtitleSettings::activeStyle(), defaultPreset());
    EXPECT_FALSE(prefs().contains(QStringLiteral("subtitle_active_preset_id")));
    EXPECT_EQ(SubtitleSettings::secondaryActivePresetID(), stale.id);  // the secondary is not touched
    EXPECT_EQ(prefs().boolValue(flag), true);
    EXPECT_EQ(reloaded().boolValue(flag), true);
}

TEST_F(SubtitlePreferenceMigrationTest, LegacyValuesMapOntoTheDefaultPreset)
{
    struct Case {
        std::optional<QString> color;
        std::optional<QString> position;
        CodableColor textColor;
        double vertical;
    };
    const CodableColor white{1, 1, 1, 1};
    // A missing key and an unknown value differ. Without a key the preset's own value stays, while
    // text that is not one of the known Korean labels falls back to white or to the bottom
    // position: "yellow" gives white and "top" gives 0.88.
    const Case cases[] = {
        {QStringLiteral("노란색"), QStringLiteral("상단"), {1, 1, 0, 1}, 0.12},
        {QStringLiteral("녹색"), QStringLiteral("중앙"), {0, 0.84, 0, 1}, 0.5},
        {QStringLiteral("하늘색"), QStringLiteral("하단"), {0, 1, 1, 1}, 0.88},
        {QStringLiteral("흰색"), QStringLiteral("top"), white, 0.88},
        {QStringLiteral("yellow"), std::nullopt, white, defaultPreset().verticalPositionPercent},
        {std::nullopt, QStringLiteral("상단"), defaultPreset().textColor, 0.12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.color.value_or("-").toStdString() + " / " + c.position.value_or("-").toStdString());
        // The previous case left the flag set, which would make this run do nothing. Its old keys
        // must go too, or they would leak into cases that leave one out.
        prefs().remove(flag);
        prefs().remove(QStringLiteral("subtitleColor"));
        prefs().remove(QStringLiteral("subtitlePosition"));
        if (c.color)
            prefs().setString(QStringLiteral("subtitleColor"), *c.color);
        if (c.position)
            prefs().setString(QStringLiteral("subtitlePosition"), *c.position);
        migrateLegacySubtitleSettings();
        // Starting from the full preset makes the comparison cover the fields that must not
        // change.
        SubtitleStylePreset expected = defaultPreset();
        expected.textColor = c.textColor;
        expected.verticalPositionPercent = c.vertical;
        EXPECT_EQ(SubtitleSettings::activeStyle(), expected);
    }

    // The integer stored as a colour counts as absent, not as an unknown label, so the preset's
    // colour stays.
    prefs().remove(flag);
    prefs().setInteger(QStringLiteral("subtitleFontSize"), 28);
    prefs().setDouble(QStringLiteral("subtitleBackgroundOpacity"), 0.4);
    prefs().setInteger(QStringLiteral("subtitleColor"), 3);  // not a string: colour unchanged
    prefs().remove(QStringLiteral("subtitlePosition"));
    migrateLegacySubtitleSettings();
    SubtitleStylePreset expected = defaultPreset();
    expected.fontSize = 28;
    expected.backgroundOpacity = 0.4;
    EXPECT_EQ(SubtitleSettings::activeStyle(), expected);
    EXPECT_EQ(prefs().integerValue(QStringLiteral("subtitleFontSize")), 28);  // old keys stay
}

TEST_F(SubtitlePreferenceMigrationTest, ARunFlagMeansNothingIsWritten)
{
    prefs().setBool(flag, true);
    // Would turn the active style yellow if the flag were ignored.
    prefs().setString(QStringLiteral("subtitleColor"), QStringLiteral("노란색"));
    const SubtitleStylePreset custom = SubtitleStylePreset::builtInPresets().at(3);
    SubtitleSettings::setActiveStyle(custom);
    SubtitleSettings::setActivePresetID(custom.id);
    // Created after the writes above, so that it counts only what the migration changes.
    QSignalSpy changed(&prefs(), &Preferences::changed);

    migrateLegacySubtitleSettings();
    EXPECT_TRUE(changed.isEmpty());
    EXPECT_EQ(SubtitleSettings::activeStyle(), custom);
    EXPECT_EQ(SubtitleSettings::activePresetID(), custom.id);
}

}  // namespace
