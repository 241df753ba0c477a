/*
 * Operates MoreMenuView's menus through their actions and checks both what the rows say and what
 * they write into the player model and the subtitle settings. Rows are looked up by their
 * displayed text, so the current language decides which strings match. Which rows exist depends on
 * the model's state, and tests therefore set tracks, bookmarks or repeat points first and usually
 * fetch a submenu again after a change. Some tests go further and measure the shown menu, counting
 * pixels for separators, check marks and colours that the action properties alone cannot prove.
 */
#include "ui/player/MoreMenuView.h"

#include "PlayerModelFixture.h"
#include "core/LocalizationManager.h"
#include "core/SubtitleSettings.h"
#include "platform/FileChooser.h"

#include <QFileInfo>
#include <QImage>

#include <QSignalSpy>

#include <cstdlib>
#include <functional>

#include <gtest/gtest.h>

namespace {

using Mode = PlayerViewModel::AspectRatioMode;

class MoreMenuViewTest : public PlayerModelTest {
protected:
    void SetUp() override
    {
        PlayerModelTest::SetUp();
        view = std::make_unique<MoreMenuView>(vm.get());
    }
    void TearDown() override
    {
        // The view was built on a plain pointer to the model, so it goes before the base class
        // tears down.
        view.reset();
        PlayerModelTest::TearDown();
    }
    // The search also reaches into submenus: "Set Point A" is found from here although it sits
    // under "A-B Repeat". A text that appears in more than one menu needs the search to start at
    // its submenu.
    QAction* item(const QString& text) { return find(view->moreMenu(), text); }
    // Gives null both when the row is missing and when it has no submenu. Tests that expect the
    // submenu to change call this again instead of keeping the earlier pointer.
    QMenu* submenu(const QString& title)
    {
        QAction* action = item(title);
        return action ? action->menu() : nullptr;
    }
    // Only the track's identity and name are set, with no file behind them. That is enough for the
    // "Subtitle Style" row to appear.
    void addTrack()
    {
        SubtitleTrack track;
        track.id = QUuid::createUuid();
        track.displayName = "movie.srt";
        vm->setSubtitleTracks({track});
    }
    std::unique_ptr<MoreMenuView> view;
};

TEST_F(MoreMenuViewTest, TopLevelWithoutMediaHasEveryGroupAndSeparator)
{
    const QStringList top = texts(view->moreMenu());
    // The two separators in a row enclose the place of the subtitle group, which is empty without
    // a track.
    EXPECT_EQ(top, QStringList({"A-B Repeat", "─", "Bookmarks", "─", "Aspect Ratio", "Video Adjustments…", "─", "─",
                                "Repeat Mode", "Shuffle", "─", "Sleep Timer", "─", "Save Screenshot…", "Open File…", "─",
                                "Fullscreen (Ctrl+F)"}))
        << top.join('|').toStdString();
    // Without media these rows stay in the menu and are only disabled.
    for (const char* text : {"Set Point A", "Add Bookmark at Current Position", "Save Screenshot…"})
        EXPECT_FALSE(item(text)->isEnabled()) << text;
    addTrack();
    // The subtitle row brings a separator of its own. Positions 6 and 7 were both separators; now
    // 6 is a separator, 7 the new row, and 8 and 9 are separators again.
    EXPECT_EQ(texts(view->moreMenu()).mid(6, 4), QStringList({"─", "Subtitle Style", "─", "─"}));
}

TEST_F(MoreMenuViewTest, AdjacentSeparatorsAreBothDrawn)
{
    QMenu* menu = view->moreMenu();
    emit menu->aboutToShow();
    menu->popup(QPoint(0, 0));
    // Row geometry is dependable only once the menu has been laid out and shown.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    const QList<QAction*> actions = menu->actions();
    int drawn = 0;
    int adjacentPairs = 0;
    for (qsizetype i = 0; i < actions.size(); ++i) {
        if (!actions[i]->isSeparator())
            continue;
        // Qt's menus by default merge neighbouring separators, and a merged one takes up no
        // height. Asking for the geometry catches that, while the list of actions would look the
        // same.
        EXPECT_GT(menu->actionGeometry(actions[i]).height(), 0) << "separator " << i << " is collapsed";
        ++drawn;
        if (i + 1 < actions.size() && actions[i + 1]->isSeparator())
            ++adjacentPairs;
    }
    // Seven is the number of separators in the top level without a subtitle track, and the one
    // adjacent pair is the empty subtitle place.
    EXPECT_EQ(drawn, 7);
    EXPECT_EQ(adjacentPairs, 1);
    menu->hide();
}

TEST_F(MoreMenuViewTest, AspectRatioRowsWriteOnlyAChange)
{
    QMenu* menu = submenu("Aspect Ratio");
    EXPECT_EQ(texts(menu), QStringList({"Fit", "Fill Width", "Fill Height", "Fill", "Stretch"}));
    QSignalSpy changed(vm.get(), &PlayerViewModel::aspectRatioModeChanged);
    // Fit is already the mode at the start, so choosing it must not emit a change.
    find(menu, "Fit")->trigger();
    EXPECT_EQ(changed.count(), 0);
    find(menu, "Stretch")->trigger();
    EXPECT_EQ(vm->aspectRatioMode(), Mode::stretch);
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(MoreMenuViewTest, BookmarkRowsSeekAndDeleteAllEmptiesTheList)
{
    ASSERT_TRUE(loadClip());
    // The names run against the times on purpose, which shows that the rows keep the names they
    // were given and do not number themselves.
    vm->setBookmarks({PlaybackBookmark{QUuid::createUuid(), 0.5, "Bookmark 2"},
                      PlaybackBookmark{QUuid::createUuid(), 1.75, "Bookmark 1"}});
    QMenu* menu = submenu("Bookmarks");
    const QStringList rows = texts(menu);
    // Cutting at the first separator leaves out the row that adds a bookmark. Times are cut to
    // whole seconds, so 0.5 reads 00:00 and 1.75 reads 00:01.
    EXPECT_EQ(rows.mid(rows.indexOf("─")), QStringList({"─", "Bookmark 2 — 00:00", "Bookmark 1 — 00:01", "─", "Delete All Bookmarks"}));
    find(menu, "Bookmark 1 — 00:01")->trigger();
    // The seek uses the stored 1.75 and not the 00:01 shown in the row.
    EXPECT_DOUBLE_EQ(vm->currentTime(), 1.75);
    find(menu, "Delete All Bookmarks")->trigger();
    EXPECT_TRUE(vm->bookmarks().isEmpty());
    // An empty list takes its separators along, not just the bookmark rows.
    EXPECT_FALSE(texts(submenu("Bookmarks")).contains("─"));
}

TEST_F(MoreMenuViewTest, ABButtonCyclesAndClearRepeatOnlyWithBothPoints)
{
    ASSERT_TRUE(loadClip());
    // The first point is deliberately set later than the second. When B arrives at 0.5 the two are
    // swapped, so that A is 0.5 and B is 2.0.
    vm->seek(2.0);
    EXPECT_EQ(texts(submenu("A-B Repeat")), QStringList({"Set Point A"}));
    find(submenu("A-B Repeat"), "Set Point A")->trigger();
    EXPECT_EQ(vm->abRepeatA(), 2.0);
    vm->seek(0.5);
    find(submenu("A-B Repeat"), "Set Point B")->trigger();
    EXPECT_EQ(vm->abRepeatA(), 0.5);
    EXPECT_EQ(vm->abRepeatB(), 2.0);
    // The first row changes its text with the state, from "Set Point A" to "Set Point B" to
    // "Clear". "Clear Repeat" joins it once both points are set.
    EXPECT_EQ(texts(submenu("A-B Repeat")), QStringList({"Clear", "Clear Repeat"}));
    find(submenu("A-B Repeat"), "Clear")->trigger();
    EXPECT_FALSE(vm->abRepeatA());
    EXPECT_FALSE(vm->abRepeatB());

    // The points are set again so that the second way of clearing is tried on its own.
    vm->setAbRepeatA(1.0);
    vm->setAbRepeatB(2.0);
    find(submenu("A-B Repeat"), "Clear Repeat")->trigger();
    EXPECT_FALSE(vm->abRepeatA());
    EXPECT_FALSE(vm->abRepeatB());
}

TEST_F(MoreMenuViewTest, AddedBookmarksAreListedInTimeOrder)
{
    ASSERT_TRUE(loadClip());
    // The later position is bookmarked first. Numbers follow the order of adding and rows follow
    // the time, so "Bookmark 2" at 00:01 comes before "Bookmark 1" at 00:02.
    vm->seek(2.0);
    item("Add Bookmark at Current Position")->trigger();
    vm->seek(1.0);
    item("Add Bookmark at Current Position")->trigger();
    const QStringList rows = texts(submenu("Bookmarks"));
    EXPECT_EQ(rows.mid(0, 4), QStringList({"Add Bookmark at Current Position", "─", "Bookmark 2 — 00:01", "Bookmark 1 — 00:02"}));
}

TEST_F(MoreMenuViewTest, SleepTimerStartsAndOnlyCancelsWhileRunning)
{
    EXPECT_EQ(texts(submenu("Sleep Timer")), QStringList({"15 min", "30 min", "45 min", "60 min", "90 min"}));
    find(submenu("Sleep Timer"), "90 min")->trigger();
    EXPECT_TRUE(vm->isSleepTimerActive());
    // The remaining time is in seconds, so 90 minutes give 90 × 60 = 5400, read before the
    // countdown has taken anything off.
    EXPECT_EQ(vm->sleepTimerRemaining(), 5400.0);
    EXPECT_EQ(texts(submenu("Sleep Timer")), QStringList({"Cancel Timer"}));
    find(submenu("Sleep Timer"), "Cancel Timer")->trigger();
    EXPECT_FALSE(vm->isSleepTimerActive());
    EXPECT_FALSE(vm->sleepTimerRemaining());
    EXPECT_EQ(texts(submenu("Sleep Timer")).size(), 5);
}

TEST_F(MoreMenuViewTest, FullscreenEntersAndLeaves)
{
    int toggles = 0;
    // A counter takes the place of the real window switch. It must run once on entering and once
    // on leaving, which makes two.
    vm->setFullScreenWindowToggle([&] { ++toggles; });
    item("Fullscreen (Ctrl+F)")->trigger();
    EXPECT_TRUE(vm->isFullScreen());
    // Entering fullscreen hides the library, and leaving brings it back.
    EXPECT_FALSE(vm->isLibraryVisible());
    item("Fullscreen (Ctrl+F)")->trigger();
    EXPECT_FALSE(vm->isFullScreen());
    EXPECT_TRUE(vm->isLibraryVisible());
    EXPECT_EQ(toggles, 2);
}

TEST_F(MoreMenuViewTest, ScreenshotSavesThePictureWhereTheUserChooses)
{
    ASSERT_TRUE(loadClip());
    const QString path = tempPath("shot.png");
    FileChooser::setTestResponder([&](const FileChooser::Request&) { return QList<QUrl>{QUrl::fromLocalFile(path)}; });
    item("Save Screenshot…")->trigger();
    // The file exists before the PNG is complete: wait until it reads as an image.
    const bool saved = QTest::qWaitFor([&] { return !QImage(path).isNull(); }, 10000);
    // Removed before the ASSERT, which could leave the test early with a responder still referring
    // to the local path.
    FileChooser::setTestResponder({});
    ASSERT_TRUE(saved);
    EXPECT_EQ(QImage(path).size(), QSize(320, 180));
}

TEST_F(MoreMenuViewTest, AudioTrackRowsSelectTheTrack)
{
    vm->openMedia(QUrl::fromLocalFile(MediaFixtures::twoAudioTracks()));
    // The tracks become known only after the file has been opened, and the "Audio Track" row is
    // not there without them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm->audioTracks().size() == 2; }, 10000));
    QMenu* menu = submenu("Audio Track");
    ASSERT_TRUE(menu);
    const QList<QAction*> rows = open(menu);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[0]->isChecked());
    rows[1]->trigger();
    // The model stores the track's own index, so the row is compared through the track and not by
    // its position in the menu.
    EXPECT_EQ(vm->selectedAudioTrackIndex(), vm->audioTracks().at(1).index);
    EXPECT_TRUE(open(submenu("Audio Track")).at(1)->isChecked());
}

TEST_F(MoreMenuViewTest, PresetsListBuiltInThenCustomAndApplyTheChoice)
{
    addTrack();
    // A copy of a built-in preset with its own id, name and font size, so that it cannot be
    // mistaken for the original when styles are compared.
    SubtitleStylePreset mine = SubtitleStylePreset::builtInPresets().at(2);
    mine.id = QUuid::createUuid();
    mine.name = "Mine";
    mine.isBuiltIn = false;
    mine.fontSize = 31;
    SubtitleSettings::setCustomPresets({mine});
    // A dragged position is set up beforehand, because applying a preset has to reset it.
    vm->setSubtitleDragOffsetY(-40);
    vm->setIsDragOffsetActive(true);

    ASSERT_TRUE(find(submenu("Subtitle Style"), "Presets"));
    // Looked up anew on each call, so that the check marks are read from the menu as it is after
    // the choice.
    const auto presets = [&] { return find(submenu("Subtitle Style"), "Presets")->menu(); };
    QStringList expected;
    for (const SubtitleStylePreset& p : SubtitleStylePreset::builtInPresets())
        expected << p.name;
    expected << "Mine";
    EXPECT_EQ(texts(presets()), expected);
    EXPECT_EQ(texts(submenu("Subtitle Style")).first(), "Presets");

    find(presets(), "Mine")->trigger();
    // The whole preset becomes the style, and its id is kept both in the model and in the
    // settings.
    EXPECT_EQ(vm->subtitleStyle(), mine);
    EXPECT_EQ(vm->selectedPresetID(), mine.id);
    EXPECT_EQ(SubtitleSettings::activePresetID(), mine.id);
    EXPECT_DOUBLE_EQ(vm->subtitleDragOffsetY(), 0);
    EXPECT_FALSE(vm->isDragOffsetActive());
    QStringList checked;
    for (QAction* a : open(presets()))
        if (a->isChecked())
            checked << a->text();
    EXPECT_EQ(checked, QStringList({"Mine"}));

    // Stored names are shown untranslated.
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::korean);
    // The submenus are now found by their Korean titles, yet the preset names inside must match
    // the same list as before.
    QMenu* korean = find(submenu("자막 스타일"), "프리셋")->menu();
    EXPECT_EQ(texts(korean), expected);
}

