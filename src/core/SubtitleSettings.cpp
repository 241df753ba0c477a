/*
 * Reads and writes the subtitle settings in the shared preferences store. The id and style
 * functions pick a key, and for styles a fallback, and leave the work to the private helpers. A
 * read that finds missing or undecodable data returns a substitute without writing it back. Styles
 * and presets are written through StoredDocument::write together with a check that tells whether
 * given bytes still decode.
 */
#include "SubtitleSettings.h"

#include "core/MediaItem.h"
#include "core/StoredDocument.h"
#include "platform/Preferences.h"

namespace SubtitleSettings {

namespace {

// These strings name entries in the users' preferences; changing one makes the value stored under
// it unreachable.
const QString activePresetKey = QStringLiteral("subtitle_active_preset_id");
const QString secondaryActivePresetKey = QStringLiteral("secondary_subtitle_active_preset_id");
const QString activeStyleKey = QStringLiteral("subtitle_active_style");
const QString secondaryActiveStyleKey = QStringLiteral("secondary_subtitle_active_style");
const QString customPresetsKey = QStringLiteral("subtitle_custom_presets");

// Serves both readStyle and the check passed to StoredDocument::write, so both agree on what
// counts as a readable style. Bytes that are no JSON object and an object that is no valid preset
// give the same empty result.
std::optional<SubtitleStylePreset> decodeStyle(const QByteArray& bytes)
{
    const auto object = StoredDocument::parseObject(bytes);
    return object ? SubtitleStylePreset::fromJson(*object) : std::nullopt;
}

std::optional<QList<SubtitleStylePreset>> decodePresets(const QByteArray& bytes)
{
    const auto array = StoredDocument::parseArray(bytes);
    return array ? SubtitleStylePreset::listFromJson(*array) : std::nullopt;
}

std::optional<QUuid> readID(const QString& key)
{
    const auto text = Preferences::shared().stringValue(key);
    return text ? JsonForm::uuidFromJson(*text) : std::nullopt;
}

void writeID(const QString& key, const std::optional<QUuid>& id)
{
    if (id)
        Preferences::shared().setString(key, JsonForm::uuidToJson(*id));
    else
        Preferences::shared().remove(key);
}

SubtitleStylePreset readStyle(const QString& key, SubtitleStylePreset (*fallback)())
{
    const auto data = Preferences::shared().dataValue(key);
    if (!data)
        return fallback();
    // The argument of value_or is evaluated before the call, so fallback runs even when the stored
    // style decodes; it must have no side effects.
    return decodeStyle(*data).value_or(fallback());
}

void writeStyle(const QString& key, const SubtitleStylePreset& style)
{
    // Returning here leaves the previously stored style in force.
    const auto object = style.toJson();
    if (!object)
        return;
    StoredDocument::write(Preferences::shared(), key, StoredDocument::encode(*object),
                          [](const QByteArray& bytes) { return decodeStyle(bytes).has_value(); });
}

// Relies on the built-in list being non-empty with "Default" as its first row.
SubtitleStylePreset defaultPrimary() { return SubtitleStylePreset::builtInPresets().first(); }

}  // namespace

bool multiSubtitleAutoDetect()
{
    const QString key = QStringLiteral("multi_subtitle_auto_detect");
    auto& prefs = Preferences::shared();
    if (auto b = prefs.boolValue(key))
        return *b;
    if (auto n = prefs.doubleValue(key))
        return *n != 0.0;
    if (auto s = prefs.stringValue(key)) {
        // Text read as a Boolean, as a preferences store does: "YES"/"true"/non-zero.
        const QString t = s->trimmed().toLower();
        return t == QLatin1String("yes") || t == QLatin1String("true") || t.toDouble() != 0.0;
    }
    // Nothing above could read a value: an absent key means on, a present entry of another type
    // means off.
    return !prefs.contains(key);
}

std::optional<QUuid> activePresetID() { return readID(activePresetKey); }
void setActivePresetID(const std::optional<QUuid>& id) { writeID(activePresetKey, id); }
std::optional<QUuid> secondaryActivePresetID() { return readID(secondaryActivePresetKey); }
void setSecondaryActivePresetID(const std::optional<QUuid>& id) { writeID(secondaryActivePresetKey, id); }

SubtitleStylePreset activeStyle() { return readStyle(activeStyleKey, defaultPrimary); }
void setActiveStyle(const SubtitleStylePreset& style) { writeStyle(activeStyleKey, style); }
SubtitleStylePreset secondaryActiveStyle()
{
    return readStyle(secondaryActiveStyleKey, SubtitleStylePreset::secondaryDefault);
}
void setSecondaryActiveStyle(const SubtitleStylePreset& style) { writeStyle(secondaryActiveStyleKey, style); }

QList<SubtitleStylePreset> customPresets()
{
    const auto data = Preferences::shared().dataValue(customPresetsKey);
    if (!data)
        return {};
    return decodePresets(*data).value_or(QList<SubtitleStylePreset>{});
}

// One preset that cannot be encoded stops the whole write, so the stored list is never replaced by
// a shortened one.
void setCustomPresets(const QList<SubtitleStylePreset>& presets)
{
    const auto array = SubtitleStylePreset::listToJson(presets);
    if (!array)
        return;
    StoredDocument::write(Preferences::shared(), customPresetsKey, StoredDocument::encode(*array),
                          [](const QByteArray& bytes) { return decodePresets(bytes).has_value(); });
}

}  // namespace SubtitleSettings
