#pragma once

#include "core/AudioTrackInfo.h"
#include "platform/PlayerItem.h"

#include <QList>
#include <QString>

#include <optional>

// How the player offers the audio tracks of its media for selection. Main thread (the fallback
// names read the interface language); no side effects.
namespace AudioTrackDescriptions {

// The two-letter code of a track's language tag ("eng" and "en" give "en", "jpn" gives "ja");
// a tag without a two-letter code keeps its own lower-cased form; empty for none or "und".
QString languageCode(const QString& tag);

// One entry per track, in the media's order, each with a new id and its position as `index`.
// `name` is the track's title; untitled, the language's name in the interface language, or
// "Track n" when it has no language either. `displayName` is `name` followed by the language's
// name in that language itself in parentheses ("Japanese (日本語)"), or `name` alone when no such
// name exists.
QList<AudioTrackInfo> describe(const QList<AudioTrack>& tracks);

// The position of the selected track, if one is selected.
std::optional<int> selectedIndex(const QList<AudioTrack>& tracks);

}  // namespace AudioTrackDescriptions