// Stored names are shown as named in both submenus that list them: an "&" is no mnemonic.
// The chosen row's check mark follows its text, at the row's end.
TEST_F(MoreMenuViewTest, StoredNamesReadAsNamedAndTheCheckMarkFollowsThem)
{
    addTrack();
    // Qt takes a single "&" in an action's text as a mnemonic and draws "&&" as one "&". The names
    // cover one in the middle, a doubled one and one at the start.
    const QStringList names{"Rock & Roll", "Rock && Roll", "&Leading"};
    QList<SubtitleStylePreset> custom;
    QList<AudioTrackInfo> tracks;
    for (const QString& name : names) {
        SubtitleStylePreset preset = SubtitleStylePreset::builtInPresets().at(0);
        preset.id = QUuid::createUuid();
        preset.name = name;
        preset.isBuiltIn = false;
        custom.append(preset);
        // The index is the list's size before the append, so the tracks are numbered 0, 1 and 2.
        tracks.append(AudioTrackInfo{QUuid::createUuid(), int(tracks.size()), name, QString(), name});
    }
    SubtitleSettings::setCustomPresets(custom);
    // The second name is chosen in both submenus, here by preset id and below by track index, so
    // the loop can expect the mark at row 1 in either.
    vm->setSelectedPresetID(custom.at(1).id);
    vm->setAudioTracks(tracks);
    vm->setSelectedAudioTrackIndex(1);
    const struct {
        const char* name;
        std::function<QMenu*()> menu;
    } submenus[] = {
        {"Presets", [&] { return find(submenu("Subtitle Style"), "Presets")->menu(); }},
        {"Audio Track", [&] { return submenu("Audio Track"); }},
    };
    // Ink: anything well apart from the menu's ground.
    const QColor ground = view->moreMenu()->palette().color(QPalette::Active, QPalette::Window);
    // Comparing the distance in lightness works on light and dark palettes alike, and the
    // threshold ignores faint shading.
    const auto ink = [ground](const QColor& pixel) { return std::abs(pixel.lightness() - ground.lightness()) > 60; };
    for (const auto& sub : submenus) {
        SCOPED_TRACE(sub.name);
        QMenu* menu = sub.menu();
        ASSERT_TRUE(menu);
        QList<QAction*> rows;
        for (QAction* action : open(menu)) {
            // The icon text is the action's text with mnemonic markers removed, so it matches the
            // plain name. The filter also skips the built-in presets in the same menu.
            if (names.contains(action->iconText()))
                rows.append(action);
        }
        ASSERT_EQ(rows.size(), names.size());
        for (int i = 0; i < names.size(); ++i) {
            EXPECT_EQ(rows[i]->iconText(), names[i]) << "the name as the menu draws it";
            EXPECT_TRUE(QKeySequence::mnemonic(rows[i]->text()).isEmpty()) << "no Alt shortcut from " << names[i].toStdString();
            EXPECT_EQ(rows[i]->isChecked(), i == 1);
        }
        // Right of its text the chosen row has its mark, the others nothing; before the text
        // (its first points, inside the frame) no row has anything.
        for (int i = 0; i < names.size(); ++i) {
            // The name is taken to start 8 points into the row, and 2 more leave room for the edge
            // of its last letter. A name 60 points wide is thus searched from 70 onwards.
            const int textEnd = 8 + menu->fontMetrics().horizontalAdvance(names[i]) + 2;
            const int after = pixelsOf(menu, names[i], textEnd, -2, ink);
            if (i == 1)
                EXPECT_GT(after, 10);
            else
                EXPECT_EQ(after, 0) << names[i].toStdString();
            // Points 2 to 7 lie between the frame and the start of the text, where a mark in the
            // usual leading column would show up.
            EXPECT_EQ(pixelsOf(menu, names[i], 2, 7, ink), 0) << names[i].toStdString();
        }
    }
}

