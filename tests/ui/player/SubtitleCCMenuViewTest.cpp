#include "ui/player/SubtitleCCMenuView.h"

#include "PlayerModelFixture.h"
#include "core/LocalizationManager.h"

#include <QAction>
#include <QKeySequence>

#include <gtest/gtest.h>

namespace {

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
    const auto rows = [&] { return open(view->displayMenu()); };

    rows().at(1)->trigger();
    EXPECT_EQ(enabled(), QList<bool>({false, true, false}));
    EXPECT_EQ(view->iconColor(), view->palette().color(QPalette::Active, QPalette::Highlight));
    EXPECT_FALSE(view->showsBadge());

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
    EXPECT_EQ(rows.at(0)->iconText(), QStringLiteral("Rock & Roll.srt")) << "the name as the menu draws it";
    EXPECT_TRUE(QKeySequence::mnemonic(rows.at(0)->text()).isEmpty()) << "no Alt shortcut from the name";
}

TEST_F(SubtitleCCMenuViewTest, TurnOffDisablesEveryTrack)
{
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
    EXPECT_TRUE(find(view->displayMenu(), "자막 끄기"));
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::japanese);
    EXPECT_EQ(view->toolTip(), "字幕表示設定");
    EXPECT_TRUE(find(view->displayMenu(), "字幕をオフ"));
}

}  // namespace
