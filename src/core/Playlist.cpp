/*
 * Steps through the play queue and edits it, with one optional index as the only record of
 * position. next() and previous() write that index and return a copy of the item; remove() and
 * move() edit the list through the two static helpers and then repair the index. The helpers know
 * nothing of the index, so they work on any list of items. The functions at the end turn repeat
 * modes into raw text and back, and into translated labels.
 */
#include "Playlist.h"

#include "core/LocalizationManager.h"

#include <QRandomGenerator>

#include <random>

namespace {

// A uniform position in [0, count) from the system's random source; the distribution keeps the
// choice free of modulo bias.
int randomIndex(int count)
{
    // Both bounds are inclusive, hence count - 1. `count` must be at least 1, since a range that
    // ends below its start is undefined.
    std::uniform_int_distribution<int> distribution(0, count - 1);
    return distribution(*QRandomGenerator::system());
}

// A random index other than `current`; with one item, the current one.
int otherRandomIndex(int count, int current)
{
    if (count <= 1)
        return current;
    // Drawing from one slot fewer avoids a retry loop. With count 4 and current 1, the picks 0, 1,
    // 2 become 0, 2, 3, each equally likely.
    const int pick = randomIndex(count - 1);
    return pick < current ? pick : pick + 1;  // the candidates in ascending order, current skipped
}

}  // namespace

std::optional<MediaItem> Playlist::next()
{
    if (items.isEmpty())
        return std::nullopt;
    // A start without a position takes the first item even when shuffle is on.
    if (!currentIndex) {
        currentIndex = 0;
        return items.first();
    }
    if (repeatMode == RepeatMode::one)
        return items.at(*currentIndex);
    if (isShuffleEnabled) {
        currentIndex = otherRandomIndex(int(items.size()), *currentIndex);
        return items.at(*currentIndex);
    }
    const int n = *currentIndex + 1;
    if (n < items.size()) {
        currentIndex = n;
        return items.at(n);
    }
    if (repeatMode == RepeatMode::all) {
        currentIndex = 0;
        return items.first();
    }
    return std::nullopt;
}

std::optional<MediaItem> Playlist::previous()
{
    if (items.isEmpty() || !currentIndex)
        return std::nullopt;
    // No history of played items is kept: stepping back under shuffle draws a new random item, not
    // the one heard before.
    if (isShuffleEnabled) {
        currentIndex = otherRandomIndex(int(items.size()), *currentIndex);
        return items.at(*currentIndex);
    }
    const int p = *currentIndex - 1;
    if (p >= 0) {
        currentIndex = p;
        return items.at(p);
    }
    if (repeatMode == RepeatMode::all) {
        currentIndex = int(items.size()) - 1;
        return items.last();
    }
    return std::nullopt;
}

void Playlist::removeElements(QList<MediaItem>& list, const IndexSet& offsets)
{
    // Highest position first, so a removal never shifts one still to come: {1, 3} on A B C D drops
    // D, then B.
    for (auto it = offsets.rbegin(); it != offsets.rend(); ++it)
        if (*it >= 0 && *it < list.size())
            list.removeAt(*it);
}

void Playlist::moveElements(QList<MediaItem>& list, const IndexSet& offsets, int destination)
{
    QList<MediaItem> moved;
    QList<MediaItem> rest;
    // Counts the unmoved items before `destination`, which turns a position in the old list into
    // one in `rest`. For A B C D with offsets {0, 2} and destination 3, only B counts, so A C goes
    // in at 1 and gives B A C D.
    int insertAt = 0;
    for (int i = 0; i < list.size(); ++i) {
        if (offsets.count(i)) {
            moved.append(list.at(i));
        } else {
            if (i < destination)
                ++insertAt;
            rest.append(list.at(i));
        }
    }
    for (int i = 0; i < moved.size(); ++i)
        rest.insert(insertAt + i, moved.at(i));
    list = rest;
}

void Playlist::remove(const IndexSet& offsets)
{
    const int countBefore = int(items.size());
    removeElements(items, offsets);
    if (!currentIndex)
        return;
    const int current = *currentIndex;
    if (offsets.count(current)) {
        // The current item is gone, so the one that slid into its place becomes current: A B C at
        // index 1 without B leaves index 1 on C. At index 2 without C, the cap gives 1.
        if (items.isEmpty())
            currentIndex.reset();
        else
            currentIndex = std::min(current, int(items.size()) - 1);
        return;
    }
    // Each removed item before the current one shifts it down by one: at index 3 of four items,
    // removing {0, 2} leaves index 1.
    int below = 0;
    for (int offset : offsets)
        if (offset >= 0 && offset < countBefore && offset < current)
            ++below;
    currentIndex = current - below;
}

void Playlist::move(const IndexSet& offsets, int destination)
{
    // The id is noted before the reorder because the old index may name another item afterwards.
    // If items share an id, the search below settles on the first.
    std::optional<QUuid> currentId;
    if (currentIndex && *currentIndex >= 0 && *currentIndex < items.size())
        currentId = items.at(*currentIndex).id;
    moveElements(items, offsets, destination);
    if (!currentId)
        return;
    currentIndex.reset();
    for (int i = 0; i < items.size(); ++i) {
        if (items.at(i).id == *currentId) {
            currentIndex = i;
            break;
        }
    }
}

namespace RepeatModes {

QString rawValue(Playlist::RepeatMode mode)
{
    switch (mode) {
    case Playlist::RepeatMode::off: return QStringLiteral("off");
    case Playlist::RepeatMode::all: return QStringLiteral("all");
    case Playlist::RepeatMode::one: return QStringLiteral("one");
    }
    return QStringLiteral("off");
}

std::optional<Playlist::RepeatMode> fromRawValue(const QString& raw)
{
    // Searching through rawValue() keeps both directions in step. The match is exact, including
    // case, and a mode missing from allCases would not be found.
    for (auto mode : allCases)
        if (raw == rawValue(mode))
            return mode;
    return std::nullopt;
}

QString displayName(Playlist::RepeatMode mode)
{
    switch (mode) {
    case Playlist::RepeatMode::off: return tr3("Repeat Off", "반복 끄기", "リピートOFF");
    case Playlist::RepeatMode::all: return tr3("Repeat All", "전체 반복", "全曲リピート");
    case Playlist::RepeatMode::one: return tr3("Repeat One", "한곡 반복", "1曲リピート");
    }
    return {};
}

}  // namespace RepeatModes