// "Delete All Bookmarks" is drawn in the destructive colour; the bookmark rows are not.
TEST_F(MoreMenuViewTest, DeleteAllBookmarksIsDrawnAsDestructive)
{
    ASSERT_TRUE(loadClip());
    vm->setBookmarks({PlaybackBookmark{QUuid::createUuid(), 0.5, "Bookmark 1"}});
    QMenu* menu = submenu("Bookmarks");
    ASSERT_TRUE(menu);
    open(menu);
    // Green and blue are limited as well, since white or light grey text also has a high red
    // value.
    const auto red = [](const QColor& pixel) { return pixel.red() > 180 && pixel.green() < 140 && pixel.blue() < 140; };
    EXPECT_GT(pixelsOf(menu, "Delete All Bookmarks", 0, -1, red), 20);
    EXPECT_EQ(pixelsOf(menu, "Bookmark 1 — 00:00", 0, -1, red), 0);
}

TEST_F(MoreMenuViewTest, SubtitleSizeWritesTheActiveStyleAndClearsThePreset)
{
    addTrack();
    // A preset is selected first so that its clearing can be seen: once the size is changed by
    // hand, the style no longer is that preset.
    vm->setSelectedPresetID(SubtitleStylePreset::builtInPresets().at(1).id);
    QMenu* sizes = find(submenu("Subtitle Style"), "Subtitle Size")->menu();
    EXPECT_EQ(texts(sizes), QStringList({"14pt", "18pt", "20pt", "24pt", "28pt", "32pt", "40pt"}));
    find(sizes, "24pt")->trigger();
    EXPECT_DOUBLE_EQ(vm->subtitleStyle().fontSize, 24);
    // The new size has to reach the saved settings as well as the model, and the two styles must
    // agree in full.
    EXPECT_DOUBLE_EQ(SubtitleSettings::activeStyle().fontSize, 24);
    EXPECT_EQ(SubtitleSettings::activeStyle(), vm->subtitleStyle());
    EXPECT_FALSE(vm->selectedPresetID());
    EXPECT_FALSE(SubtitleSettings::activePresetID());
    QStringList checked;
    for (QAction* a : open(find(submenu("Subtitle Style"), "Subtitle Size")->menu()))
        if (a->isChecked())
            checked << a->text();
    EXPECT_EQ(checked, QStringList({"24pt"}));
    for (QAction* a : open(find(submenu("Subtitle Style"), "Presets")->menu()))
        EXPECT_FALSE(a->isChecked()) << a->text().toStdString();

    SubtitleStylePreset odd = vm->subtitleStyle();
    // A size of 23 is not among the offered rows, so none may be checked, not even the nearby
    // 24pt.
    odd.fontSize = 23;
    vm->setSubtitleStyle(odd);
    for (QAction* a : open(find(submenu("Subtitle Style"), "Subtitle Size")->menu()))
        EXPECT_FALSE(a->isChecked()) << a->text().toStdString();
}

