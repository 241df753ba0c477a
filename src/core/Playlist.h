#pragma once

#include "core/MediaItem.h"

#include <QList>
#include <QString>

#include <array>
#include <optional>
#include <set>

// A set of distinct list positions, as list editing reports them.
using IndexSet = std::set<int>;

// The play queue: the items being played through, the current one, and the repeat and shuffle
// settings. Every operation keeps `currentIndex` absent or a valid index of `items`; code that
// replaces `items` wholesale sets `currentIndex` with it. Not stored.
struct Playlist {
    enum class RepeatMode { off, all, one };

    QList<MediaItem> items;
    std::optional<int> currentIndex;
    RepeatMode repeatMode = RepeatMode::off;
    bool isShuffleEnabled = false;

    bool operator==(const Playlist& other) const = default;

    // Steps forward and returns the item to play, or nothing when playback is to stop.
    // No current item: the first. Repeat one: the current item again (before shuffle).
    // Shuffle: a random other item (the only item stays). Else the next one; past the end
    // the first with repeat all, nothing with repeat off (the index stays on the last).
    std::optional<MediaItem> next();
    // Steps back: nothing without items or a current index; shuffle as in next(); else the
    // previous one, before the first the last with repeat all, nothing otherwise (repeat one
    // steps back like off).
    std::optional<MediaItem> previous();
    // Removes the items at `offsets` (positions before removal). When the current item goes,
    // the index keeps its number, capped at the new last index (absent when empty); otherwise
    // it follows its item. Playback itself is not touched.
    void remove(const IndexSet& offsets);
    // Moves the items at `offsets` as one block before the item that stood at `destination`
    // (the end when it equals the count); the current item stays current.
    void move(const IndexSet& offsets, int destination);

    // The list rules shared with the saved playlists. Positions outside the list are ignored.
    static void removeElements(QList<MediaItem>& list, const IndexSet& offsets);
    static void moveElements(QList<MediaItem>& list, const IndexSet& offsets, int destination);
};

namespace RepeatModes {
inline constexpr std::array<Playlist::RepeatMode, 3> allCases{Playlist::RepeatMode::off, Playlist::RepeatMode::all,
                                                              Playlist::RepeatMode::one};
QString rawValue(Playlist::RepeatMode mode);  // "off", "all", "one"
std::optional<Playlist::RepeatMode> fromRawValue(const QString& raw);
// "Repeat Off" / "Repeat All" / "Repeat One" in the current interface language.
QString displayName(Playlist::RepeatMode mode);
}  // namespace RepeatModes
