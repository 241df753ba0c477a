// The model's web streams over the real engine (libmpv with null outputs) and the local HTTP
// server: the probe that opening starts, the one-time HLS recovery of a stream whose playlist
// hides behind another name, and its limits.
#include "playback/PlayerViewModel.h"
#include "playback/HLSRecovery.h"

#include "core/PlaybackPositionManager.h"
#include "support/HttpTestServer.h"
#include "support/MediaFixtures.h"
#include "support/TempPreferences.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Kind = PlayerViewModel::MediaLoadingState::Kind;

constexpr int kWaitMs = 20000;

// An HLS stream of 1 s MPEG-TS segments; made once per run.
QString hlsFolder()
{
    static const QString folder = [] {
        const QString out = MediaFixtures::folder() + QStringLiteral("/web-hls");
        if (!QFile::exists(out + QStringLiteral("/index.m3u8"))) {
            QDir().mkpath(out);
            MediaFixtures::writeHlsStream(out);
        }
        return out;
    }();
    return folder;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class PlayerViewModelWebTest : public TempPreferencesTest {
protected:
    void SetUp() override
    {
        TempPreferencesTest::SetUp();
        ASSERT_TRUE(server.listen());
        ASSERT_TRUE(QFile::exists(hlsFolder() + QStringLiteral("/index.m3u8")));
        MediaPlayer::Config config;
        config.videoOutput = "null";
        config.audioOutput = "null";
        config.networkTimeoutSeconds = 5;
        model = std::make_unique<PlayerViewModel>(config);

        context.userAgent = QStringLiteral("MirvantaTest/1.0");
        context.pageURL = server.url(QStringLiteral("/page.html")).toString();
        HttpCookie session;
        session.name = "session";
        session.value = "abc";
        session.domain = QStringLiteral("127.0.0.1");
        session.path = QStringLiteral("/");
        session.hostOnly = true;
        context.cookies = {session};
    }
    void TearDown() override
    {
        model.reset();
        TempPreferencesTest::TearDown();
    }

    // `path` answers HEAD with 405 and the probe's ranged GET with 206 and `playlist` (after
    // `probeDelayMs`); the engine's first open is refused with 403, every later GET (the
    // recovery's fetch) gets `playlist`.
    void routeHiddenPlaylist(const QByteArray& path, const QByteArray& playlist, int probeDelayMs = 0)
    {
        auto refused = std::make_shared<QAtomicInt>(0);
        server.route(path, [playlist, probeDelayMs, refused](const HttpTestServer::Request& request) {
            if (request.method == "HEAD")
                return HttpTestServer::Response::withStatus(405);
            if (request.header("Range") == "bytes=0-1023") {
                auto response = HttpTestServer::Response::text(playlist.left(1024), "text/html");
                response.status = 206;
                response.delayMs = probeDelayMs;
                return response;
            }
            if (refused->fetchAndAddOrdered(1) == 0) {
                // With a slow probe the refusal comes after the HEAD's record, before the GET's.
                auto response = HttpTestServer::Response::withStatus(403);
                response.delayMs = probeDelayMs / 3;
                return response;
            }
            return HttpTestServer::Response::text(playlist, "text/html");
        });
    }

    // The segments of the fixture under /stream/, answered only with the page's Referer and the
    // session cookie (403 otherwise).
    void routeSegments(bool available = true)
    {
        const QStringList names = QDir(hlsFolder()).entryList({QStringLiteral("seg*.ts")});
        for (const QString& name : names) {
            const QByteArray bytes = readFile(hlsFolder() + QLatin1Char('/') + name);
            const QByteArray referer = context.pageURL->toUtf8();
            server.route("/stream/" + name.toUtf8(), [bytes, referer, available](const HttpTestServer::Request& request) {
                if (!available)
                    return HttpTestServer::Response::withStatus(404);
                if (request.header("Referer") != referer || request.header("Cookie") != "session=abc")
                    return HttpTestServer::Response::withStatus(403);
                return HttpTestServer::Response::text(bytes, "video/mp2t");
            });
        }
    }

    // GETs of `path` other than the probe's ranged one (the engine's, the recovery's).
    int plainGets(const QByteArray& path) const
    {
        int count = 0;
        for (const auto& request : server.requestsTo(path))
            count += request.method == "GET" && request.header("Range") != "bytes=0-1023";
        return count;
    }
    // The engine's error log may show the failure at once; this waits for the judged one.
    bool waitForRecoveryThenFailure()
    {
        return QTest::qWaitFor([&] { return model->hasAttemptedPlaylistNormalizationRecovery(); }, kWaitMs)
            && QTest::qWaitFor([&] { return model->mediaLoadingState().kind == Kind::failed; }, kWaitMs);
    }

    bool itemFailed() const
    {
        const PlayerItem* item = model->player()->currentItem();
        return item && item->status() == PlayerItem::Status::failed;
    }

    HttpTestServer server;
    std::unique_ptr<PlayerViewModel> model;
    WebPlaybackContext context;
};

TEST_F(PlayerViewModelWebTest, AHiddenPlaylistPlaysAfterOneRecoveryWithThePageContextOnEverySegment)
{
    routeHiddenPlaylist("/stream/video.php", readFile(hlsFolder() + QStringLiteral("/index.m3u8")),
                        /*probeDelayMs=*/1500);
    routeSegments();
    const QUrl url = server.url(QStringLiteral("/stream/video.php"));

    model->openMedia(url, context);
    // The engine's open fails while the probe's GET is still pending: the failure waits for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->hasAttemptedPlaylistNormalizationRecovery(); }, kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->mediaLoadingState().kind == Kind::ready; }, kWaitMs))
        << model->mediaLoadingState().message.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->duration() > 0; }, kWaitMs));

    const auto& probe = model->lastWebPlaybackProbe();
    ASSERT_TRUE(probe.has_value());
    EXPECT_EQ(probe->method, QStringLiteral("GET"));
    EXPECT_EQ(probe->statusCode, 206);
    ASSERT_TRUE(probe->bodyPreview);
    EXPECT_TRUE(probe->bodyPreview->startsWith(QStringLiteral("#EXTM3U\\n")));
    EXPECT_EQ(model->currentMediaURL(), url);
    EXPECT_TRUE(model->isPlaying());

    // The rewritten playlist is a private file, served to the engine from this process.
    ASSERT_TRUE(model->temporaryPlaylistURL());
    const QString file = model->temporaryPlaylistURL()->toLocalFile();
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_TRUE(file.contains(QStringLiteral("hls-recovery")));
    EXPECT_TRUE(readFile(file).contains(server.url(QStringLiteral("/stream/seg0.ts")).toEncoded()));
    ASSERT_NE(model->player()->currentItem(), nullptr);
    EXPECT_EQ(model->player()->currentItem()->asset().url.host(), QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(model->player()->currentItem()->asset().url.path().startsWith(QStringLiteral("/hls/")));

    // One engine open, one recovery fetch; every segment request carried the page's context.
    EXPECT_EQ(plainGets("/stream/video.php"), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requestCount("/stream/seg0.ts") > 0; }, kWaitMs));
    int segments = 0;
    for (const auto& request : server.requests()) {
        if (!request.path.endsWith(".ts"))
            continue;
        ++segments;
        EXPECT_EQ(request.header("User-Agent"), "MirvantaTest/1.0");
        EXPECT_EQ(request.header("Referer"), context.pageURL->toUtf8());
        EXPECT_EQ(request.header("Origin"), "http://127.0.0.1:" + QByteArray::number(server.port()));
        EXPECT_EQ(request.header("Cookie"), "session=abc");
    }
    EXPECT_GT(segments, 0);

    // The position is kept under the stream's own address, never the served playlist's.
    model->savePlaybackPosition();
    const auto positions = model->playbackPositionManager()->loadPositions();
    EXPECT_TRUE(positions.contains(PlaybackPositionManager::key(url)));
    EXPECT_FALSE(positions.contains(PlaybackPositionManager::key(model->player()->currentItem()->asset().url)));

    // Closing removes the file.
    model->closeMedia();
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(model->temporaryPlaylistURL(), std::nullopt);
}