TEST_F(MoreMenuViewTest, ResetDragPositionOnlyAfterADrag)
{
    addTrack();
    // The row is absent until a drag is active and disappears again after the reset.
    EXPECT_FALSE(find(submenu("Subtitle Style"), "Reset Drag Position"));
    // Offset and flag are set by hand in place of a mouse drag, and the reset has to clear both.
    vm->setSubtitleDragOffsetY(-40);
    vm->setIsDragOffsetActive(true);
    find(submenu("Subtitle Style"), "Reset Drag Position")->trigger();
    EXPECT_DOUBLE_EQ(vm->subtitleDragOffsetY(), 0);
    EXPECT_FALSE(vm->isDragOffsetActive());
    EXPECT_FALSE(find(submenu("Subtitle Style"), "Reset Drag Position"));
}

TEST_F(MoreMenuViewTest, RepeatAndShuffleWriteThePlaylist)
{
    QMenu* repeat = submenu("Repeat Mode");
    EXPECT_EQ(texts(repeat), QStringList({"Repeat Off", "Repeat All", "Repeat One"}));
    find(repeat, "Repeat One")->trigger();
    EXPECT_EQ(vm->playlist().repeatMode, Playlist::RepeatMode::one);
    EXPECT_TRUE(find(submenu("Repeat Mode"), "Repeat One")->isChecked());

    item("Shuffle")->trigger();
    EXPECT_TRUE(vm->playlist().isShuffleEnabled);
    // The row is fetched again after the change so that its check mark is read from the current
    // menu, and triggering it once more switches shuffle off.
    QAction* shuffle = item("Shuffle");
    EXPECT_TRUE(shuffle->isChecked());
    shuffle->trigger();
    EXPECT_FALSE(vm->playlist().isShuffleEnabled);
}

