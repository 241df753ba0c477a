// The model's subtitle tracks (detection on opening, import, enabling, applied cues) and its
// style presets for the primary and the secondary track.
#include "playback/PlayerViewModel.h"

#include "core/SubtitleSettings.h"
#include "support/TempPreferences.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// One complete subtitle entry from second 1 to second 2, in SRT form. It is what write() puts into
// a file unless a test passes other bytes.
const QByteArray kCue = "1\n00:00:01,000 --> 00:00:02,000\nHello\n";

// Each call gives a new id, so tracks with equal names remain distinct when they are toggled or
// compared.
SubtitleTrack track(const char* name, bool enabled)
{
    SubtitleTrack t;
    t.id = QUuid::createUuid();
    t.displayName = QString::fromUtf8(name);
    t.isEnabled = enabled;
    return t;
}

// The time span is the same for each cue; the text tells them apart.
SubtitleCue cue(const char* text)
{
    SubtitleCue c;
    c.id = QUuid::createUuid();
    c.startTime = 1;
    c.endTime = 2;
    c.text = QString::fromUtf8(text);
    return c;
}

// One model per test, made on a fresh store. The helpers create files in the temporary folder and
// reduce the track list to short strings, so that order and enabled state can be checked in one
// comparison.
class PlayerViewModelSubtitlesTest : public TempPreferencesTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first, because the model reads the preferences as soon as it is
        // constructed.
        TempPreferencesTest::SetUp();
        MediaPlayer::Config config;
        config.videoOutput = "null";
        config.audioOutput = "null";
        model = std::make_unique<PlayerViewModel>(config);
    }
    void TearDown() override
    {
        // The model goes before the base tears down, so it does not outlive the temporary
        // preferences it was built on.
        model.reset();
        TempPreferencesTest::TearDown();
    }
    // Returns the file's URL. QFile closes the file on leaving the function, so the bytes are
    // written out before the caller can open it. A failed open is reported with EXPECT, since
    // ASSERT cannot be used in a function that returns a value.
    QUrl write(const QString& name, const QByteArray& bytes = kCue)
    {
        QFile file(tempPath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return QUrl::fromLocalFile(tempPath(name));
    }
    // Gives each name with "+" for an enabled and "-" for a disabled track, in list order, for
    // example "English-".
    QStringList names() const
    {
        QStringList out;
        for (const auto& t : model->subtitleTracks())
            out << t.displayName + (t.isEnabled ? "+" : "-");
        return out;
    }

    std::unique_ptr<PlayerViewModel> model;
};

TEST_F(PlayerViewModelSubtitlesTest, OpeningAVideoLoadsTheFilesBesideItUnlessDetectionIsOff)
{
    // The content is no real video: the subtitle files are found by their names beside it, whether
    // or not it can be played.
    const QUrl video = write(QStringLiteral("Movie.mp4"), "not a video");
    write(QStringLiteral("Movie.srt"));
    write(QStringLiteral("Movie.en.srt"));
    // This track must vanish on opening; if it stayed, the list below would have four entries
    // instead of three.
    model->setSubtitleTracks({track("left over", true)});

    model->openMedia(video);
    // The files are read off the main thread; a track imported meanwhile stays after them.
    model->importSubtitle(write(QStringLiteral("other.ja.srt")), false);
    // Three tracks are expected: two found beside the video and one imported. The file without a
    // language part is called "Default" and comes first, and it is the only one switched on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->subtitleTracks().size() == 3; }, 5000));
    EXPECT_EQ(names(), (QStringList{"Default+", "English-", "Japanese-"}));

    prefs().setBool(QStringLiteral("multi_subtitle_auto_detect"), false);
    model->openMedia(video);
    // With detection off, opening still clears the three tracks from before. The wait gives a
    // reading started by mistake the time to add its tracks.
    QTest::qWait(200);
    EXPECT_TRUE(model->subtitleTracks().isEmpty());

    // A reading that finishes after the next opening is dropped. (Closing keeps the tracks, so
    // it cannot stand for the next opening: a reading done before the close would stay.)
    prefs().setBool(QStringLiteral("multi_subtitle_auto_detect"), true);
    // No subtitle file is named after this second video, so a track that appears after both
    // openings could only come from the first one.
    const QUrl other = write(QStringLiteral("Film.mp4"), "not a video");
    model->openMedia(video);
    model->openMedia(other);
    QTest::qWait(200);
    EXPECT_TRUE(model->subtitleTracks().isEmpty());
}

