// The model over the real engine (libmpv with null outputs) on generated clips and the local
// HTTP server: opening, transport, resume, the queue at the end of an item, cues, A-B, failures.
#include "playback/PlayerViewModel.h"

#include "core/LocalizationManager.h"
#include "support/HttpTestServer.h"
#include "support/MediaFixtures.h"
#include "support/TempPreferences.h"

#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

using State = PlayerViewModel::MediaLoadingState;
using Kind = PlayerViewModel::MediaLoadingState::Kind;
using Repeat = Playlist::RepeatMode;

// Upper limit for one wait. The waits return as soon as their condition holds, so a passing run
// rarely spends this long and a larger value only delays a failure.
constexpr int kWaitMs = 10000;

// A 6 s clip, long enough for a resumable position; made once per run.
QString longClip()
{
    // The static local runs the lambda on the first call only, and later calls return the stored
    // path. A clip already present in the fixtures folder is used as it is, without starting
    // ffmpeg.
    static const QString path = [] {
        const QString out = MediaFixtures::folder() + QStringLiteral("/long-6s.mp4");
        if (!QFile::exists(out)) {
            QProcess::execute(QStringLiteral("ffmpeg"),
                              {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=160x90:rate=10", "-f", "lavfi",
                               "-i", "sine=frequency=440", "-t", "6", "-c:v", "libx264", "-preset", "ultrafast", "-c:a",
                               "aac", "-shortest", out});
        }
        return out;
    }();
    return path;
}

// Gives each test its own model over a real engine, plus helpers that run the event loop until the
// model or the engine reaches a state. The model reacts to signals and timers, so nothing
// progresses between test lines unless one of these waits, or a plain qWait, lets events through.
class PlayerViewModelPlaybackTest : public TempPreferencesTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up before the model is built and torn down after the model is
        // gone, so the model lives entirely within the base fixture's environment.
        TempPreferencesTest::SetUp();
        MediaPlayer::Config config;
        config.videoOutput = "null";
        config.audioOutput = "null";
        // Half of kWaitMs, so a network timeout in the engine can surface as a failure state
        // before the test's own wait gives up.
        config.networkTimeoutSeconds = 5;
        model = std::make_unique<PlayerViewModel>(config);
    }
    void TearDown() override
    {
        // Destroys the model, and the player it holds, while the base fixture is still in place.
        // Reversing the two calls would let the model's shutdown run after the cleanup.
        model.reset();
        TempPreferencesTest::TearDown();
    }

    // A copy of `source` under its own name, so queue entries have distinct URLs.
    QUrl copyOf(const QString& source, const QString& name)
    {
        const QString path = tempPath(name);
        // QFile::copy refuses to overwrite, so a file left under the same name has to go first.
        QFile::remove(path);
        // EXPECT rather than ASSERT, because a gtest ASSERT returns without a value and does not
        // compile in a function that returns a QUrl.
        EXPECT_TRUE(QFile::copy(source, path));
        return QUrl::fromLocalFile(path);
    }
    MediaItem item(const QUrl& url) { return MediaItem::fromFileURL(url); }

    // Returns true at once if the model is already in this kind. After openMedia that cannot be a
    // leftover of the previous item, since opening sets the loading state before it returns.
    bool waitForKind(Kind kind, int ms = kWaitMs)
    {
        return QTest::qWaitFor([&] { return model->mediaLoadingState().kind == kind; }, ms);
    }
    // Readiness and duration arrive separately. Tests that seek need both, because seek clamps to
    // the duration and would have nothing to clamp to while it is still 0.
    bool waitUntilReadyWithDuration()
    {
        return waitForKind(Kind::ready) && QTest::qWaitFor([&] { return model->duration() > 0; }, kWaitMs);
    }
    // Jumps close to the end and waits until the item has played out (and the model has
    // handled it, as the model hears the same signal first).
    void playToEnd()
    {
        ASSERT_TRUE(waitUntilReadyWithDuration());
        // Bound to the item that is current now, and created before the seek. The model may
        // already have opened the next item when the wait ends, but the count still belongs to the
        // one that finished.
        QSignalSpy ended(model->player()->currentItem(), &PlayerItem::didPlayToEnd);
        // With the 2.5 s clip this lands at about 2.3 s, so the item reaches its end by playing
        // and not by a seek onto the end itself.
        model->seek(model->duration() - 0.2);
        ASSERT_TRUE(QTest::qWaitFor([&] { return ended.count() > 0; }, kWaitMs))
            << "time " << model->player()->currentTime() << " dur=" << model->duration()
            << " paused=" << model->player()->isPaused() << " rate=" << model->player()->rate()
            << " url=" << model->currentMediaURL()->toString().toStdString();
    }

    std::unique_ptr<PlayerViewModel> model;
};

}  // namespace

