#pragma once

#include "core/SubtitleStylePreset.h"

#include <QList>
#include <QUuid>

#include <optional>

// Accessors of the subtitle preferences shared by the player and the settings window. Every
// read goes to the preferences store; nothing is cached.
namespace SubtitleSettings {

// "multi_subtitle_auto_detect": whether subtitle files beside a video are loaded with it.
// A stored Boolean (or number) is read as a Boolean; absent, true.
bool multiSubtitleAutoDetect();

// "subtitle_active_preset_id" / "secondary_subtitle_active_preset_id": the preset a style was
// taken from. Stored as upper-case UUID text; none removes the key; text that is no UUID reads
// as none and stays stored.
std::optional<QUuid> activePresetID();
void setActivePresetID(const std::optional<QUuid>& id);
std::optional<QUuid> secondaryActivePresetID();
void setSecondaryActivePresetID(const std::optional<QUuid>& id);

// "subtitle_active_style" / "secondary_subtitle_active_style": one preset's JSON as data.
// Missing or undecodable: the "Default" built-in preset / the secondary default. A preset that
// cannot be encoded (a number that is not finite) writes nothing.
SubtitleStylePreset activeStyle();
void setActiveStyle(const SubtitleStylePreset& style);
SubtitleStylePreset secondaryActiveStyle();
void setSecondaryActiveStyle(const SubtitleStylePreset& style);

// "subtitle_custom_presets": the user's own presets, a JSON array as data, in stored order.
// Missing, undecodable or one bad element: empty. Writing replaces the whole list.
QList<SubtitleStylePreset> customPresets();
void setCustomPresets(const QList<SubtitleStylePreset>& presets);

// A write of any of these documents over one that does not decode keeps the old entry first
// under a backup key (see StoredDocument), so the user's styles are never silently lost.

}  // namespace SubtitleSettings
