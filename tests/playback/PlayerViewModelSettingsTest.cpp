// The model's state without media: construction, the stored settings and their read-back,
// assignment effects, style comparison, the aspect modes and the loading state.
#include "playback/PlayerViewModel.h"

#include "core/LocalizationManager.h"
#include "core/SubtitleSettings.h"
#include "support/TempPreferences.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Tests build their models through makeModel() rather than in a set-up step, because the model
// reads the stored settings while it is constructed. A test that needs stored values writes them
// with prefs() first and then makes the model; a second model over the same store shows what the
// first one left there.
class PlayerViewModelSettingsTest : public TempPreferencesTest {
protected:
    // The caller owns the model. Each call constructs a new one with both outputs set to "null",
    // so one test can compare several models over one store.
    std::unique_ptr<PlayerViewModel> makeModel()
    {
        MediaPlayer::Config config;
        config.videoOutput = "null";
        config.audioOutput = "null";
        return std::make_unique<PlayerViewModel>(config);
    }
};

}  // namespace

TEST_F(PlayerViewModelSettingsTest, EmptyStoreGivesDefaultsAndWritesOnlyTheSubtitleEntriesBack)
{
    // Nothing is written before this line, so the values below are the fallbacks the model uses
    // for missing keys.
    auto model = makeModel();
    EXPECT_FALSE(model->autoPlayOnSelection());
    EXPECT_EQ(model->brightness(), 0);
    EXPECT_EQ(model->contrast(), 1);
    EXPECT_EQ(model->saturation(), 1);
    EXPECT_EQ(model->fullscreenFontScale(), 1.5);
    EXPECT_EQ(model->secondaryFullscreenFontScale(), 1.3);
    EXPECT_EQ(model->mediaLoadingState(), PlayerViewModel::MediaLoadingState::idle());
    EXPECT_EQ(model->volume(), 1.0f);
    EXPECT_DOUBLE_EQ(model->videoAspectRatio(), 16.0 / 9.0);
    EXPECT_TRUE(model->isLibraryVisible());
    EXPECT_TRUE(model->savedLibraryVisible());
    EXPECT_EQ(model->aspectRatioMode(), PlayerViewModel::AspectRatioMode::fit);
    // The starting style is the first built-in preset. Tests that need a visible change therefore
    // take the preset at index 1 or 2.
    EXPECT_EQ(model->subtitleStyle(), SubtitleStylePreset::builtInPresets().first());

    // The checks from here on look at the store instead of the model, to tell which fallbacks were
    // written back during construction.
    const Preferences stored = reloaded();
    EXPECT_EQ(stored.doubleValue(QStringLiteral("subtitle_drag_offset_y")), 0.0);
    EXPECT_EQ(stored.boolValue(QStringLiteral("subtitle_drag_offset_active")), false);
    EXPECT_EQ(stored.doubleValue(QStringLiteral("subtitle_fullscreen_font_scale")), 1.5);
    EXPECT_EQ(stored.doubleValue(QStringLiteral("secondary_subtitle_drag_offset_y")), 0.0);
    EXPECT_EQ(stored.boolValue(QStringLiteral("secondary_subtitle_drag_offset_active")), false);
    EXPECT_EQ(stored.doubleValue(QStringLiteral("secondary_subtitle_fullscreen_font_scale")), 1.3);
    // These four settings must stay absent until they are assigned. contains() is asked because
    // reading a value could not tell a missing key from one stored with its fallback.
    for (const char* key : {"autoPlayOnSelection", "videoBrightness", "videoContrast", "videoSaturation"})
        EXPECT_FALSE(stored.contains(QString::fromLatin1(key))) << key;
    // The managers were made and loaded: favourites exist from the first start.
    EXPECT_EQ(model->playlistManager()->playlists().size(), 1);
}

