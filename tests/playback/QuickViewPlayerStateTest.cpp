/*
 * Drives the Quick View player state with a real player, null outputs and a local HTTP server, and
 * checks loading, seeking, stopping and the one recovery a web stream gets. The recovery is a
 * chain: the plain load fails, a ranged probe reads the start of the body, the playlist is fetched
 * through its nested masters, and a rewritten copy replaces the first item. hlsRecoveryFinished
 * reports the outcome, so a test creates its spy before load and then waits on it. The server's
 * request log tells the parties apart: the probe has a fixed Range, the recovery sends the page's
 * Referer, and the player's first attempt sends none.
 */
#include "playback/QuickViewPlayerState.h"

#include "platform/LocalPlaylistServer.h"
#include "platform/PlayerItem.h"
#include "support/HttpTestServer.h"
#include "support/MediaFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>

namespace {

// Null outputs let the tests play media without a display or a sound device, while time and status
// still advance as in real playback.
MediaPlayer::Config nullOutputs()
{
    MediaPlayer::Config config;
    config.videoOutput = "null";
    config.audioOutput = "null";
    config.networkTimeoutSeconds = 5;
    return config;
}

// A two-second HLS stream with one-second segments, made once for the whole file. Its playlist
// names the segments "seg/segN.ts".
QString streamFolder()
{
    // Both statics are set up on the first call, in this order, because writing the stream needs
    // the folder. The folder lasts until the process exits, so every test can share it. If the
    // stream could not be made the result is an empty string, which SetUp turns into a failure.
    static QTemporaryDir folder;
    static const bool made = MediaFixtures::writeHlsStream(folder.path()).has_value();
    return made ? folder.path() : QString();
}

// Moves the segments into a folder of their own: a line "seg0.ts" becomes "seg/seg0.ts". The
// leading newline in the pattern limits the change to line starts. The /seg path matters because
// the "sid" cookie is limited to it. An unreadable file gives an empty playlist.
QByteArray mediaPlaylist()
{
    QFile file(streamFolder() + QStringLiteral("/index.m3u8"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().replace("\nseg", "\nseg/seg");
}

// The value follows from the name, so "sid" is sent as "sid=sid-value" and a test can recognise
// each cookie in a request header.
HttpCookie cookie(const QByteArray& name, const QString& host, const QString& path)
{
    HttpCookie c;
    c.name = name;
    c.value = name + "-value";
    c.domain = host;
    c.path = path;
    c.hostOnly = true;
    return c;
}

// Only the probe asks for exactly this range, so the header separates it from the playlist fetch
// and the player's own requests to the same address.
bool isProbe(const HttpTestServer::Request& r)
{
    return r.header("Range") == "bytes=0-1023";
}

qsizetype probeCount(const QList<HttpTestServer::Request>& requests)
{
    return std::count_if(requests.begin(), requests.end(), isProbe);
}

// Gives each test a fresh server, player state and runtime folder. The context's page address
// contains the server's port, so the server must listen before the context is filled in.
class QuickViewPlayerStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_runtime.isValid());
        m_savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        // Recovery files go under this variable's folder. It is redirected before the state
        // exists, so the tests see only their own files and leave the user's runtime folder alone.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
        ASSERT_FALSE(streamFolder().isEmpty()) << "ffmpeg could not make the stream";
        ASSERT_TRUE(site.listen());
        state = std::make_unique<QuickViewPlayerState>(nullOutputs());
        ASSERT_TRUE(state->player()->isValid());
        page = "http://127.0.0.1:" + QByteArray::number(site.port()) + "/watch?v=1";
        context.userAgent = QStringLiteral("MirvantaPreview/1.0 (X11; Linux)");
        context.pageURL = QString::fromUtf8(page);
        // One cookie for the segments; one for another host and one for another path, which
        // must never reach them.
        context.cookies = {cookie("sid", QStringLiteral("127.0.0.1"), QStringLiteral("/seg")),
                           cookie("elsewhere", QStringLiteral("127.0.0.2"), QStringLiteral("/")),
                           cookie("private", QStringLiteral("127.0.0.1"), QStringLiteral("/private"))};
    }
    void TearDown() override
    {
        // The state goes first, while its runtime folder and the server are still there, and only
        // then is the environment put back.
        state.reset();
        qputenv("XDG_RUNTIME_DIR", m_savedRuntime);
    }

