/*
 * Exercises the queue behind playback: stepping forward and back under the repeat modes,
 * shuffling, and keeping the current index right when items are removed or moved. The tests build
 * a Playlist with queue(), call the stepping or editing methods on it, then check the returned
 * item, the order of titles and currentIndex. Table cases each start from a new playlist, so no
 * case depends on the one before it. The last test covers the names of the repeat modes, which
 * depend on the language held by the shared LocalizationManager.
 */
#include "core/LocalizationManager.h"
#include "core/Playlist.h"
#include "support/TempPreferences.h"

#include <map>

namespace {

using Mode = Playlist::RepeatMode;

// Every call makes a new id, so two items with the same name share URL and title but not the id.
MediaItem item(const QString& name)
{
    MediaItem m;
    m.id = QUuid::createUuid();
    m.url = QUrl::fromLocalFile("/media/" + name + ".mp4");
    m.title = name;
    return m;
}

Playlist queue(const QStringList& names, std::optional<int> current, Mode mode = Mode::off, bool shuffle = false)
{
    Playlist p;
    for (const QString& n : names)
        p.items.append(item(n));
    p.currentIndex = current;
    p.repeatMode = mode;
    p.isShuffleEnabled = shuffle;
    return p;
}

QStringList titles(const Playlist& p)
{
    QStringList result;
    for (const auto& m : p.items)
        result.append(m.title);
    return result;
}

// One step on a queue titled "0", "1" and so on up to count. Where returned holds an index,
// currentAfter is the same index; where it is empty, the current index must stay as it was.
struct StepCase {
    const char* name;
    int count;
    std::optional<int> current;
    Mode mode;
    bool forward;
    std::optional<int> returned;      // index of the returned item; none: nothing returned
    std::optional<int> currentAfter;
};

// Repeat one acts only going forward: from index 1 next() gives 1 again, while previous() goes to
// 0, and from 0 it gives nothing, as with repeat off. Repeat all wraps both ways, 2 to 0 and 0 to
// 2. With no current item next() starts at 0, but previous() gives nothing even under repeat all.
TEST(PlaylistTest, StepsUnderEachRepeatMode)
{
    const std::optional<int> none;
    const StepCase cases[] = {
        {"empty next", 0, none, Mode::all, true, none, none},
        {"empty previous", 0, none, Mode::one, false, none, none},
        {"no current next, off", 3, none, Mode::off, true, 0, 0},
        {"no current next, one", 3, none, Mode::one, true, 0, 0},
        {"no current previous", 3, none, Mode::all, false, none, none},
        {"middle next, off", 3, 1, Mode::off, true, 2, 2},
        {"end next, off", 3, 2, Mode::off, true, none, 2},
        {"end next, all", 3, 2, Mode::all, true, 0, 0},
        {"end next, one", 3, 2, Mode::one, true, 2, 2},
        {"middle next, one", 3, 1, Mode::one, true, 1, 1},
        {"middle previous, one", 3, 1, Mode::one, false, 0, 0},
        {"start previous, all", 3, 0, Mode::all, false, 2, 2},
        {"start previous, off", 3, 0, Mode::off, false, none, 0},
        {"start previous, one", 3, 0, Mode::one, false, none, 0},
        {"middle previous, off", 3, 2, Mode::off, false, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList names;
        for (int i = 0; i < c.count; ++i)
            names.append(QString::number(i));
        Playlist p = queue(names, c.current, c.mode);
        const Playlist before = p;
        const auto result = c.forward ? p.next() : p.previous();
        if (c.returned) {
            // Must stop the test on an empty result, since the next line dereferences it.
            ASSERT_TRUE(result);
            EXPECT_EQ(*result, before.items.at(*c.returned));
        } else {
            EXPECT_FALSE(result);
        }
        EXPECT_EQ(p.currentIndex, c.currentAfter);
        EXPECT_EQ(p.items, before.items);
    }
}

TEST(PlaylistTest, ShuffleNeverRepeatsTheCurrentItemAndIsUniform)
{
    // With a single item there is no other to pick, so shuffle returns the current one again
    // instead of nothing.
    for (Mode mode : {Mode::off, Mode::all}) {
        Playlist single = queue({"only"}, 0, mode, true);
        EXPECT_EQ(single.next()->title, QStringLiteral("only"));
        EXPECT_EQ(single.previous()->title, QStringLiteral("only"));
        EXPECT_EQ(single.currentIndex, 0);
    }
    // Repeat one wins over shuffle going forward; shuffle still applies going back.
    Playlist one = queue({"a", "b", "c"}, 1, Mode::one, true);
    EXPECT_EQ(one.next()->title, QStringLiteral("b"));
    EXPECT_NE(one.previous()->title, QStringLiteral("b"));
    // Shuffle from no current item starts at the first.
    Playlist fresh = queue({"a", "b", "c"}, std::nullopt, Mode::off, true);
    EXPECT_EQ(fresh.next()->title, QStringLiteral("a"));

    Playlist p = queue({"a", "b", "c", "d", "e"}, 2, Mode::off, true);
    std::map<int, int> counts;
    const int draws = 8000;
    for (int i = 0; i < draws; ++i) {
        // Resetting the index gives every draw the same four candidates, whichever way it steps.
        p.currentIndex = 2;
        const bool forward = i % 2 == 0;
        const auto picked = forward ? p.next() : p.previous();
        ASSERT_TRUE(picked);  // shuffle never reports the end
        ASSERT_NE(*p.currentIndex, 2);
        EXPECT_EQ(*picked, p.items.at(*p.currentIndex));
        ++counts[*p.currentIndex];
    }
    // An index that was never drawn has no map entry and the loop below would pass over it, so the
    // size is checked first. One standard deviation is sqrt(8000 * 1/4 * 3/4), about 38.7; five
    // make about 194, hence 200.
    ASSERT_EQ(counts.size(), 4u);
    for (const auto& [index, count] : counts)  // 2000 expected each; 5 standard deviations either way
        EXPECT_NEAR(count, draws / 4, 200) << index;
}

// The index drops by the number of removed items before it: removing {0, 3} with 3 current gives 3
// - 1 = 2, which is now E. If the current item itself goes, its follower takes over, or the new
// last item when there is none: removing 4 of 0 to 4 gives 3. An emptied list has no current
// index, and the index 9, past the end, is ignored.
TEST(PlaylistTest, RemoveKeepsOrClampsTheCurrentIndex)
{
    struct Case { IndexSet removed; std::optional<int> current; QStringList remaining; std::optional<int> currentAfter; };
    const Case cases[] = {
        {{1}, 3, {"A", "C", "D", "E"}, 2},
        {{3}, 3, {"A", "B", "C", "E"}, 3},
        {{0, 3}, 3, {"B", "C", "E"}, 2},
        {{4}, 4, {"A", "B", "C", "D"}, 3},
        {{0, 1, 2, 3, 4}, 2, {}, std::nullopt},
        {{0}, std::nullopt, {"B", "C", "D", "E"}, std::nullopt},
        {{4, 9}, 1, {"A", "B", "C", "D"}, 1},
    };
    for (const auto& c : cases) {
        Playlist p = queue({"A", "B", "C", "D", "E"}, c.current);
        p.remove(c.removed);
        EXPECT_EQ(titles(p), c.remaining);
        EXPECT_EQ(p.currentIndex, c.currentAfter) << c.remaining.join(',').toStdString();
    }
}

// The destination counts positions in the list before the move, and the moved items land in front
// of the item there. Moving {0} to 3 puts A before D, giving B, C, A, D with A at 2, and 4 means
// the end. Several items keep their relative order: {1, 3} to 2 puts B and D before C.
TEST(PlaylistTest, MoveKeepsTheSameItemCurrent)
{
    struct Case { IndexSet moved; int destination; std::optional<int> current; QStringList order; std::optional<int> currentAfter; };
    const Case cases[] = {
        {{0}, 3, 0, {"B", "C", "A", "D"}, 2},
        {{2, 3}, 0, 0, {"C", "D", "A", "B"}, 2},
        {{0}, 4, 1, {"B", "C", "D", "A"}, 0},
        {{1, 3}, 2, 3, {"A", "B", "D", "C"}, 2},
        {{1}, 1, 2, {"A", "B", "C", "D"}, 2},
        {{3}, 0, std::nullopt, {"D", "A", "B", "C"}, std::nullopt},
    };
    for (const auto& c : cases) {
        Playlist p = queue({"A", "B", "C", "D"}, c.current);
        p.move(c.moved, c.destination);
        EXPECT_EQ(titles(p), c.order);
        EXPECT_EQ(p.currentIndex, c.currentAfter) << c.order.join(',').toStdString();
    }
}

class RepeatModeTest : public TempPreferencesTest {};

TEST_F(RepeatModeTest, NamesAndRawValues)
{
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
    EXPECT_EQ(RepeatModes::displayName(Mode::all), QStringLiteral("Repeat All"));
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::korean);
    EXPECT_EQ(RepeatModes::displayName(Mode::one), QStringLiteral("한곡 반복"));
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::japanese);
    EXPECT_EQ(RepeatModes::displayName(Mode::off), QStringLiteral("リピートOFF"));
    for (Mode mode : RepeatModes::allCases)
        EXPECT_EQ(RepeatModes::fromRawValue(RepeatModes::rawValue(mode)), mode);
    // Text that is no mode's raw value gives nothing rather than a default mode.
    EXPECT_FALSE(RepeatModes::fromRawValue("Off"));
}

}  // namespace