TEST_F(PlayerViewModelPlaybackTest, OpenPlayAtSpeedPauseSeekAndClose)
{
    const QUrl url = copyOf(MediaFixtures::clip(), QStringLiteral("Show.S01E02.mp4"));
    // Speed, subtitle tracks and the A point are all set before opening to show which of them
    // survive it: the speed is applied to the new item, while the tracks and A are cleared.
    model->setPlaybackSpeed(1.5f);
    model->setSubtitleTracks({SubtitleTrack{}});
    model->setAbRepeatA(1.0);
    QSignalSpy states(model.get(), &PlayerViewModel::mediaLoadingStateChanged);
    model->openMedia(url);
    // The checks from here to the first wait run without the event loop, so they cover what
    // openMedia sets before it returns.
    EXPECT_EQ(model->mediaLoadingState(), State::loading());
    EXPECT_TRUE(model->isPlaying());
    EXPECT_TRUE(model->hasCurrentItem());
    // Only the last suffix is dropped; the dot inside the name stays.
    EXPECT_EQ(model->currentFileName(), QStringLiteral("Show.S01E02"));
    EXPECT_EQ(model->currentMediaURL(), url);
    EXPECT_TRUE(model->subtitleTracks().isEmpty());
    EXPECT_EQ(model->abRepeatA(), std::nullopt);
    EXPECT_EQ(model->securityScopedURL(), url);
    ASSERT_TRUE(waitUntilReadyWithDuration());
    EXPECT_NEAR(model->duration(), 2.5, 0.2);
    EXPECT_DOUBLE_EQ(model->videoAspectRatio(), 16.0 / 9.0);
    EXPECT_EQ(model->player()->rate(), 1.5);
    EXPECT_FALSE(model->player()->isPaused());
    ASSERT_EQ(model->recentFilesManager()->recentItems().size(), 1);
    EXPECT_EQ(model->recentFilesManager()->recentItems().first().url, url);

    // The tick follows playback.
    EXPECT_TRUE(QTest::qWaitFor([&] { return model->currentTime() > 0.3; }, kWaitMs));

    model->togglePlayPause();
    // isPlaying changes at once because it records what was asked for. The engine pauses a little
    // later, so its own flag is polled.
    EXPECT_FALSE(model->isPlaying());
    EXPECT_TRUE(QTest::qWaitFor([&] { return model->player()->isPaused(); }, kWaitMs));

    model->seek(1.0);
    // seek writes the target into currentTime straight away, and the engine catches up afterwards.
    // That allows an exact comparison here and needs a tolerance on the player's time.
    EXPECT_EQ(model->currentTime(), 1.0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(model->player()->currentTime() - 1.0) < 0.05; }, kWaitMs));
    // Targets are clamped to the range from 0 to the duration: -5 becomes 0, and 99 becomes about
    // 2.5.
    model->seek(-5);
    EXPECT_EQ(model->currentTime(), 0.0);
    model->seek(99);
    EXPECT_EQ(model->currentTime(), model->duration());

    // A speed chosen while paused stays paused and applies at the next start.
    model->setPlaybackSpeed(2.0f);
    // Gives the engine time to react, so a speed change that wrongly started playback would show
    // in the next check.
    QTest::qWait(100);
    EXPECT_TRUE(model->player()->isPaused());
    model->togglePlayPause();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !model->player()->isPaused() && model->player()->rate() == 2.0; }, kWaitMs));

    model->closeMedia();
    EXPECT_EQ(model->mediaLoadingState(), State::idle());
    EXPECT_FALSE(model->hasCurrentItem());
    EXPECT_FALSE(model->isPlaying());
    EXPECT_EQ(model->currentTime(), 0.0);
    EXPECT_EQ(model->duration(), 0.0);
    EXPECT_EQ(model->currentFileName(), QString());
    EXPECT_EQ(model->currentMediaURL(), std::nullopt);
    EXPECT_EQ(model->player()->currentItem(), nullptr);
    EXPECT_EQ(model->securityScopedURL(), url);  // kept until the next opening
    // With no item open the toggle does nothing; isPlaying must not become true for an empty
    // player.
    model->togglePlayPause();
    EXPECT_FALSE(model->isPlaying());
    ASSERT_GE(states.count(), 3);  // loading, ready, idle
}

TEST_F(PlayerViewModelPlaybackTest, StoredPositionIsResumedOnlyAfterThreeSeconds)
{
    struct Case {
        double stored;
        bool resumed;
    };
    // The limit itself is excluded: 3.0 starts from the beginning and 3.5 is resumed. The 2.0 case
    // comes after the resumed one, so it also shows that the earlier resume position does not
    // linger.
    const Case cases[] = {{3.0, false}, {3.5, true}, {2.0, false}};
    const QUrl url = copyOf(longClip(), QStringLiteral("long.mp4"));
    for (const Case& c : cases) {
        // Closing stores the position of the item being left, under the same URL. It has to come
        // before savePosition, or it would overwrite the value this case has just prepared.
        model->closeMedia();
        model->playbackPositionManager()->savePosition(c.stored, url);
        model->openMedia(url);
        ASSERT_TRUE(waitUntilReadyWithDuration());
        if (c.resumed) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return model->currentTime() >= c.stored - 0.05; }, kWaitMs)) << c.stored;
        } else {
            // There is no signal for a resume that does not happen, so the test allows 300 ms for
            // one. The 1.5 s limit lies above the time played by then and below 2.0, the smallest
            // stored position.
            QTest::qWait(300);
            EXPECT_LT(model->currentTime(), 1.5) << c.stored;
        }
    }
    // The position is stored when the item is replaced.
    model->seek(4.2);
    model->closeMedia();
    // Playback was still running after the seek to 4.2, hence the tolerance.
    EXPECT_NEAR(model->playbackPositionManager()->loadPositions().value(PlaybackPositionManager::key(url)), 4.2, 0.3);
}