    // Segments answer only requests that carry the page's Referer and the segment cookie, as a
    // site guarding its media against other pages does.
    void serveGuardedSegments(bool refuseAlways = false)
    {
        for (int i = 0; i < 2; ++i) {
            const QByteArray path = "/seg/seg" + QByteArray::number(i) + ".ts";
            const QString file = streamFolder() + QStringLiteral("/seg%1.ts").arg(i);
            // The handler outlives this call, so it holds copies of the file path and of the page
            // address. The page must therefore be set already, which SetUp guarantees.
            site.route(path, [file, expected = page, refuseAlways](const HttpTestServer::Request& r) {
                if (refuseAlways || r.header("Referer") != expected || !r.header("Cookie").contains("sid=sid-value"))
                    return HttpTestServer::Response::withStatus(403);
                QFile f(file);
                f.open(QIODevice::ReadOnly);
                HttpTestServer::Response response = HttpTestServer::Response::text(f.readAll(), "video/mp2t");
                response.supportRange = true;
                return response;
            });
        }
    }

    QList<HttpTestServer::Request> segmentRequests() const
    {
        // The list is grouped by segment, not ordered by time across both: all requests for seg0
        // come before those for seg1.
        return site.requestsTo("/seg/seg0.ts") + site.requestsTo("/seg/seg1.ts");
    }

    QStringList recoveryFiles() const
    {
        // A folder that was never created lists as empty too, so an empty result covers both
        // "nothing written" and "removed again".
        return QDir(m_runtime.path() + QStringLiteral("/mirvanta/hls-recovery")).entryList(QDir::Files);
    }

    bool waitForRecovery(QSignalSpy& spy, int timeoutMs = 20000)
    {
        // Returns true for a failed recovery as well; callers read the signal's bool to learn
        // which it was. A spy used for a second load must be cleared first, or the old signal ends
        // the wait at once.
        return QTest::qWaitFor([&] { return !spy.isEmpty(); }, timeoutMs);
    }

    QTemporaryDir m_runtime;
    QByteArray m_savedRuntime;
    HttpTestServer site;
    QByteArray page;
    WebPlaybackContext context;
    std::unique_ptr<QuickViewPlayerState> state;
};

TEST_F(QuickViewPlayerStateTest, StartsEmptyAndActsOnNothingBeforeALoad)
{
    EXPECT_EQ(state->volume(), 1.0f);
    EXPECT_FALSE(state->isMuted());
    EXPECT_FALSE(state->isPlaying());
    EXPECT_EQ(state->currentTime(), 0);
    EXPECT_EQ(state->duration(), 0);
    EXPECT_TRUE(state->mediaTitle().isEmpty());
    EXPECT_FALSE(state->mediaURL());

    // With nothing loaded the toggle still flips the playing flag, but it creates no player item.
    state->togglePlayPause();
    EXPECT_TRUE(state->isPlaying());
    EXPECT_EQ(state->player()->currentItem(), nullptr);
    state->seek(5);  // no duration yet: every seek goes to 0
    EXPECT_EQ(state->currentTime(), 0);

    state->setVolume(0.25f);
    state->setIsMuted(true);
    // The player reports its values back from mpv on a later turn.
    EXPECT_TRUE(QTest::qWaitFor([&] { return state->player()->volume() == 0.25f && state->player()->isMuted(); }, 3000));
}