TEST_F(PlayerViewModelSubtitlesTest, ImportAppendsATrackAndListsTheFileOnce)
{
    const QUrl file = write(QStringLiteral("show.en.srt"));
    // Importing the same file twice makes two tracks with their own ids and enabled states, while
    // the recent files keep one entry for it. The language comes from the "en" in the file name.
    model->importSubtitle(file, true);
    model->importSubtitle(file, false);
    ASSERT_EQ(model->subtitleTracks().size(), 2);
    EXPECT_NE(model->subtitleTracks()[0].id, model->subtitleTracks()[1].id);
    EXPECT_EQ(model->subtitleTracks()[0].languageCode, QStringLiteral("en"));
    EXPECT_EQ(model->subtitleTracks()[0].fileURL, file);
    EXPECT_EQ(names(), (QStringList{"English+", "English-"}));
    EXPECT_EQ(model->recentSubtitleFilesManager()->recentItems().size(), 1);

    // A file without cues adds neither a track nor a recent entry, even though enabling was asked
    // for.
    model->importSubtitle(write(QStringLiteral("empty.srt"), ""), true);
    EXPECT_EQ(model->subtitleTracks().size(), 2);
    EXPECT_EQ(model->recentSubtitleFilesManager()->recentItems().size(), 1);
}

TEST_F(PlayerViewModelSubtitlesTest, EnablingTogglingAndTheDerivedViews)
{
    EXPECT_EQ(model->activeSubtitleTrack(), std::nullopt);
    // Enabling subtitles only acts on tracks that exist; with an empty list it creates none.
    model->setSubtitlesEnabled(true);
    EXPECT_TRUE(model->subtitleTracks().isEmpty());

    // Three tracks are enabled, but the list of enabled ones stops at two: B and C are given and D
    // is left out, although its own flag stays on.
    model->setSubtitleTracks({track("A", false), track("B", true), track("C", true), track("D", true)});
    EXPECT_EQ(model->activeSubtitleTrack()->displayName, QStringLiteral("B"));
    ASSERT_EQ(model->enabledSubtitleTracks().size(), 2);
    EXPECT_EQ(model->enabledSubtitleTracks()[1].displayName, QStringLiteral("C"));

    model->setSubtitlesEnabled(true);  // one is on already: the first stays off
    EXPECT_EQ(names(), (QStringList{"A-", "B+", "C+", "D+"}));

    QSignalSpy changes(model.get(), &PlayerViewModel::subtitleTracksChanged);
    model->setSubtitlesEnabled(false);
    EXPECT_EQ(names(), (QStringList{"A-", "B-", "C-", "D-"}));
    EXPECT_EQ(changes.count(), 3);  // one per track that changed
    // With no track enabled, the active track falls back to the first in the list, so having an
    // active track does not mean that one is switched on.
    EXPECT_EQ(model->activeSubtitleTrack()->displayName, QStringLiteral("A"));

    // Only the first track comes back. Which tracks were on before switching off is not
    // remembered.
    model->setSubtitlesEnabled(true);
    EXPECT_EQ(names(), (QStringList{"A+", "B-", "C-", "D-"}));
    // Toggling changes one track and leaves the others: C goes on while A is still on, and then A
    // goes off. An unknown id changes nothing.
    model->toggleSubtitleTrack(model->subtitleTracks()[2].id);
    model->toggleSubtitleTrack(model->subtitleTracks()[0].id);
    EXPECT_EQ(names(), (QStringList{"A-", "B-", "C+", "D-"}));
    model->toggleSubtitleTrack(QUuid::createUuid());
    EXPECT_EQ(names(), (QStringList{"A-", "B-", "C+", "D-"}));
}