TEST_F(PlayerViewModelPlaybackTest, EndOfItemMovesTheQueueByRepeatMode)
{
    // These clips last about 2.5 s, below the 3 s resume limit, so a position stored by one case
    // cannot shift the start of a later one.
    const QUrl a = copyOf(MediaFixtures::clip(), QStringLiteral("a.mp4"));
    const QUrl b = copyOf(MediaFixtures::clip(), QStringLiteral("b.mp4"));
    const QUrl c = copyOf(MediaFixtures::clip(), QStringLiteral("c.mp4"));
    struct Case {
        const char* name;
        QList<QUrl> queue;  // empty: the first URL of `open` is opened directly
        int start;
        Repeat repeat;
        bool shuffle;
        QUrl expectedURL;
        std::optional<int> expectedIndex;
        bool reopened;  // a new opening (loading again), not a restart of the same item
        bool playing;
    };
    // Wrapping starts at index 2 of three entries and goes to 0, while repeat off at index 1 of
    // two stays there and stops. Shuffle is tested with queues that leave one possible result: a
    // pair must move to the other entry, and a single entry is opened again even with repeat off.
    const Case cases[] = {
        {"one restarts", {a, b}, 0, Repeat::one, false, a, 0, false, true},
        {"all wraps", {a, b, c}, 2, Repeat::all, false, a, 0, true, true},
        {"all, no queue", {}, 0, Repeat::all, false, a, std::nullopt, false, true},
        {"off steps", {a, b}, 0, Repeat::off, false, b, 1, true, true},
        {"off stops at the end", {a, b}, 1, Repeat::off, false, b, 1, false, false},
        {"off shuffle single", {a}, 0, Repeat::off, true, a, 0, true, true},
        {"all shuffle pair", {a, b}, 0, Repeat::all, true, b, 1, true, true},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        model->closeMedia();
        Playlist queue;
        queue.repeatMode = tc.repeat;
        queue.isShuffleEnabled = tc.shuffle;
        // Installs only the modes, with no entries. playItems adds the entries afterwards, and the
        // expected moves depend on the repeat and shuffle settings surviving that call.
        model->setPlaylist(queue);
        if (tc.queue.isEmpty()) {
            model->openMedia(a);
        } else {
            QList<MediaItem> items;
            for (const QUrl& url : tc.queue)
                items << item(url);
            model->playItems(items, tc.start);
        }
        ASSERT_TRUE(waitUntilReadyWithDuration());
        // Created after the first opening is ready, so its loading and ready changes are not
        // counted. A state change seen from here on means that the end of the item led to a new
        // opening.
        QSignalSpy states(model.get(), &PlayerViewModel::mediaLoadingStateChanged);
        playToEnd();
        if (tc.reopened) {
            // The model has handled the end by now and is loading again, so this waits for the new
            // opening and is not satisfied by the old ready state.
            ASSERT_TRUE(waitForKind(Kind::ready));
        }
        // Leaves time for a late, unwanted move of the queue to show before the results are
        // compared.
        QTest::qWait(100);
        EXPECT_EQ(model->currentMediaURL(), tc.expectedURL);
        EXPECT_EQ(model->playlist().currentIndex, tc.expectedIndex);
        EXPECT_EQ(model->isPlaying(), tc.playing);
        // Restarting the same item in place, or stopping, emits no loading state change; only a
        // new opening does.
        EXPECT_EQ(states.count() > 0, tc.reopened);
        if (!tc.playing) {
            // Stopping at the end of the queue rewinds the last item and keeps it loaded and
            // ready, so it can be played again without opening it.
            EXPECT_EQ(model->currentTime(), 0.0);
            EXPECT_EQ(model->mediaLoadingState(), State::ready());
        }
    }
}

TEST_F(PlayerViewModelPlaybackTest, QueueWithARepeatedURLPlaysThroughOnceWithRepeatOff)
{
    const QUrl a = copyOf(MediaFixtures::clip(), QStringLiteral("a.mp4"));
    const QUrl b = copyOf(MediaFixtures::clip(), QStringLiteral("b.mp4"));
    model->playItems({item(a), item(b), item(a)}, 0);
    // Entries 0 and 2 share a URL, so the queue has to advance by index. Finding the current entry
    // by URL would give 0 after the second a, and the queue would go round forever instead of
    // stopping at 2.
    for (int expected : {1, 2}) {
        playToEnd();
        ASSERT_TRUE(QTest::qWaitFor([&] { return model->playlist().currentIndex == expected; }, kWaitMs)) << expected;
    }
    playToEnd();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isPlaying(); }, kWaitMs));
    EXPECT_EQ(model->playlist().currentIndex, 2);
    EXPECT_EQ(model->currentMediaURL(), a);
    // Choosing an entry by index also opens that entry, not the first with its URL.
    model->playPlaylistItem(2);
    EXPECT_EQ(model->playlist().currentIndex, 2);
    // playItem by URL makes the first occurrence current, as sidebars expect.
    model->playItem(item(a));
    EXPECT_EQ(model->playlist().currentIndex, 0);
}

