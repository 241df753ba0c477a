/*
 * Formats a row's duration, keeping a missing one apart from zero.
 */
#include "ui/library/PlaylistRow.h"

#include "core/PlaybackTimeFormat.h"

std::optional<QString> PlaylistRow::durationText() const
{
    if (!item.duration)
        return std::nullopt;
    return formatPlaybackTime(*item.duration);
}