TEST_F(QuickViewPlayerStateTest, PlaysALoadedClipWithTickSeekPauseAndStop)
{
    const QUrl url = QUrl::fromLocalFile(MediaFixtures::clip());
    state->load(url, QStringLiteral("Clip"), context);
    EXPECT_TRUE(state->isPlaying());
    EXPECT_EQ(state->mediaTitle(), QStringLiteral("Clip"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->duration() > 0; }, 10000));
    EXPECT_NEAR(state->duration(), 2.5, 0.15);
    // A file URL is played without options, whatever the context.
    EXPECT_FALSE(state->player()->currentItem()->asset().options);
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->currentTime() > 0.3; }, 5000));

    // While the slider holds the time, the tick leaves both times alone.
    state->setIsSeeking(true);
    // Playback has passed 0.3 s and goes on, so a tick that ignored the seeking flag would
    // overwrite 0.1 during the wait below.
    state->setCurrentTime(0.1);
    QTest::qWait(700);
    EXPECT_EQ(state->currentTime(), 0.1);
    state->setIsSeeking(false);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Targets are clamped to the clip: 10 becomes the duration of about 2.5, and -3 becomes 0. NaN
    // compares false with everything, so a plain clamp could let it through; it must also end at
    // 0.
    const struct {
        double target;
        double expected;
    } seeks[] = {{1.0, 1.0}, {10.0, state->duration()}, {-3.0, 0.0}, {nan, 0.0}};
    for (const auto& s : seeks) {
        SCOPED_TRACE(s.target);
        state->seek(s.target);
        // The state takes the clamped target exactly and at once, while the player's own clock is
        // only held to within 0.05 s.
        EXPECT_EQ(state->currentTime(), s.expected);
        EXPECT_NEAR(state->player()->currentTime(), s.expected, 0.05);
    }

    state->togglePlayPause();
    EXPECT_FALSE(state->isPlaying());
    EXPECT_TRUE(QTest::qWaitFor([&] { return state->player()->isPaused(); }, 3000));
    state->togglePlayPause();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !state->player()->isPaused(); }, 3000));

    // Stop clears the times and the item but keeps the title, address and context of what was
    // loaded.
    state->stop();
    EXPECT_FALSE(state->isPlaying());
    EXPECT_EQ(state->currentTime(), 0);
    EXPECT_EQ(state->duration(), 0);
    EXPECT_EQ(state->player()->currentItem(), nullptr);
    EXPECT_EQ(state->mediaTitle(), QStringLiteral("Clip"));
    EXPECT_EQ(state->mediaURL(), url);
    ASSERT_TRUE(state->playbackContext());
    EXPECT_EQ(state->playbackContext()->pageURL, context.pageURL);
    // No tick after stop.
    QTest::qWait(600);
    EXPECT_EQ(state->currentTime(), 0);
}