TEST_F(PlayerViewModelWebTest, AFailingReplacementIsShownWithoutASecondRecovery)
{
    routeHiddenPlaylist("/stream/video.php", readFile(hlsFolder() + QStringLiteral("/index.m3u8")));
    routeSegments(/*available=*/false);

    model->openMedia(server.url(QStringLiteral("/stream/video.php")), context);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->temporaryPlaylistURL().has_value(); }, kWaitMs))
        << "the recovery ran and played its file";
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->mediaLoadingState().kind == Kind::failed; }, kWaitMs));
    EXPECT_TRUE(model->hasAttemptedPlaylistNormalizationRecovery());
    // The replacement itself failed, and that failure stands: no second fetch of the stream.
    ASSERT_TRUE(QTest::qWaitFor([&] { return itemFailed(); }, kWaitMs));
    EXPECT_TRUE(model->player()->currentItem()->asset().url.path().startsWith(QStringLiteral("/hls/")));
    EXPECT_EQ(plainGets("/stream/video.php"), 2);
    EXPECT_EQ(model->mediaLoadingState().kind, Kind::failed);
}

TEST_F(PlayerViewModelWebTest, RecoveriesThatCannotYieldSegmentsFailWithTheEngineMessage)
{
    const struct {
        const char* name;
        QByteArray path;
        QByteArray playlist;
        int expectedGets;  // the engine's open and the recovery's fetches
    } cases[] = {
        // Fetched once and again for each nested level, then given up (it would otherwise load
        // for ever).
        {"master naming itself", "/loop.php", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nloop.php\n",
         1 + 1 + HLSRecovery::kMaxNestedMasterPlaylists},
        {"media playlist without segments", "/empty.php", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXT-X-ENDLIST\n", 2},
        {"playlist naming a local file", "/local.php", "#EXTM3U\n#EXTINF:1,\nfile:///etc/passwd\n#EXT-X-ENDLIST\n", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        routeHiddenPlaylist(c.path, c.playlist);
        model->openMedia(server.url(QString::fromUtf8(c.path)), context);
        ASSERT_TRUE(waitForRecoveryThenFailure());
        EXPECT_FALSE(model->mediaLoadingState().message.isEmpty());
        EXPECT_EQ(plainGets(c.path), c.expectedGets);
        EXPECT_EQ(model->temporaryPlaylistURL(), std::nullopt);
        model->closeMedia();
    }
}

// A media playlist behind five nested masters is still found; behind six it is not (the bound
// that Quick View keeps too).
TEST_F(PlayerViewModelWebTest, TheRecoveryFollowsFiveNestedMasterPlaylists)
{
    routeSegments();
    const QByteArray media = readFile(hlsFolder() + QStringLiteral("/index.m3u8"));
    for (const int nested : {HLSRecovery::kMaxNestedMasterPlaylists, HLSRecovery::kMaxNestedMasterPlaylists + 1}) {
        SCOPED_TRACE(nested);
        // /stream/nN-0.php is the address opened; each master names the next by a relative
        // address, and /stream/nN-N.php is the media playlist.
        const QByteArray name = "n" + QByteArray::number(nested) + "-";
        const auto path = [&](int level) { return "/stream/" + name + QByteArray::number(level) + ".php"; };
        const auto master = [&](int level) {
            return "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1000\n" + name + QByteArray::number(level + 1) + ".php\n";
        };
        routeHiddenPlaylist(path(0), master(0));
        for (int level = 1; level < nested; ++level)
            server.route(path(level), HttpTestServer::Response::text(master(level)));
        server.route(path(nested), HttpTestServer::Response::text(media));

        model->openMedia(server.url(QString::fromUtf8(path(0))), context);
        ASSERT_TRUE(QTest::qWaitFor([&] { return model->hasAttemptedPlaylistNormalizationRecovery(); }, kWaitMs));
        const Kind expected = nested <= HLSRecovery::kMaxNestedMasterPlaylists ? Kind::ready : Kind::failed;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const Kind kind = model->mediaLoadingState().kind;
                return kind == Kind::ready || kind == Kind::failed;
            },
            kWaitMs));
        EXPECT_EQ(model->mediaLoadingState().kind, expected) << model->mediaLoadingState().message.toStdString();
        for (int level = 1; level < nested; ++level)
            EXPECT_EQ(server.requestCount(path(level)), 1) << level;
        EXPECT_EQ(server.requestCount(path(nested)), expected == Kind::ready ? 1 : 0);
        EXPECT_EQ(model->temporaryPlaylistURL().has_value(), expected == Kind::ready);
        model->closeMedia();
    }
}

