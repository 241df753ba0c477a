/*
 * Tests the subtitle button and its menu: tracks are put into the model, and the button's icon,
 * badge and rows are read back. Triggering a row changes the model, and the button must follow.
 * Opening the menu makes its rows anew, so the tests fetch actions again after each change instead
 * of keeping old ones. One test goes further and measures the drawn pixels of a row, because the
 * order and the colours of its parts can't be read from the action alone.
 */
#include "ui/player/SubtitleCCMenuView.h"

#include "PlayerModelFixture.h"
#include "core/LocalizationManager.h"

#include <QAction>
#include <QKeySequence>

#include "ui/player/PlayerMenu.h"

#include <algorithm>
#include <cstdlib>

#include <gtest/gtest.h>

namespace {

// Every call gives a new id, so tracks with equal names stay distinct. An empty code means a track
// without a language.
SubtitleTrack track(const QString& code, const QString& name, bool enabled)
{
    SubtitleTrack t;
    t.id = QUuid::createUuid();
    t.languageCode = code;
    t.displayName = name;
    t.isEnabled = enabled;
    return t;
}

class SubtitleCCMenuViewTest : public PlayerModelTest {
protected:
    void SetUp() override
    {
        PlayerModelTest::SetUp();
        view = std::make_unique<SubtitleCCMenuView>(vm.get());
    }
    void TearDown() override
    {
        view.reset();
        PlayerModelTest::TearDown();
    }
    std::unique_ptr<SubtitleCCMenuView> view;
};

TEST_F(SubtitleCCMenuViewTest, DisabledWithoutTracks)
{
    EXPECT_FALSE(view->isEnabled());
    // One track is enough to enable the button even while it is off, but then there is nothing to
    // turn off.
    vm->setSubtitleTracks({track("", "a.srt", false)});
    EXPECT_TRUE(view->isEnabled());
    EXPECT_FALSE(find(view->displayMenu(), "Turn Off Subtitles")->isEnabled());
}

TEST_F(SubtitleCCMenuViewTest, IconColourAndBadgeFollowTheEnabledCount)
{
    const QPalette palette = view->palette();
    struct Case {
        int enabled;
        int counted;  // the model lists at most two enabled tracks
        QColor colour;
        bool badge;
    };
    // No track on gives the placeholder colour, one the highlight colour, two orange with a badge.
    // Asking for three gives the same as two, because the model stops at two.
    const Case cases[] = {{0, 0, palette.color(QPalette::Active, QPalette::PlaceholderText), false},
                          {1, 1, palette.color(QPalette::Active, QPalette::Highlight), false},
                          {2, 2, QColor(255, 149, 0), true},
                          {3, 2, QColor(255, 149, 0), true}};
    for (const Case& c : cases) {
        QList<SubtitleTrack> tracks;
        for (int i = 0; i < 3; ++i)
            tracks.append(track("en", QString::number(i), i < c.enabled));
        vm->setSubtitleTracks(tracks);
        EXPECT_EQ(view->enabledTrackCount(), c.counted);
        EXPECT_EQ(view->iconColor(), c.colour) << c.enabled;
        EXPECT_EQ(view->showsBadge(), c.badge) << c.enabled;
    }
}

TEST_F(SubtitleCCMenuViewTest, RowsToggleOnlyTheirTrackAndTheIconFollows)
{
    vm->setSubtitleTracks({track("", "a.srt", false), track("en", "b.en.srt", false), track("", "c.srt", false)});
    const auto enabled = [&] {
        QList<bool> flags;
        for (const SubtitleTrack& t : vm->subtitleTracks())
            flags << t.isEnabled;
        return flags;
    };
    // Reopens the menu at each call, so a row's check mark and action match the model at that
    // moment.
    const auto rows = [&] { return open(view->displayMenu()); };

    rows().at(1)->trigger();
    EXPECT_EQ(enabled(), QList<bool>({false, true, false}));
    EXPECT_EQ(view->iconColor(), view->palette().color(QPalette::Active, QPalette::Highlight));
    EXPECT_FALSE(view->showsBadge());

    // Turning on a second track must leave the first one on; these rows are not exclusive.
    rows().at(0)->trigger();
    EXPECT_EQ(enabled(), QList<bool>({true, true, false}));
    EXPECT_TRUE(view->showsBadge());
    const QList<QAction*> shown = rows();
    EXPECT_TRUE(shown.at(0)->isChecked());
    EXPECT_TRUE(shown.at(1)->isChecked());
    EXPECT_FALSE(shown.at(2)->isChecked());

    rows().at(1)->trigger();
    EXPECT_EQ(enabled(), QList<bool>({true, false, false}));
    EXPECT_FALSE(view->showsBadge());
}

TEST_F(SubtitleCCMenuViewTest, ATrackNamedWithAnAmpersandShowsItAsNamed)
{
    vm->setSubtitleTracks({track("", "Rock & Roll.srt", false)});
    const QList<QAction*> rows = open(view->displayMenu());
    ASSERT_FALSE(rows.isEmpty());
    // A single ampersand in an action's text marks a shortcut letter and is not drawn. iconText()
    // gives the text with such marks resolved, so it shows whether the name survived.
    EXPECT_EQ(rows.at(0)->iconText(), QStringLiteral("Rock & Roll.srt")) << "the name as the menu draws it";
    EXPECT_TRUE(QKeySequence::mnemonic(rows.at(0)->text()).isEmpty()) << "no Alt shortcut from the name";
}

// A row: the flag and the language's name, then the track's name in the secondary style, the
// check mark last (only while the track is on).
TEST_F(SubtitleCCMenuViewTest, ARowIsTheLanguageThenTheNameInTheSecondaryStyleAndTheCheckMarkLast)
{
    vm->setSubtitleTracks({track("ko", "movie.ko.srt", true), track("", "plain.srt", false)});
    QMenu* menu = view->displayMenu();
    // Each opening makes the rows anew: what they say is read before the next one.
    const QList<QAction*> rows = open(menu);
    ASSERT_GE(rows.size(), 2);
    const QStringList titles{rows[0]->iconText(), rows[1]->iconText()};
    const QStringList secondaries{PlayerMenu::secondaryText(rows[0]), PlayerMenu::secondaryText(rows[1])};
    const QColor ground = menu->palette().color(QPalette::Active, QPalette::Window);
    const QFontMetrics metrics = menu->fontMetrics();
    // The darkest ink (lowest lightness) from `from` to `to` points into the row.
    const auto darkest = [&](const QString& row, int from, int to) {
        int lowest = 255;
        // Used only to visit the pixels: the test rejects each one, and the count is ignored. If
        // nothing is visited the result stays 255, the lightest value.
        pixelsOf(menu, row, from, to, [&lowest](const QColor& pixel) {
            lowest = std::min(lowest, pixel.lightness());
            return false;
        });
        return lowest;
    };
    // Counts a pixel as drawn when it differs from the background by more than 60 in lightness,
    // whether darker or lighter.
    const auto ink = [ground](const QColor& pixel) { return std::abs(pixel.lightness() - ground.lightness()) > 60; };
    const struct {
        const char* name;
        QString language;
        QString displayName;
        bool on;
    } cases[] = {
        {"a Korean track, on", SubtitleCCMenuView::rowText(vm->subtitleTracks().at(0)).section("  ", 0, 0), "movie.ko.srt", true},
        {"a track without a language, off", QString(), "plain.srt", false},
    };
    ASSERT_TRUE(cases[0].language.startsWith(SubtitleTrack::flagEmoji("ko") + " "));
    for (int i = 0; i < 2; ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(secondaries[i], c.displayName);
        const QString& row = titles[i];
        EXPECT_TRUE(row.endsWith(c.displayName));
        // The check mark must not be part of the text; it is looked for as pixels further down.
        EXPECT_FALSE(row.startsWith(QChar(0x2713)));
        // Text starts 8 points into the row, and a gap of 6 follows the language. A language 90
        // points wide puts the name at 8 + 90 + 6 = 104; without one it starts at 8.
        const int nameStart = c.language.isEmpty() ? 8 : 8 + metrics.horizontalAdvance(c.language) + 6;
        const int nameEnd = nameStart + metrics.horizontalAdvance(c.displayName);
        // The name is drawn lighter than the text colour.
        const int name = darkest(row, nameStart, nameEnd);
        EXPECT_LT(name, 200) << "the name is drawn";
        // The secondary style must be clearly lighter than normal text, by more than 30, yet still
        // dark enough to pass the check above.
        EXPECT_GT(name, menu->palette().color(QPalette::Active, QPalette::Text).lightness() + 30);
        if (!c.language.isEmpty()) {
            // Starts after the flag, whose own colours would otherwise be taken for the text's,
            // and ends before the gap.
            const int language = darkest(row, 8 + metrics.horizontalAdvance(SubtitleTrack::flagEmoji("ko") + " "), nameStart - 6);
            EXPECT_LT(language, name - 30) << "the language in the text colour";
        }
        // The check mark after the name, only while on; nothing before the row's text.
        const int marks = pixelsOf(menu, row, nameEnd + 2, -2, ink);
        EXPECT_EQ(marks > 10, c.on) << marks;
        // Stricter than the line above for a track that is off: not even a few stray pixels are
        // allowed.
        EXPECT_TRUE(c.on || marks == 0) << marks;
        EXPECT_EQ(pixelsOf(menu, row, 2, 7, ink), 0);
    }
}

TEST_F(SubtitleCCMenuViewTest, TurnOffDisablesEveryTrack)
{
    // A mix of on and off, so turning off has to clear both enabled tracks without switching on
    // the middle one.
    vm->setSubtitleTracks({track("", "a.srt", true), track("", "b.srt", false), track("", "c.srt", true)});
    QAction* off = find(view->displayMenu(), "Turn Off Subtitles");
    ASSERT_TRUE(off->isEnabled());
    off->trigger();
    for (const SubtitleTrack& t : vm->subtitleTracks())
        EXPECT_FALSE(t.isEnabled) << t.displayName.toStdString();
    EXPECT_EQ(view->enabledTrackCount(), 0);
    EXPECT_FALSE(find(view->displayMenu(), "Turn Off Subtitles")->isEnabled());
}

TEST_F(SubtitleCCMenuViewTest, RowTextsCarryFlagLanguageAndName)
{
    // Without a language code the row is the bare name, with no flag or leading spaces.
    EXPECT_EQ(SubtitleCCMenuView::rowText(track("", "movie.srt", false)), "movie.srt");
    const QString korean = SubtitleCCMenuView::rowText(track("ko", "movie.ko.srt", false));
    EXPECT_TRUE(korean.startsWith(SubtitleTrack::flagEmoji("ko") + " ")) << korean.toStdString();
    EXPECT_TRUE(korean.endsWith("movie.ko.srt"));
}

TEST_F(SubtitleCCMenuViewTest, TextsFollowTheLanguage)
{
    vm->setSubtitleTracks({track("", "a.srt", true)});
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::korean);
    EXPECT_EQ(view->toolTip(), "자막 표시 설정");
    // The button's tooltip changes at once, while the entry is read after a new opening of the
    // menu.
    EXPECT_TRUE(find(view->displayMenu(), "자막 끄기"));
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::japanese);
    EXPECT_EQ(view->toolTip(), "字幕表示設定");
    EXPECT_TRUE(find(view->displayMenu(), "字幕をオフ"));
}

}  // namespace