TEST_F(QuickViewPlayerStateTest, RefusedStreamPlaysAfterOneRecoveryWithThePageContextOnEverySegment)
{
    // The playlist itself is open to everyone; the refusal comes from the segments, so the first
    // attempt gets as far as asking for one.
    site.route("/video.php", HttpTestServer::Response::text(mediaPlaylist(), "text/html"));
    serveGuardedSegments();
    QSignalSpy finished(state.get(), &QuickViewPlayerState::hlsRecoveryFinished);

    state->load(site.url(QStringLiteral("/video.php")), QStringLiteral("Stream"), context);
    ASSERT_TRUE(waitForRecovery(finished));
    ASSERT_EQ(finished.first().first().toBool(), true);

    // What made the first attempt fail: the plain asset carries no Referer.
    const QList<HttpTestServer::Request> first = segmentRequests();
    ASSERT_FALSE(first.isEmpty());
    // The first entry is the earliest request for seg0, which belongs to the attempt made before
    // the recovery.
    EXPECT_FALSE(first.first().hasHeader("Referer"));
    EXPECT_EQ(probeCount(site.requestsTo("/video.php")), 1);

    // Read only after the signal, when the replacement has taken the place of the failed first
    // item.
    PlayerItem* item = state->player()->currentItem();
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return item->status() != PlayerItem::Status::unknown; }, 15000));
    ASSERT_EQ(item->status(), PlayerItem::Status::readyToPlay);
    EXPECT_TRUE(state->isPlaying());
    EXPECT_TRUE(LocalPlaylistServer::shared().isPublished(item->asset().url));
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::fabs(state->duration() - 2.0) < 0.2; }, 5000));
    // A time past 1.2 s lies in the second one-second segment, so both segments were really played
    // and not just requested.
    ASSERT_TRUE(QTest::qWaitFor([&] { return site.requestCount("/seg/seg1.ts") > 0 && state->currentTime() > 1.2; }, 10000));

    const QByteArray origin = "http://127.0.0.1:" + QByteArray::number(site.port());
    // The recovery's requests are those with the page's Referer: every one of them carries the
    // whole context, and the cookies of other hosts and paths stay home.
    QSet<QByteArray> recoveredPaths;
    for (const HttpTestServer::Request& r : segmentRequests()) {
        // Requests without a Referer are left over from the first attempt and would fail the
        // checks below.
        if (!r.hasHeader("Referer"))
            continue;
        SCOPED_TRACE(r.path.toStdString());
        recoveredPaths.insert(r.pathOnly());
        EXPECT_EQ(r.header("Referer"), page);
        EXPECT_EQ(r.header("Origin"), origin);
        EXPECT_EQ(r.header("User-Agent"), context.userAgent->toUtf8());
        EXPECT_TRUE(r.header("Cookie").contains("sid=sid-value")) << r.header("Cookie").toStdString();
        EXPECT_FALSE(r.header("Cookie").contains("elsewhere")) << r.header("Cookie").toStdString();
        EXPECT_FALSE(r.header("Cookie").contains("private")) << r.header("Cookie").toStdString();
    }
    // The set holds distinct paths, so repeated requests for one segment cannot make up for a
    // missing other one.
    EXPECT_EQ(recoveredPaths.size(), 2);

    // The temporary playlist lives in the private folder until stop.
    const std::optional<QUrl> file = state->temporaryPlaylistURL();
    ASSERT_TRUE(file);
    EXPECT_TRUE(QFileInfo::exists(file->toLocalFile()));
    EXPECT_EQ(QFileInfo(file->toLocalFile()).absolutePath(), m_runtime.path() + QStringLiteral("/mirvanta/hls-recovery"));
    // Copied before stop, because stop drops the item that holds this address.
    const QUrl served = item->asset().url;
    // Stop has to undo the whole recovery: the file is deleted, its address is no longer served,
    // and the once-per-load flag is cleared.
    state->stop();
    EXPECT_FALSE(state->temporaryPlaylistURL());
    EXPECT_FALSE(QFileInfo::exists(file->toLocalFile()));
    EXPECT_FALSE(LocalPlaylistServer::shared().isPublished(served));
    EXPECT_FALSE(state->hasAttemptedHLSRecovery());
}

TEST_F(QuickViewPlayerStateTest, ARecoveryIsTriedOncePerLoad)
{
    // The replacement fails too (the segments refuse everyone): no second probe.
    site.route("/video.php", HttpTestServer::Response::text(mediaPlaylist()));
    site.route("/clip.M3U8", HttpTestServer::Response::withStatus(404));
    serveGuardedSegments(/*refuseAlways=*/true);
    QSignalSpy finished(state.get(), &QuickViewPlayerState::hlsRecoveryFinished);

    state->load(site.url(QStringLiteral("/video.php")), QString(), context);
    ASSERT_TRUE(waitForRecovery(finished));
    // True means a replacement was put in the player, not that it plays; here it fails afterwards.
    EXPECT_TRUE(finished.first().first().toBool());
    PlayerItem* replacement = state->player()->currentItem();
    ASSERT_NE(replacement, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return replacement->status() == PlayerItem::Status::failed; }, 15000));
    // Leaves time for a wrongly started second recovery to show up in the counts below.
    QTest::qWait(500);
    EXPECT_EQ(finished.size(), 1);
    EXPECT_EQ(probeCount(site.requestsTo("/video.php")), 1);
    EXPECT_TRUE(state->hasAttemptedHLSRecovery());
    // The same pointer shows that the failed replacement was left in place and not swapped again.
    EXPECT_EQ(state->player()->currentItem(), replacement);

    // A playlist extension in any letter case uses up the chance without a probe.
    finished.clear();
    state->load(site.url(QStringLiteral("/clip.M3U8")), QString(), context);
    // A new load gives the chance back, even straight after a load that had used it.
    EXPECT_FALSE(state->hasAttemptedHLSRecovery());
    ASSERT_TRUE(waitForRecovery(finished));
    EXPECT_FALSE(finished.first().first().toBool());
    EXPECT_TRUE(state->hasAttemptedHLSRecovery());
    EXPECT_EQ(probeCount(site.requestsTo("/clip.M3U8")), 0);
}

