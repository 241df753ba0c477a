/*
 * Checks how subtitle styles, the ids of the active presets and the user's own presets are kept in
 * the preferences. SubtitleSettings is used through static calls that work on the shared
 * preferences, so the tests plant raw values there, or reopen the file with useSharedFile() to see
 * what was really stored. Unreadable data is read as a fallback, and is copied to a backup key
 * once a save replaces it.
 */
#include "core/StoredDocument.h"
#include "core/SubtitleSettings.h"
#include "support/TempPreferences.h"

#include <QJsonDocument>

#include <cmath>

namespace {

class SubtitleSettingsTest : public TempPreferencesTest {
protected:
    // Starting from a built-in preset fills every field with a usable value; the new id and
    // cleared flag then make it a user preset.
    static SubtitleStylePreset custom(const QString& name, double fontSize)
    {
        SubtitleStylePreset p = SubtitleStylePreset::builtInPresets().at(3);
        p.id = QUuid::createUuid();
        p.name = name;
        p.fontSize = fontSize;
        p.isBuiltIn = false;
        return p;
    }
    QStringList backupsOf(const QString& key)
    {
        QStringList result;
        for (const QString& k : prefs().keys())
            if (StoredDocument::isBackupKey(k, key))
                result.append(k);
        return result;
    }
};

TEST_F(SubtitleSettingsTest, FallbacksWhenNothingOrGarbageIsStored)
{
    EXPECT_EQ(SubtitleSettings::activeStyle(), SubtitleStylePreset::builtInPresets().first());
    EXPECT_EQ(SubtitleSettings::secondaryActiveStyle(), SubtitleStylePreset::secondaryDefault());
    EXPECT_TRUE(SubtitleSettings::customPresets().isEmpty());
    EXPECT_FALSE(SubtitleSettings::activePresetID());

    // The JSON is valid and only one key is missing, yet the whole style is refused. Preset 4
    // differs from the first one, so a style that was read after all would not pass for the
    // fallback.
    QJsonObject noBuiltInFlag = *SubtitleStylePreset::builtInPresets().at(4).toJson();
    noBuiltInFlag.remove("isBuiltIn");
    prefs().setData("subtitle_active_style", QJsonDocument(noBuiltInFlag).toJson());
    prefs().setData("secondary_subtitle_active_style", "not json");
    EXPECT_EQ(SubtitleSettings::activeStyle(), SubtitleStylePreset::builtInPresets().first());
    EXPECT_EQ(SubtitleSettings::secondaryActiveStyle(), SubtitleStylePreset::secondaryDefault());

    prefs().setString("subtitle_active_preset_id", "not-a-uuid");
    EXPECT_FALSE(SubtitleSettings::activePresetID());
    // Reading a malformed id must not erase or rewrite the stored text.
    EXPECT_EQ(prefs().stringValue("subtitle_active_preset_id"), QStringLiteral("not-a-uuid"));
}

TEST_F(SubtitleSettingsTest, ActiveStylesAndIdsPersist)
{
    const SubtitleStylePreset primary = custom("Big", 40);
    const SubtitleStylePreset secondary = custom("Small", 12);
    SubtitleSettings::setActiveStyle(primary);
    SubtitleSettings::setSecondaryActiveStyle(secondary);
    SubtitleSettings::setActivePresetID(primary.id);
    SubtitleSettings::setSecondaryActivePresetID(SubtitleStylePreset::secondaryDefault().id);
    EXPECT_EQ(reloaded().stringValue("subtitle_active_preset_id"), primary.id.toString(QUuid::WithoutBraces).toUpper());

    Preferences::useSharedFile(preferencesPath());  // as the next launch sees the file
    EXPECT_EQ(SubtitleSettings::activeStyle(), primary);
    EXPECT_EQ(SubtitleSettings::secondaryActiveStyle(), secondary);
    EXPECT_EQ(SubtitleSettings::activePresetID(), primary.id);
    EXPECT_EQ(SubtitleSettings::secondaryActivePresetID(), SubtitleStylePreset::secondaryDefault().id);

    // Setting no id removes the key rather than storing an empty value.
    SubtitleSettings::setActivePresetID(std::nullopt);
    EXPECT_FALSE(reloaded().contains("subtitle_active_preset_id"));

    SubtitleStylePreset broken = primary;
    // JSON has no form for NaN, so encoding gives nothing to store.
    broken.fontSize = NAN;
    SubtitleSettings::setActiveStyle(broken);  // cannot be encoded: the stored style stays
    EXPECT_EQ(SubtitleSettings::activeStyle(), primary);
}

// The list is kept exactly as given: it is not sorted by name, and the two presets named "B" both
// survive. A later save replaces the whole list, and since the old one was readable no backup is
// made.
TEST_F(SubtitleSettingsTest, CustomPresetsPersistInOrder)
{
    const QList<SubtitleStylePreset> presets{custom("B", 30), custom("A", 10), custom("B", 31)};
    SubtitleSettings::setCustomPresets(presets);
    Preferences::useSharedFile(preferencesPath());
    EXPECT_EQ(SubtitleSettings::customPresets(), presets);
    SubtitleSettings::setCustomPresets({presets.at(1)});
    EXPECT_EQ(SubtitleSettings::customPresets(), QList<SubtitleStylePreset>{presets.at(1)});
    EXPECT_TRUE(backupsOf("subtitle_custom_presets").isEmpty());
}

TEST_F(SubtitleSettingsTest, OneBadPresetReadsAsEmptyButSavingKeepsTheOldList)
{
    const QList<SubtitleStylePreset> presets{custom("Mine", 30), custom("Other", 22)};
    QJsonArray array = *SubtitleStylePreset::listToJson(presets);
    // toObject() returns a copy, so the changed object has to be put back into the array.
    QJsonObject bad = array.at(1).toObject();
    bad.remove("shadowOffsetY");
    array.replace(1, bad);
    const QByteArray stored = QJsonDocument(array).toJson();
    prefs().setData("subtitle_custom_presets", stored);
    // The rest of the test depends on the list being unreadable, as a readable one would be
    // replaced without a backup.
    ASSERT_TRUE(SubtitleSettings::customPresets().isEmpty());

    // Saving a new preset over the unreadable list keeps that list aside, byte for byte.
    const SubtitleStylePreset added = custom("New", 18);
    SubtitleSettings::setCustomPresets({added});
    EXPECT_EQ(SubtitleSettings::customPresets(), QList<SubtitleStylePreset>{added});
    const QStringList backups = backupsOf("subtitle_custom_presets");
    ASSERT_EQ(backups.size(), 1);
    EXPECT_EQ(reloaded().dataValue(backups.first()), stored);

    // Once the document reads again, later saves make no further backups.
    SubtitleSettings::setCustomPresets({});
    EXPECT_EQ(backupsOf("subtitle_custom_presets").size(), 1);
}

TEST_F(SubtitleSettingsTest, UndecodableActiveStyleIsKeptAsideBeforeItIsReplaced)
{
    // The closing brace is missing, so this already fails as JSON. The backup must hold the same
    // broken text, while the new style becomes active.
    prefs().setData("subtitle_active_style", "{\"fontSize\": 99");
    SubtitleSettings::setActiveStyle(custom("X", 24));
    const QStringList backups = backupsOf("subtitle_active_style");
    ASSERT_EQ(backups.size(), 1);
    EXPECT_EQ(prefs().dataValue(backups.first()), QByteArray("{\"fontSize\": 99"));
    EXPECT_EQ(SubtitleSettings::activeStyle().name, QStringLiteral("X"));
}

}  // namespace