TEST_F(PlayerViewModelPlaybackTest, AnItemThatPlayedToItsEndLeavesNoPositionBehind)
{
    const QUrl a = copyOf(longClip(), QStringLiteral("a.mp4"));
    const QUrl b = copyOf(MediaFixtures::clip(), QStringLiteral("b.mp4"));
    Playlist queue;
    queue.repeatMode = Repeat::all;
    model->setPlaylist(queue);
    // Above the 3 s limit, so the first opening of a resumes at 4.0 and the entry already exists
    // when the item ends. It has to be removed, not merely left unwritten.
    model->playbackPositionManager()->savePosition(4.0, a);  // from an earlier, unfinished run
    model->playItems({item(a), item(b)}, 0);
    playToEnd();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->currentMediaURL() == b; }, kWaitMs));
    // If the position near the end of this 6 s clip were stored on leaving it, it would be above 3
    // s and the next round would resume just before the end.
    EXPECT_FALSE(model->playbackPositionManager()->loadPositions().contains(PlaybackPositionManager::key(a)));
    // The second round starts A from its beginning.
    playToEnd();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->currentMediaURL() == a; }, kWaitMs));
    ASSERT_TRUE(waitUntilReadyWithDuration());
    QTest::qWait(300);
    // Below the 4.0 stored at the start, so a resume from the old entry would fail here.
    EXPECT_LT(model->currentTime(), 2.0);
}

TEST_F(PlayerViewModelPlaybackTest, AnotherPlayersItemDoesNotMoveTheQueue)
{
    const QUrl a = copyOf(MediaFixtures::clip(), QStringLiteral("a.mp4"));
    const QUrl b = copyOf(MediaFixtures::clip(), QStringLiteral("b.mp4"));
    // Two entries, so that an end signal taken from the wrong item would visibly move the index
    // from 0 to 1.
    model->playItems({item(a), item(b)}, 0);
    ASSERT_TRUE(waitUntilReadyWithDuration());
    // Pausing keeps the model's own clip from reaching its end while the preview plays. Any
    // movement of the queue after this would have to come from the preview.
    model->togglePlayPause();

    MediaPlayer::Config config;
    config.videoOutput = "null";
    config.audioOutput = "null";
    MediaPlayer preview(config);
    auto previewItem = PlayerItem::create(MediaAsset{QUrl::fromLocalFile(MediaFixtures::clip()), std::nullopt});
    QSignalSpy ended(previewItem.get(), &PlayerItem::didPlayToEnd);
    QSignalSpy stalled(previewItem.get(), &PlayerItem::playbackStalled);
    preview.replaceCurrentItem(previewItem);
    preview.play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.count() > 0; }, kWaitMs));
    // Qt signals are public, so the test can emit one on the item directly instead of provoking a
    // real stall.
    emit previewItem->playbackStalled();  // a stall of the preview is not ours either
    QTest::qWait(200);
    EXPECT_EQ(model->playlist().currentIndex, 0);
    EXPECT_EQ(model->currentMediaURL(), a);
    EXPECT_EQ(model->mediaLoadingState(), State::ready());
}

TEST_F(PlayerViewModelPlaybackTest, StallIsLeftWhenPlaybackResumesAndListenersOutliveAFailure)
{
    model->openMedia(copyOf(MediaFixtures::corrupt(), QStringLiteral("bad.mp4")));
    ASSERT_TRUE(waitForKind(Kind::failed));
    // Kept whole, since the comparison below covers the message as well as the kind: later signals
    // must not reword the failure either.
    const State failed = model->mediaLoadingState();
    PlayerItem* badItem = model->player()->currentItem();
    // The failed item stays current and its signals still arrive, but a stall must not turn a
    // failure into a state that playback could leave again.
    emit badItem->playbackStalled();
    emit badItem->newErrorLogEntry();
    EXPECT_EQ(model->mediaLoadingState(), failed);

    model->openMedia(copyOf(MediaFixtures::clip(), QStringLiteral("good.mp4")));
    ASSERT_TRUE(waitForKind(Kind::ready));
    PlayerItem* item = model->player()->currentItem();
    // The state is compared right after each emit, with no event loop in between, so the model
    // must handle these signals directly and not on a later turn.
    emit item->playbackStalled();
    EXPECT_EQ(model->mediaLoadingState(), State::stalled());
    // A second stall report while already stalled changes nothing, and a single end report is
    // enough to return to ready.
    emit item->playbackStalled();
    EXPECT_EQ(model->mediaLoadingState(), State::stalled());
    emit item->playbackStallEnded();
    EXPECT_EQ(model->mediaLoadingState(), State::ready());
    // An error-log entry after loading changes nothing.
    emit item->newErrorLogEntry();
    EXPECT_EQ(model->mediaLoadingState(), State::ready());
}