TEST_F(QuickViewPlayerStateTest, ARecoveryThatEndsAfterStopOrANewLoadLeavesThePlayerAlone)
{
    enum class Then { stop, loadAnother };
    for (Then then : {Then::stop, Then::loadAnother}) {
        SCOPED_TRACE(then == Then::stop ? "stop" : "new load");
        // The wait below looks at the last logged request and the end checks scan the segments, so
        // entries from the previous round would mislead both.
        site.clearRequests();
        // The playlist fetch that follows the probe answers late.
        auto probed = std::make_shared<std::atomic<bool>>(false);
        const QByteArray playlist = mediaPlaylist();
        // The player's first open comes before the probe and is answered at once. The probe sets
        // the flag, and the next plain request, the recovery's fetch, is held for 1.5 s so that
        // the test can act in between.
        site.route("/video.php", [probed, playlist](const HttpTestServer::Request& r) {
            HttpTestServer::Response response = HttpTestServer::Response::text(playlist);
            if (isProbe(r))
                probed->store(true);
            else if (probed->load())
                response.delayMs = 1500;
            return response;
        });
        serveGuardedSegments();
        QSignalSpy finished(state.get(), &QuickViewPlayerState::hlsRecoveryFinished);

        state->load(site.url(QStringLiteral("/video.php")), QStringLiteral("Old"), context);
        // Ends when a plain request follows the probe: with open and probe logged the last one is
        // still the probe, and with open, probe and fetch the recovery is caught waiting for its
        // answer.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            const auto requests = site.requestsTo("/video.php");
            return !requests.isEmpty() && probed->load() && !isProbe(requests.last());
        }, 20000));

        const QUrl clip = QUrl::fromLocalFile(MediaFixtures::clip());
        if (then == Then::stop)
            state->stop();
        else
            state->load(clip, QStringLiteral("New"), std::nullopt);
        QTest::qWait(2500);  // past the late answer

        // A recovery that has been overtaken reports nothing at all, not even a failure.
        EXPECT_TRUE(finished.isEmpty());
        EXPECT_FALSE(state->temporaryPlaylistURL());
        EXPECT_TRUE(recoveryFiles().isEmpty()) << recoveryFiles().join(u' ').toStdString();
        // Only a rewritten playlist makes the player send the Referer, so one such request would
        // mean the old stream had started again.
        for (const HttpTestServer::Request& r : segmentRequests())
            EXPECT_FALSE(r.hasHeader("Referer")) << "the stale recovery played";
        if (then == Then::stop) {
            EXPECT_EQ(state->player()->currentItem(), nullptr);
            EXPECT_FALSE(state->isPlaying());
        } else {
            ASSERT_NE(state->player()->currentItem(), nullptr);
            EXPECT_EQ(state->player()->currentItem()->asset().url, clip);
            EXPECT_TRUE(state->isPlaying());
            EXPECT_EQ(state->mediaTitle(), QStringLiteral("New"));
        }
        state->stop();
    }
}