TEST_F(PlayerViewModelWebTest, NoRecoveryWithoutAPlaylistBodyOrForAPlaylistAddress)
{
    // HEAD answered 200: a single probe request, no preview, the failure is shown.
    server.route("/plain.php", [](const HttpTestServer::Request& request) {
        if (request.method == "HEAD")
            return HttpTestServer::Response::withStatus(200);
        return HttpTestServer::Response::withStatus(403);
    });
    model->openMedia(server.url(QStringLiteral("/plain.php")), context);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->lastWebPlaybackProbe().has_value(); }, kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->mediaLoadingState().kind == Kind::failed; }, kWaitMs));
    EXPECT_EQ(model->lastWebPlaybackProbe()->method, QStringLiteral("HEAD"));
    EXPECT_EQ(model->lastWebPlaybackProbe()->bodyPreview, std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return itemFailed(); }, kWaitMs));  // and judged
    EXPECT_FALSE(model->hasAttemptedPlaylistNormalizationRecovery());
    int heads = 0, rangedGets = 0;
    for (const auto& request : server.requestsTo("/plain.php")) {
        heads += request.method == "HEAD";
        rangedGets += request.hasHeader("Range") && request.header("Range") == "bytes=0-1023";
    }
    EXPECT_EQ(heads, 1);
    EXPECT_EQ(rangedGets, 0);

    // An address with a playlist extension is never recovered, whatever its body.
    routeHiddenPlaylist("/stream/index.M3U8", "#EXTM3U\n#EXTINF:1,\nseg0.ts\n#EXT-X-ENDLIST\n");
    model->openMedia(server.url(QStringLiteral("/stream/index.M3U8")), context);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->mediaLoadingState().kind == Kind::failed; }, kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->lastWebPlaybackProbe().has_value(); }, kWaitMs));
    EXPECT_FALSE(model->hasAttemptedPlaylistNormalizationRecovery());
    EXPECT_EQ(plainGets("/stream/index.M3U8"), 1);
}

}  // namespace