TEST_F(PlayerViewModelSettingsTest, StoredValuesAreReadBackWithFallbacksForBadOnes)
{
    // Each row stores one value under one key, builds a model and reads one getter. The result is
    // a double for every row, so that scales, offsets and flags share a single comparison.
    struct Case {
        const char* key;
        QJsonValue stored;  // written through the typed setter of its type
        double expectedValue;
        std::function<double(const PlayerViewModel&)> read;
    };
    const auto fontScale = [](const PlayerViewModel& m) { return m.fullscreenFontScale(); };
    const auto secondaryScale = [](const PlayerViewModel& m) { return m.secondaryFullscreenFontScale(); };
    const auto contrast = [](const PlayerViewModel& m) { return m.contrast(); };
    // Flags are turned into 1.0 and 0.0 to fit the double result of the table.
    const auto autoPlay = [](const PlayerViewModel& m) { return m.autoPlayOnSelection() ? 1.0 : 0.0; };
    const auto dragActive = [](const PlayerViewModel& m) { return m.isDragOffsetActive() ? 1.0 : 0.0; };
    const auto offset = [](const PlayerViewModel& m) { return m.subtitleDragOffsetY(); };
    // A font scale has to be above zero: 0.0 and -2.0 both give 1.5, while 2.5 is kept. The type
    // counts as well, since the string "2.5" is not parsed and also gives 1.5. Contrast has no
    // such range check, so 5.0 comes back as 5.0 and only the string falls back to 1.0.
    const Case cases[] = {
        {"subtitle_fullscreen_font_scale", 0.0, 1.5, fontScale},
        {"subtitle_fullscreen_font_scale", -2.0, 1.5, fontScale},
        {"subtitle_fullscreen_font_scale", 2.5, 2.5, fontScale},
        {"subtitle_fullscreen_font_scale", QStringLiteral("2.5"), 1.5, fontScale},
        {"secondary_subtitle_fullscreen_font_scale", 0.0, 1.3, secondaryScale},
        {"secondary_subtitle_fullscreen_font_scale", 1.8, 1.8, secondaryScale},
        {"videoContrast", 1.7, 1.7, contrast},
        {"videoContrast", 5.0, 5.0, contrast},
        {"videoContrast", QStringLiteral("bright"), 1.0, contrast},
        {"autoPlayOnSelection", true, 1.0, autoPlay},
        {"autoPlayOnSelection", QStringLiteral("true"), 0.0, autoPlay},
        {"subtitle_drag_offset_active", true, 1.0, dragActive},
        {"subtitle_drag_offset_y", -40.5, -40.5, offset},
        {"subtitle_drag_offset_y", QStringLiteral("x"), 0.0, offset},
    };
    // The key is removed before and after each row, so a row starts without the value of the one
    // before, and the model is built anew because a stored value is picked up at construction.
    for (const Case& c : cases) {
        const QString key = QString::fromLatin1(c.key);
        prefs().remove(key);
        // The JSON type of the row picks the setter. This is what puts a string under a key that
        // is normally a number or a flag, as the fallback rows need.
        if (c.stored.isBool())
            prefs().setBool(key, c.stored.toBool());
        else if (c.stored.isDouble())
            prefs().setDouble(key, c.stored.toDouble());
        else
            prefs().setString(key, c.stored.toString());
        auto model = makeModel();
        EXPECT_EQ(c.read(*model), c.expectedValue) << c.key << " " << c.stored.toVariant().toString().toStdString();
        prefs().remove(key);
    }
}

TEST_F(PlayerViewModelSettingsTest, ReadBackRepairsAStoredFontScale)
{
    // Both values must be in the store before the model is made. The scale of -2 is not usable and
    // the saturation of 0.4 is, so the test shows a repair next to a value that is left alone.
    prefs().setDouble(QStringLiteral("subtitle_fullscreen_font_scale"), -2);
    prefs().setDouble(QStringLiteral("videoSaturation"), 0.4);
    auto model = makeModel();
    // The getter would give 1.5 even if the store still held -2, so the stored entry itself is
    // checked.
    EXPECT_EQ(reloaded().doubleValue(QStringLiteral("subtitle_fullscreen_font_scale")), 1.5);
    EXPECT_EQ(reloaded().doubleValue(QStringLiteral("videoSaturation")), 0.4);
    EXPECT_EQ(model->saturation(), 0.4);
}