// The first item becomes ready and is replaced inside that very notification: its opening's
// track information (2 s, a stored position of 5 s) is read on later turns, when the opening is
// no longer current, and must not reach the model of the second item.
TEST_F(PlayerViewModelPlaybackTest, LateTrackInformationOfAReplacedItemIsDropped)
{
    const QUrl first = copyOf(MediaFixtures::clip4x3(), QStringLiteral("first.mp4"));
    const QUrl second = copyOf(MediaFixtures::clip(), QStringLiteral("second.mp4"));
    model->playbackPositionManager()->savePosition(2.2, second);  // too early: never resumed
    model->playbackPositionManager()->savePosition(5.0, first);
    // Every change is recorded, because a wrong value from the first item could be overwritten by
    // the second before a check at the end looked at it.
    QList<double> ratios, durations, times;
    QObject::connect(model.get(), &PlayerViewModel::videoAspectRatioChanged, model.get(),
                     [&] { ratios << model->videoAspectRatio(); });
    QObject::connect(model.get(), &PlayerViewModel::durationChanged, model.get(),
                     [&] { durations << model->duration(); });
    QObject::connect(model.get(), &PlayerViewModel::currentTimeChanged, model.get(),
                     [&] { times << model->currentTime(); });

    model->openMedia(first);
    // The item may be destroyed once it is replaced. The guarded pointer then becomes null, and
    // the loop below stops instead of emitting on a dead object.
    QPointer<PlayerItem> firstItem = model->player()->currentItem();
    ASSERT_TRUE(firstItem);
    // The handler below has to be connected before the item becomes ready; otherwise the
    // notification would already have passed and the replacement would never happen.
    ASSERT_EQ(firstItem->status(), PlayerItem::Status::unknown);
    bool replaced = false;
    QObject::connect(firstItem, &PlayerItem::statusChanged, model.get(), [&] {
        // Ignores other status changes and makes sure the replacement happens only once.
        if (replaced || firstItem->status() != PlayerItem::Status::readyToPlay)
            return;
        replaced = true;
        model->openMedia(second);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return replaced; }, kWaitMs));
    // Opening the second item put the model back to loading, so this readiness belongs to the
    // second item.
    ASSERT_TRUE(waitUntilReadyWithDuration());
    // Times before this point include the resets made by the two openings, so only later ones are
    // checked for running forward.
    const qsizetype timesBefore = times.size();
    // The replaced item's values arrive now (the engine no longer reports them for it): a
    // reader still waiting for them wakes at once.
    for (int i = 0; i < 3 && firstItem; ++i) {
        emit firstItem->durationChanged();
        emit firstItem->presentationSizeChanged(QSize(320, 240));
        emit firstItem->audioTracksChanged();
        // Lets the event loop run between rounds. A reader that waits for several of these values
        // in turn is then woken again at its next wait.
        QTest::qWait(100);
    }
    QTest::qWait(300);

    // The first clip is 4:3, so a ratio that leaked from it would appear as 1.33 instead of 1.78.
    for (const double ratio : std::as_const(ratios))
        EXPECT_DOUBLE_EQ(ratio, 16.0 / 9.0);
    // Once the second item's duration is known it stays; no other duration or resume lands.
    const auto known = std::find_if(durations.cbegin(), durations.cend(), [](double d) { return d > 0; });
    for (auto it = known; it != durations.cend(); ++it)
        EXPECT_NEAR(*it, 2.5, 0.2);
    // Starts at 1 at the earliest, so that the previous index exists. A drop between neighbours
    // reveals a backward seek. A late resume to 5.0 would be clamped to the end of this clip,
    // which the check against 2.0 catches.
    for (qsizetype i = std::max<qsizetype>(timesBefore, 1); i < times.size(); ++i)
        EXPECT_GE(times[i], times[i - 1]) << "a seek at " << i;
    EXPECT_NEAR(model->duration(), 2.5, 0.2);
    EXPECT_LT(model->currentTime(), 2.0);
    EXPECT_TRUE(model->isPlaying());
    EXPECT_EQ(model->mediaLoadingState(), State::ready());
    EXPECT_EQ(model->currentMediaURL(), second);

    // The 4:3 clip alone does reach the model.
    model->openMedia(first);
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(model->videoAspectRatio() - 4.0 / 3.0) < 1e-9; }, kWaitMs));
}