TEST_F(MoreMenuViewTest, VideoAdjustmentsFlipsAndOpenFileIsDeferred)
{
    item("Video Adjustments…")->trigger();
    EXPECT_TRUE(vm->isVideoAdjustmentsPanelVisible());
    item("Video Adjustments…")->trigger();
    EXPECT_FALSE(vm->isVideoAdjustmentsPanelVisible());

    item("Open File…")->trigger();
    // The importer must not appear while the menu's action is still being handled, so it is still
    // absent when trigger returns and shows up on a later turn of the event loop.
    EXPECT_FALSE(vm->isImporterPresented());
    EXPECT_TRUE(QTest::qWaitFor([&] { return vm->isImporterPresented(); }, 1000));
}

TEST_F(MoreMenuViewTest, TextsFollowTheLanguage)
{
    // The rows are looked up after the switch on the view that already exists, so it has to follow
    // the language without being rebuilt. "한곡 반복" is a submenu row, which covers the nested menus
    // too.
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::korean);
    EXPECT_TRUE(item("A-B 구간 반복"));
    EXPECT_TRUE(item("비율 맞춤"));
    EXPECT_TRUE(item("한곡 반복"));
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::japanese);
    EXPECT_TRUE(item("アスペクト比"));
    EXPECT_TRUE(item("シャッフル"));
    EXPECT_TRUE(item("ファイルを開く…"));
}

}  // namespace