TEST_F(PlayerViewModelSettingsTest, AssignmentEffectsRunEvenWhenTheValueIsUnchanged)
{
    auto model = makeModel();
    // Both spies are created after the model, so the entries written during construction are not
    // counted.
    QSignalSpy offsetSpy(model.get(), &PlayerViewModel::subtitleDragOffsetYChanged);
    QSignalSpy writes(&prefs(), &Preferences::changed);
    model->setSubtitleDragOffsetY(0);  // the value it holds
    EXPECT_EQ(offsetSpy.count(), 0);
    // This has to be an ASSERT, because first() below needs at least one recorded signal. The
    // single write happens although no change of the offset was signalled.
    ASSERT_EQ(writes.count(), 1);
    EXPECT_EQ(writes.first().first().toString(), QStringLiteral("subtitle_drag_offset_y"));

    // The player is told again although the model's value does not change (the player reports
    // its values back from the engine, hence the waits).
    auto* player = model->player();
    // The player is changed directly, so it stands at 0.25 while the model still holds 1.0. Only
    // then does assigning 1.0 to the model count as an equal value that the player nevertheless
    // needs.
    player->setVolume(0.25f);
    // The test must stop if 0.25 is never reached: the later wait for 1.0 could otherwise succeed
    // on the old volume and prove nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->volume() == 0.25f; }, 5000));
    QSignalSpy volumeSpy(model.get(), &PlayerViewModel::volumeChanged);
    model->setVolume(1.0f);
    EXPECT_EQ(volumeSpy.count(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return player->volume() == 1.0f; }, 5000));
    model->setIsMuted(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->isMuted(); }, 5000));
    // Muting follows the same plan: the player is unmuted behind the model, which keeps true. The
    // second setIsMuted(true) then emits no signal but still mutes the player again.
    player->setMuted(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !player->isMuted(); }, 5000));
    QSignalSpy mutedSpy(model.get(), &PlayerViewModel::isMutedChanged);
    model->setIsMuted(true);
    EXPECT_EQ(mutedSpy.count(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return player->isMuted(); }, 5000));

    // No clamping: what is assigned is stored and written.
    model->setContrast(9);
    EXPECT_EQ(reloaded().doubleValue(QStringLiteral("videoContrast")), 9.0);
    model->setAutoPlayOnSelection(true);
    EXPECT_EQ(reloaded().boolValue(QStringLiteral("autoPlayOnSelection")), true);

    // The speed property only stores; the operation reaches the player.
    model->assignPlaybackSpeed(2.0f);
    // The wait keeps the event loop running, so that a speed wrongly passed on would have time to
    // show up in the player's rate before it is checked.
    QTest::qWait(50);
    EXPECT_EQ(player->rate(), 1.0);
    EXPECT_EQ(model->playbackSpeed(), 2.0f);
}

// The queue, the bookmarks and the audio tracks notify on every assignment, an equal value
// included; a list of subtitle tracks (with equality) does not.
TEST_F(PlayerViewModelSettingsTest, ValuesWithoutEqualityNotifyOnEveryAssignment)
{
    auto model = makeModel();
    // The lambdas in the table use this plain pointer and capture the values above by reference,
    // so the model and those values have to outlive the loop.
    PlayerViewModel* vm = model.get();
    Playlist queue;
    queue.items = {MediaItem::fromFileURL(QUrl::fromLocalFile(QStringLiteral("/media/a.mp4")))};
    queue.currentIndex = 0;
    PlaybackBookmark bookmark;
    bookmark.id = QUuid::createUuid();
    bookmark.time = 12;
    bookmark.label = QStringLiteral("Bookmark 1");
    AudioTrackInfo track;
    track.id = QUuid::createUuid();
    track.displayName = QStringLiteral("English");
    // The signal is held as a member pointer, which lets one loop watch a different signal for
    // each row. The order of rows matters too: each filled list is followed by its empty form, and
    // the checks after the loop rely on that.
    const struct {
        const char* name;
        void (PlayerViewModel::*signal)();
        std::function<void()> assign;
        int notifications;  // after assigning the same value twice
    } cases[] = {
        {"queue", &PlayerViewModel::playlistChanged, [&] { vm->setPlaylist(queue); }, 2},
        {"empty queue", &PlayerViewModel::playlistChanged, [&] { vm->setPlaylist(Playlist()); }, 2},
        {"bookmarks", &PlayerViewModel::bookmarksChanged, [&] { vm->setBookmarks({bookmark}); }, 2},
        {"no bookmarks", &PlayerViewModel::bookmarksChanged, [&] { vm->setBookmarks({}); }, 2},
        {"audio tracks", &PlayerViewModel::audioTracksChanged, [&] { vm->setAudioTracks({track}); }, 2},
        {"no audio tracks", &PlayerViewModel::audioTracksChanged, [&] { vm->setAudioTracks({}); }, 2},
        {"no subtitle tracks", &PlayerViewModel::subtitleTracksChanged, [&] { vm->setSubtitleTracks({}); }, 0},
    };
    // A new spy per row counts just the two assignments of that row. For the subtitle tracks both
    // assignments equal the empty list the model already holds, hence 0 instead of 2.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QSignalSpy spy(vm, c.signal);
        c.assign();
        c.assign();
        EXPECT_EQ(spy.count(), c.notifications);
    }
    // The last assignment to the bookmarks and to the queue was an empty one, so the earlier
    // contents must be gone.
    EXPECT_EQ(vm->bookmarks().size(), 0);
    EXPECT_TRUE(vm->playlist().items.isEmpty());
}