// The picture's ratio comes from the items that have a picture; an audio file leaves it.
TEST_F(PlayerViewModelPlaybackTest, TheAspectRatioFollowsThePictureAndAnAudioFileKeepsIt)
{
    // The order matters because each step starts with the ratio left by the one before. The audio
    // file follows the 4:3 clip and must still show 4:3, and the rotated clip counts as displayed,
    // 180 wide by 320 high, or 0.5625.
    const struct {
        const char* name;
        QString file;
        double ratio;
        bool hasPicture;
    } steps[] = {
        {"4:3 clip", MediaFixtures::clip4x3(), 4.0 / 3.0, true},
        {"audio only", MediaFixtures::audioOnly(), 4.0 / 3.0, false},
        {"rotated clip", MediaFixtures::rotated(), 180.0 / 320.0, true},
        {"16:9 clip", MediaFixtures::clip(), 16.0 / 9.0, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // Created anew before each opening, so it counts only the track information read for this
        // step.
        QSignalSpy audioTracksRead(model.get(), &PlayerViewModel::audioTracksChanged);
        model->openMedia(QUrl::fromLocalFile(step.file));
        ASSERT_TRUE(waitUntilReadyWithDuration());
        if (step.hasPicture) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(model->videoAspectRatio() - step.ratio) < 1e-9; }, kWaitMs))
                << model->videoAspectRatio();
            continue;
        }
        // The track information waits 1.5 s for a picture size that an audio file never has,
        // then reads the audio tracks.
        ASSERT_TRUE(QTest::qWaitFor([&] { return audioTracksRead.count() > 0; }, kWaitMs));
        EXPECT_NEAR(model->videoAspectRatio(), step.ratio, 1e-9);
    }
}

TEST_F(PlayerViewModelPlaybackTest, ABRepeatJumpsBackToA)
{
    model->openMedia(copyOf(MediaFixtures::clip(), QStringLiteral("ab.mp4")));
    ASSERT_TRUE(waitUntilReadyWithDuration());
    model->setAbRepeatA(0.5);
    model->setAbRepeatB(1.2);
    // Played on, the tick that reaches B seeks back to A in the same turn.
    QList<double> times;
    QObject::connect(model.get(), &PlayerViewModel::currentTimeChanged, model.get(),
                     [&] { times << model->currentTime(); });
    // Looks for two neighbouring times such as 1.23 followed by 0.5. The exact comparison with 0.5
    // works because seek writes its target unchanged into currentTime.
    const auto jumpedBack = [&] {
        for (qsizetype i = 1; i < times.size(); ++i)
            if (times[i - 1] >= 1.2 && times[i] == 0.5)
                return true;
        return false;
    };
    EXPECT_TRUE(QTest::qWaitFor(jumpedBack, kWaitMs));
    // It keeps looping: the item never gets near its end.
    QTest::qWait(1500);
    // A tick can come a little after B, so times slightly above 1.2 are normal. The 1.8 limit
    // allows for that and is still well short of the clip's end at 2.5.
    EXPECT_LT(*std::max_element(times.begin(), times.end()), 1.8);
    EXPECT_TRUE(model->isPlaying());
    model->clearABRepeat();
    EXPECT_EQ(model->abRepeatB(), std::nullopt);
}

// The name the window shows for a web address is its title: the last non-empty component.
TEST_F(PlayerViewModelPlaybackTest, AWebAddressIsNamedAsItsTitle)
{
    HttpTestServer server;
    ASSERT_TRUE(server.listen());
    // A trailing slash leaves an empty last component, which is skipped, so "/live/" gives "live".
    // A file name loses its suffix, and percent escapes are decoded.
    const struct {
        const char* path;
        const char* name;
    } cases[] = {
        {"/live/", "live"},
        {"/live/index.m3u8", "index"},
        {"/shows/Late%20Show/", "Late Show"},
    };
    for (const auto& c : cases) {
        const QUrl url = server.url(QString::fromLatin1(c.path));
        model->openMedia(url);
        // Checked before the event loop runs, so the name comes from the address alone and the
        // server's answer plays no part.
        EXPECT_EQ(model->currentFileName(), QString::fromUtf8(c.name)) << c.path;
        model->closeMedia();
    }
}

