#pragma once

#include "core/MediaItem.h"

#include <QString>

#include <optional>

// A row of a play list: the speaker symbol and a bold title for the playing entry, the music
// note otherwise, and the duration at the trailing edge when the item has one.
struct PlaylistRow {
    MediaItem item;
    bool isPlaying = false;

    QString symbol() const
    {
        return isPlaying ? QStringLiteral("speaker.wave.2.fill") : QStringLiteral("music.note");
    }
    // "MM:SS" below one hour, "H:MM:SS" from one hour on; none without a duration.
    std::optional<QString> durationText() const;
};