TEST_F(PlayerViewModelSettingsTest, StylesAreStoredThroughTheSubtitleSettings)
{
    auto model = makeModel();
    // The preset at index 1 is not the one a new model starts with, and the changed font size
    // makes the style differ from the fallback in another field.
    SubtitleStylePreset style = SubtitleStylePreset::builtInPresets().at(1);
    style.fontSize = 31;
    model->setSubtitleStyle(style);
    model->setSelectedPresetID(style.id);
    EXPECT_EQ(SubtitleSettings::activeStyle(), style);
    EXPECT_EQ(SubtitleSettings::activePresetID(), style.id);
    // Having no selection is a value of its own and must read back as nullopt.
    model->setSecondarySelectedPresetID(std::nullopt);
    EXPECT_EQ(SubtitleSettings::secondaryActivePresetID(), std::nullopt);

    // The second model is given nothing but the shared store, so an equal style and selection
    // prove that they were written and read again.
    auto next = makeModel();
    EXPECT_EQ(next->subtitleStyle(), style);
    EXPECT_EQ(next->selectedPresetID(), style.id);
}

TEST_F(PlayerViewModelSettingsTest, StyleModifiedComparesAppearanceWithTheSelectedPreset)
{
    auto model = makeModel();
    const SubtitleStylePreset base = SubtitleStylePreset::builtInPresets().first();
    // The custom preset looks like the base but has its own id. It is stored first, because a
    // selection is compared with the preset found under its id.
    SubtitleStylePreset custom = base;
    custom.id = QUuid::createUuid();
    custom.name = QStringLiteral("Mine");
    custom.isBuiltIn = false;
    SubtitleSettings::setCustomPresets({custom});

    struct Case {
        std::optional<QUuid> selected;
        double fontSize;
        QString name;
        bool expected;
    };
    // The result is true only when the selected id leads to a preset and the look differs from it.
    // With no selection, or with an id that belongs to no preset, there is nothing to compare and
    // a font size 2 larger still gives false.
    const Case cases[] = {
        {std::nullopt, base.fontSize + 2, base.name, false},           // nothing selected
        {base.id, base.fontSize, QStringLiteral("Renamed"), false},    // name only
        {base.id, base.fontSize + 2, base.name, true},                 // one visual field
        {custom.id, base.fontSize + 2, base.name, true},               // a custom preset
        {QUuid::createUuid(), base.fontSize + 2, base.name, false},    // a deleted preset
        {SubtitleStylePreset::secondaryDefault().id, base.fontSize + 2, base.name, false},
    };
    for (const Case& c : cases) {
        SubtitleStylePreset style = base;
        style.fontSize = c.fontSize;
        style.name = c.name;
        // The style gets an unrelated id, so the outcome depends on the selected preset id and not
        // on the id inside the style.
        style.id = QUuid::createUuid();
        model->setSubtitleStyle(style);
        model->setSelectedPresetID(c.selected);
        model->setSecondarySubtitleStyle(style);
        model->setSecondarySelectedPresetID(c.selected);
        EXPECT_EQ(model->isSubtitleStyleModified(), c.expected) << c.name.toStdString() << c.fontSize;
        EXPECT_EQ(model->isSecondarySubtitleStyleModified(), c.expected);
    }
    // Deleting the custom preset turns its selection unmodified.
    model->setSelectedPresetID(custom.id);
    // The model still has the style of the last row, with a font size 2 above the custom preset,
    // which would count as modified. Removing the preset is enough to change the answer, so the
    // presets are looked up at the time of the call.
    SubtitleSettings::setCustomPresets({});
    EXPECT_FALSE(model->isSubtitleStyleModified());
}