TEST_F(PlayerViewModelPlaybackTest, FailuresReachFailedWithTheirTextInEachLanguage)
{
    HttpTestServer server;
    ASSERT_TRUE(server.listen());
    // No route is registered for this path, and the server answers such requests with 404.
    const QUrl missing = server.url(QStringLiteral("/missing.mp4"));
    server.route("/unavailable.mp4", HttpTestServer::Response::withStatus(503));
    const QUrl unavailable = server.url(QStringLiteral("/unavailable.mp4"));
    const QUrl bad = copyOf(MediaFixtures::corrupt(), QStringLiteral("bad.mp4"));
    struct Case {
        AppLanguage language;
        QString cannotPlayPrefix;
        QString serverText;
    };
    const Case cases[] = {
        {AppLanguage::english, QStringLiteral("Cannot play media: "),
         QStringLiteral("Server configuration error: cannot serve media. (CORS or server config issue)")},
        {AppLanguage::korean, QStringLiteral("미디어를 재생할 수 없습니다: "),
         QStringLiteral("서버 설정 오류: 미디어를 제공할 수 없습니다. (CORS 또는 서버 구성 문제)")},
        {AppLanguage::japanese, QStringLiteral("メディアを再生できません: "),
         QStringLiteral("サーバー設定エラー: メディアを提供できません。(CORSまたはサーバー構成の問題)")},
    };
    for (const Case& c : cases) {
        // Set before the openings, because the failure text is worded in the language that is
        // current when the failure is handled.
        LocalizationManager::shared().setCurrentLanguage(c.language);
        model->openMedia(bad);
        ASSERT_TRUE(waitForKind(Kind::failed));
        EXPECT_TRUE(model->mediaLoadingState().message.startsWith(c.cannotPlayPrefix))
            << model->mediaLoadingState().message.toStdString();
        EXPECT_TRUE(model->isPlaying());  // the failure path never writes it

        // A missing address is an ordinary failure that names the status, not a server fault.
        model->openMedia(missing);
        // The previous failure has the same prefix. Going back to loading at once ensures that the
        // wait below cannot be met by the old message.
        EXPECT_EQ(model->mediaLoadingState(), State::loading());
        // (The error log's line shows first; the item's failure words the final message.)
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const auto& state = model->mediaLoadingState();
                return state.kind == Kind::failed && state.message.startsWith(c.cannotPlayPrefix);
            },
            kWaitMs))
            << model->mediaLoadingState().message.toStdString();
        EXPECT_TRUE(model->mediaLoadingState().message.contains(QStringLiteral("HTTP 404")))
            << model->mediaLoadingState().message.toStdString();

        model->openMedia(unavailable);
        EXPECT_EQ(model->mediaLoadingState(), State::loading());
        // Compares the complete message: a 503 gets the fixed server text, with neither the
        // general prefix nor the status code.
        EXPECT_TRUE(QTest::qWaitFor([&] { return model->mediaLoadingState() == State::failed(c.serverText); }, kWaitMs))
            << model->mediaLoadingState().message.toStdString();
    }
    // The web stream is in the recent list like a file, without size or bookmark.
    bool listed = false;
    for (const MediaItem& recent : model->recentFilesManager()->recentItems())
        listed = listed || (recent.url == missing && !recent.bookmarkData);
    EXPECT_TRUE(listed);
}

TEST_F(PlayerViewModelPlaybackTest, FailureDuringPlaybackIsDescribedTechnically)
{
    model->openMedia(copyOf(MediaFixtures::clip(), QStringLiteral("x.mp4")));
    ASSERT_TRUE(waitForKind(Kind::ready));
    MediaError underlying(MediaError::posixDomain, 5, QStringLiteral("Input/output error"));
    // Emitted by hand on an item that loaded properly, with a POSIX error nested inside the media
    // error, to reach the path for failures after loading.
    emit model->player()->currentItem()->failedToPlayToEnd(
        MediaError(MediaError::mediaDomain, MediaError::noLongerPlayableCode, QStringLiteral("Read failed"), underlying));
    // This path gives the error's raw fields joined by bars, with the nested error under userInfo,
    // instead of the localized sentence used for failures while opening.
    EXPECT_EQ(model->mediaLoadingState(),
              State::failed(QStringLiteral("description=Read failed | domain=MirvantaMediaErrorDomain | code=-11850 | "
                                           "userInfo=NSUnderlyingError=Error Domain=NSPOSIXErrorDomain Code=5 "
                                           "\"Input/output error\"")));
}

TEST_F(PlayerViewModelPlaybackTest, TickSelectsCuesAndLeavesDisabledTracksEmpty)
{
    const auto cue = [](double start, double end, const char* text) {
        return SubtitleCue{QUuid::createUuid(), start, end, QString::fromUtf8(text), std::nullopt};
    };
    SubtitleTrack first;
    first.isEnabled = true;
    // The cues overlap and touch on purpose: "inner" lies wholly within "long", and "adjacent"
    // starts at the moment "long" ends.
    first.cues = {cue(1.0, 5.0, "long"), cue(3.0, 4.0, "inner"), cue(5.0, 6.0, "adjacent"), cue(7.0, 8.0, "late")};
    SubtitleTrack second;
    second.isEnabled = true;
    second.cues = {cue(3.0, 3.8, "other")};
    SubtitleTrack disabled;
    disabled.isEnabled = false;
    // Covers all the times tested, so only the disabled flag can keep this track empty. The stale
    // text shows that a tick also clears what was there before.
    disabled.cues = {cue(0.0, 100.0, "hidden")};
    disabled.currentText = QStringLiteral("stale");
    model->setSubtitleTracks({first, second, disabled});

    struct Case {
        double t;
        const char* first;
        const char* second;
    };
    // Both ends of a cue are inclusive, and the first match in the list wins. At 3.5 "long" hides
    // "inner"; at 5.0 "long" and "adjacent" both match and "long" is shown; at 5.01 only
    // "adjacent" is left. At 6.0 it still shows, and at 6.01 nothing does.
    const Case cases[] = {
        {0.5, "", ""}, {1.0, "long", ""}, {3.5, "long", "other"}, {5.0, "long", ""},
        {5.01, "adjacent", ""}, {6.0, "adjacent", ""}, {6.01, "", ""}, {7.5, "late", ""},
    };
    for (const Case& c : cases) {
        // Called directly with no media open, so the times are exact and no engine tick
        // interferes.
        model->handleTimeTick(c.t);
        EXPECT_EQ(model->currentTime(), c.t);
        EXPECT_EQ(model->subtitleTracks()[0].currentText, QString::fromUtf8(c.first)) << c.t;
        EXPECT_EQ(model->subtitleTracks()[1].currentText, QString::fromUtf8(c.second)) << c.t;
        EXPECT_EQ(model->subtitleTracks()[2].currentText, QString()) << c.t;
    }
    // Unchanged texts notify nobody; a seek drag freezes the tick.
    QSignalSpy tracksSpy(model.get(), &PlayerViewModel::subtitleTracksChanged);
    // 7.6 lies in the same cue as the last case, 7.5, so the time moves on but the texts stay the
    // same.
    model->handleTimeTick(7.6);
    EXPECT_EQ(tracksSpy.count(), 0);
    model->setIsSeeking(true);
    // While seeking, the tick is dropped entirely: neither the time nor the cue text changes,
    // although 1.0 would select "long".
    model->handleTimeTick(1.0);
    EXPECT_EQ(model->currentTime(), 7.6);
    EXPECT_EQ(model->subtitleTracks()[0].currentText, QStringLiteral("late"));
    model->setIsSeeking(false);
    // A time that is not finite is treated as 0 and does not reach the model as it is.
    model->handleTimeTick(std::numeric_limits<double>::infinity());
    EXPECT_EQ(model->currentTime(), 0.0);
}