TEST_F(QuickViewPlayerStateTest, NestedMasterPlaylistsAreFollowedOnlyFiveLevels)
{
    // m0 → m1 → … each a master naming the next: a chain without end.
    for (int i = 0; i < 10; ++i) {
        // Ten masters reach well past the limit, so the chain ends because the recovery stops
        // following it and not because an address is missing.
        const QByteArray body = "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1000\nm" + QByteArray::number(i + 1) + ".php\n";
        site.route("/m" + QByteArray::number(i) + ".php", HttpTestServer::Response::text(body));
    }
    QSignalSpy finished(state.get(), &QuickViewPlayerState::hlsRecoveryFinished);
    state->load(site.url(QStringLiteral("/m0.php")), QString(), context);
    ASSERT_TRUE(waitForRecovery(finished));
    EXPECT_FALSE(finished.first().first().toBool());

    // Our requests carry the page's Referer; the player's own first attempt does not.
    auto ours = [&](int level) {
        // Counts the probe and the recovery's fetches for one level and leaves out the player's
        // own.
        const auto requests = site.requestsTo("/m" + QByteArray::number(level) + ".php");
        return std::count_if(requests.begin(), requests.end(),
                             [](const HttpTestServer::Request& r) { return r.hasHeader("Referer"); });
    };
    EXPECT_EQ(ours(0), 2);  // probe and fetch
    for (int level = 1; level <= QuickViewPlayerState::maximumMasterPlaylistDepth; ++level)
        EXPECT_EQ(ours(level), 1) << level;
    // The master at level 5 was read and names m6, but m6 must never be asked for.
    EXPECT_EQ(ours(QuickViewPlayerState::maximumMasterPlaylistDepth + 1), 0);
    EXPECT_FALSE(state->temporaryPlaylistURL());
    EXPECT_TRUE(recoveryFiles().isEmpty());
}

// The cut at 256 bytes may split a character. An incomplete one at the very end must not count as
// bad text, while a byte that can never occur in UTF-8 must.
TEST_F(QuickViewPlayerStateTest, ProbeJudgesTheFirst256BytesAsText)
{
    serveGuardedSegments();
    const struct {
        const char* name;
        QByteArray head;     // the body's start
        QByteArray byte255;  // what stands at bytes 255 onwards
        bool recovers;
    } cases[] = {
        {"a two-byte character cut at byte 256", "#EXTM3U\n#", "\xC3\xA9", true},
        {"a three-byte character cut after its first byte", "#EXTM3U\n#", "\xE2\x82\xAC", true},
        {"a byte that is never UTF-8", "#EXTM3U\n#", "\xFF", false},
        {"blank lines and spaces before the tag", "\n\n  #EXTM3U\n#", "x", true},
        {"no tag at the start", "<html>\n#EXTM3U\n#", "x", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        site.clearRequests();
        QByteArray head = c.head;
        // Pads the start to 255 bytes, so the case's byte sits at index 255, the last one judged.
        // For "#EXTM3U\n#", 9 bytes long, that adds 246. The start ends in "#", which makes the
        // padding a comment line that leaves the playlist valid.
        head += QByteArray(255 - head.size(), 'x');
        // The real playlist follows without its own tag, since the start already supplies one; a
        // recovered body therefore still lists its segments.
        const QByteArray body = head + c.byte255 + "\n" + mediaPlaylist().mid(int(strlen("#EXTM3U")));
        site.route("/video.php", HttpTestServer::Response::text(body));
        QSignalSpy finished(state.get(), &QuickViewPlayerState::hlsRecoveryFinished);
        state->load(site.url(QStringLiteral("/video.php")), QString(), context);
        ASSERT_TRUE(waitForRecovery(finished));
        EXPECT_EQ(finished.first().first().toBool(), c.recovers);
        EXPECT_EQ(state->temporaryPlaylistURL().has_value(), c.recovers);
        // Removes this case's file and item so the next case starts with nothing recovered.
        state->stop();
    }
}

}  // namespace