TEST(PlayerViewModelAspectRatioTest, RawValuesAndNames)
{
    using Mode = PlayerViewModel::AspectRatioMode;
    // Raw values are matched exactly. Another letter case, a missing underscore, an empty string
    // or a leading space gives nullopt instead of a nearby mode.
    EXPECT_EQ(PlayerViewModel::aspectRatioMode(QStringLiteral("fill_width")), Mode::fillWidth);
    for (const char* bad : {"Fill_width", "fillwidth", "", " fit"})
        EXPECT_EQ(PlayerViewModel::aspectRatioMode(QString::fromLatin1(bad)), std::nullopt) << bad;
    const auto all = PlayerViewModel::allAspectRatioModes();
    // The count is fixed so that the round trip below is known to cover five modes; a new mode has
    // to be added here too.
    ASSERT_EQ(all.size(), 5);
    for (Mode mode : all)
        EXPECT_EQ(PlayerViewModel::aspectRatioMode(PlayerViewModel::rawValue(mode)), mode);
}

TEST_F(PlayerViewModelSettingsTest, AspectRatioNamesFollowTheLanguage)
{
    using Mode = PlayerViewModel::AspectRatioMode;
    // The language belongs to a shared object and is looked up at each call, so no model is
    // needed. It outlasts the test, which ends with English.
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::japanese);
    EXPECT_EQ(PlayerViewModel::localizedName(Mode::fill), QStringLiteral("フィル"));
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::korean);
    EXPECT_EQ(PlayerViewModel::localizedName(Mode::fill), QStringLiteral("화면 채우기"));
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
    EXPECT_EQ(PlayerViewModel::localizedName(Mode::fillHeight), QStringLiteral("Fill Height"));
}

TEST(PlayerViewModelLoadingStateTest, FailedComparesItsMessage)
{
    using State = PlayerViewModel::MediaLoadingState;
    EXPECT_EQ(State::failed(QStringLiteral("a")), State::failed(QStringLiteral("a")));
    EXPECT_NE(State::failed(QStringLiteral("a")), State::failed(QStringLiteral("b")));
    // A failure with an empty message is still a failure: the kind of state is compared as well as
    // the text.
    EXPECT_NE(State::failed(QString()), State::idle());
    EXPECT_NE(State::ready(), State::stalled());
}

TEST_F(PlayerViewModelSettingsTest, OlderSubtitleKeysAreConvertedBeforeTheStyleIsRead)
{
    // The older entries must exist before the model is made, because they are converted during
    // construction and the style is read from the result.
    prefs().setDouble(QStringLiteral("subtitleFontSize"), 27);
    prefs().setString(QStringLiteral("subtitlePosition"), QStringLiteral("상단"));
    prefs().setString(QStringLiteral("subtitle_active_preset_id"), SubtitleStylePreset::builtInPresets().at(2).id.toString(QUuid::WithoutBraces).toUpper());
    auto model = makeModel();
    EXPECT_EQ(model->subtitleStyle().fontSize, 27);
    // The Korean word for the top position becomes the number 0.12.
    EXPECT_EQ(model->subtitleStyle().verticalPositionPercent, 0.12);
    // The selection ends up empty although the id of a built-in preset was stored above.
    EXPECT_EQ(model->selectedPresetID(), std::nullopt);
    // The marker is written in the same construction, next to the converted values.
    EXPECT_EQ(reloaded().boolValue(QStringLiteral("subtitle_settings_migrated_v2")), true);
}