TEST_F(PlayerViewModelPlaybackTest, QueueOperations)
{
    const QUrl a = copyOf(MediaFixtures::clip(), QStringLiteral("a.mp4"));
    const QUrl b = copyOf(MediaFixtures::clip(), QStringLiteral("b.mp4"));
    const QUrl c = copyOf(MediaFixtures::clip(), QStringLiteral("c.mp4"));
    // One file into an empty queue opens at once.
    model->handleImportedFiles({a});
    EXPECT_EQ(model->currentMediaURL(), a);
    EXPECT_EQ(model->playlist().currentIndex, 0);
    EXPECT_FALSE(model->isPlaylistVisible());
    // One more while playing is only queued.
    model->handleImportedFiles({b});
    EXPECT_EQ(model->currentMediaURL(), a);
    EXPECT_EQ(model->playlist().items.size(), 2);
    // Several while paused: the first new one opens, the sidebar shows.
    model->togglePlayPause();
    // The queue holds a and b, so the first imported file lands at index 2 and that entry is
    // opened.
    model->handleImportedFiles({c, a});
    EXPECT_EQ(model->playlist().currentIndex, 2);
    EXPECT_EQ(model->currentMediaURL(), c);
    EXPECT_TRUE(model->isPlaylistVisible());

    // playPrevious restarts after 3 s, steps back otherwise.
    model->playPlaylistItem(1);
    EXPECT_EQ(model->currentMediaURL(), b);
    // Entry 1 was opened a moment ago and is far below 3 s, so this steps back to entry 0 instead
    // of restarting.
    model->playPrevious();
    EXPECT_EQ(model->playlist().currentIndex, 0);
    model->playNext();
    EXPECT_EQ(model->playlist().currentIndex, 1);
    // An index outside the queue is ignored and the current entry stays.
    model->playPlaylistItem(9);
    EXPECT_EQ(model->playlist().currentIndex, 1);

    // Out of range replaces the queue and opens nothing.
    model->playItems({item(c)}, 1);
    EXPECT_EQ(model->playlist().items.size(), 1);
    // The index now points at c while b is still the open media, so the two can disagree after a
    // start index that is out of range.
    EXPECT_EQ(model->playlist().currentIndex, 0);
    EXPECT_EQ(model->currentMediaURL(), b);

    SavedPlaylist empty;
    // Hidden first, so the check below shows that playing a saved list opens the sidebar even when
    // the list is empty.
    model->setIsPlaylistVisible(false);
    model->playSavedPlaylist(empty);
    EXPECT_TRUE(model->playlist().items.isEmpty());
    EXPECT_EQ(model->playlist().currentIndex, std::nullopt);
    EXPECT_TRUE(model->isPlaylistVisible());
    // Replacing the queue with an empty one does not close the media that is open.
    EXPECT_EQ(model->currentMediaURL(), b);
    SavedPlaylist saved;
    saved.items = {item(c), item(a)};
    model->playSavedPlaylist(saved);
    EXPECT_EQ(model->currentMediaURL(), c);

    // The URL sheet.
    model->setUrlInputString(QStringLiteral("  127.0.0.1:1/live/index.m3u8 "));
    model->openURLInput();
    EXPECT_EQ(model->urlInputString(), QString());
    EXPECT_EQ(model->currentMediaURL(), QUrl(QStringLiteral("https://127.0.0.1:1/live/index.m3u8")));
    EXPECT_EQ(model->currentFileName(), QStringLiteral("index"));
    model->setUrlInputString(QStringLiteral("http://"));
    model->openURLInput();
    // An address without a host is rejected, and the text stays in the field. Only an accepted
    // address clears it.
    EXPECT_EQ(model->urlInputString(), QStringLiteral("http://"));
}