TEST_F(PlayerViewModelSubtitlesTest, AppliedCuesGoToTheFirstEnabledTrackElseTheFirstElseANewOne)
{
    const QList<SubtitleCue> cues{cue("one"), cue("two")};
    const struct {
        const char* name;
        QList<SubtitleTrack> tracks;
        // The index of the track that should receive the cues.
        int target;  // -1: a new track
    } cases[] = {
        {"first enabled", {track("A", false), track("B", true)}, 1},
        {"none enabled", {track("A", false), track("B", false)}, 0},
        {"no tracks", {}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model->setSubtitleTracks(c.tracks);
        model->replaceActiveSubtitleCues(cues);
        const auto& tracks = model->subtitleTracks();
        // With an empty list a track is created for the cues. It is enabled and has no language
        // and no file.
        if (c.target < 0) {
            ASSERT_EQ(tracks.size(), 1);
            EXPECT_EQ(tracks[0].displayName, QStringLiteral("Default"));
            EXPECT_TRUE(tracks[0].languageCode.isEmpty());
            EXPECT_EQ(tracks[0].fileURL, std::nullopt);
            EXPECT_EQ(tracks[0].source, SubtitleTrackSource::file);
            EXPECT_TRUE(tracks[0].isEnabled);
            EXPECT_EQ(tracks[0].cues, cues);
            continue;
        }
        ASSERT_EQ(tracks.size(), c.tracks.size());
        // Whole tracks are compared with the input, where only the target's cues are replaced.
        // This also proves that the enabled flags stay as they were: the cues go to A in the
        // second row without switching it on.
        for (qsizetype i = 0; i < tracks.size(); ++i) {
            SubtitleTrack expected = c.tracks[i];
            if (i == c.target)
                expected.cues = cues;
            EXPECT_EQ(tracks[i], expected) << i;
        }
    }
}

TEST_F(PlayerViewModelSubtitlesTest, PresetsAreAppliedToEitherTrackAndDropTheDragOffset)
{
    const SubtitleStylePreset netflix = SubtitleStylePreset::builtInPresets().at(1);
    const SubtitleStylePreset secondaryBefore = model->secondarySubtitleStyle();
    // Both tracks get an offset and an active flag, so that a preset applied to one can be seen to
    // leave the other alone.
    model->setSubtitleDragOffsetY(-40);
    model->setIsDragOffsetActive(true);
    model->setSecondarySubtitleDragOffsetY(12);
    model->setSecondaryIsDragOffsetActive(true);

    model->applySubtitlePreset(netflix);
    EXPECT_EQ(model->subtitleStyle(), netflix);
    EXPECT_EQ(model->selectedPresetID(), netflix.id);
    EXPECT_EQ(model->subtitleDragOffsetY(), 0);
    EXPECT_FALSE(model->isDragOffsetActive());
    EXPECT_EQ(model->secondarySubtitleStyle(), secondaryBefore);
    // The secondary offset is still active here and is dropped only by the secondary call below.
    EXPECT_TRUE(model->secondaryIsDragOffsetActive());
    EXPECT_EQ(SubtitleSettings::activeStyle(), netflix);

    model->applySecondarySubtitlePreset(netflix);
    EXPECT_EQ(model->secondarySubtitleStyle(), netflix);
    EXPECT_EQ(model->secondarySelectedPresetID(), netflix.id);
    EXPECT_EQ(model->secondarySubtitleDragOffsetY(), 0);
    EXPECT_FALSE(model->secondaryIsDragOffsetActive());
    EXPECT_EQ(SubtitleSettings::secondaryActivePresetID(), netflix.id);
}

TEST_F(PlayerViewModelSubtitlesTest, SavedPresetsAreStoredSelectedAndDeletedForBothTracks)
{
    // Both passes use the same list of custom presets, so it is emptied first; otherwise the
    // second pass would count four.
    for (const bool secondary : {false, true}) {
        SCOPED_TRACE(secondary);
        SubtitleSettings::setCustomPresets({});
        const SubtitleStylePreset style = secondary ? model->secondarySubtitleStyle() : model->subtitleStyle();
        model->saveSubtitleStyleAsPreset(QStringLiteral("Mine"), secondary);
        // Names need not be unique. A second save under the same name adds another preset with a
        // new id, and the newest one becomes the selection.
        model->saveSubtitleStyleAsPreset(QStringLiteral("Mine"), secondary);
        const auto stored = SubtitleSettings::customPresets();
        ASSERT_EQ(stored.size(), 2);
        EXPECT_NE(stored[0].id, stored[1].id);
        EXPECT_EQ(stored[1].name, QStringLiteral("Mine"));
        EXPECT_FALSE(stored[1].isBuiltIn);
        // Only the look is compared, as the saved preset has its own id and name.
        EXPECT_TRUE(stored[1].hasSameAppearance(style));
        const auto selected = secondary ? model->secondarySelectedPresetID() : model->selectedPresetID();
        EXPECT_EQ(selected, stored[1].id);
        EXPECT_EQ(secondary ? model->secondarySubtitleStyle() : model->subtitleStyle(), style) << "the style is kept";
    }

    // Both tracks take one preset; deleting it clears both selections and keeps both looks.
    SubtitleSettings::setCustomPresets({});
    model->saveSubtitleStyleAsPreset(QStringLiteral("Shared"), false);
    // A copy is kept, because the stored preset is gone by the time the styles are compared with
    // it.
    const SubtitleStylePreset shared = SubtitleSettings::customPresets().at(0);
    model->applySubtitlePreset(shared);
    model->applySecondarySubtitlePreset(shared);
    model->deleteSubtitlePreset(shared.id);
    EXPECT_TRUE(SubtitleSettings::customPresets().isEmpty());
    EXPECT_EQ(model->selectedPresetID(), std::nullopt);
    EXPECT_EQ(model->secondarySelectedPresetID(), std::nullopt);
    EXPECT_EQ(model->subtitleStyle(), shared);
    EXPECT_EQ(model->secondarySubtitleStyle(), shared);

    // An unknown id leaves the selections; an unreadable stored list is written as empty.
    prefs().setString(QStringLiteral("subtitle_custom_presets"), QStringLiteral("garbage"));
    model->applySubtitlePreset(SubtitleStylePreset::builtInPresets().at(0));
    model->deleteSubtitlePreset(QUuid::createUuid());
    // The deleted id matched nothing, so the preset applied just before remains selected.
    EXPECT_EQ(model->selectedPresetID(), SubtitleStylePreset::builtInPresets().at(0).id);
    EXPECT_TRUE(SubtitleSettings::customPresets().isEmpty());
}

TEST_F(PlayerViewModelSubtitlesTest, ResettingTheSecondaryStyle)
{
    // Style, selection, scale, offset and flag are all moved away from their defaults, so that
    // each check after the reset shows a real change.
    model->applySecondarySubtitlePreset(SubtitleStylePreset::builtInPresets().at(2));
    model->setSecondaryFullscreenFontScale(2.0);
    model->setSecondarySubtitleDragOffsetY(30);
    model->setSecondaryIsDragOffsetActive(true);
    const SubtitleStylePreset primary = model->subtitleStyle();

    model->resetSecondarySubtitleStyle();
    EXPECT_EQ(model->secondarySubtitleStyle(), SubtitleStylePreset::secondaryDefault());
    EXPECT_EQ(model->secondarySubtitleStyle().fontSize, 17);
    // The id is spelled out instead of taken from secondaryDefault(), so a change to this fixed id
    // is noticed here.
    EXPECT_EQ(model->secondarySelectedPresetID(), QUuid(QStringLiteral("00000000-0000-0000-0000-000000000010")));
    EXPECT_EQ(model->secondarySubtitleDragOffsetY(), 0);
    EXPECT_FALSE(model->secondaryIsDragOffsetActive());
    // The scale returns from 2.0 to 1.3, the value a model has on an empty store.
    EXPECT_EQ(model->secondaryFullscreenFontScale(), 1.3);
    EXPECT_EQ(model->subtitleStyle(), primary);
}

}  // namespace
