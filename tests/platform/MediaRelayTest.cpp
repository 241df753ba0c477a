/*
 * Checks what MediaRelay sends upstream and what it hands back to a player. Some tests play media
 * through MediaPlayer, others fetch relay addresses with fetchDirect or a raw socket. In the
 * fixture both host names lead through NamedHostProxy to a single HttpTestServer, and the proxy's
 * request log is the evidence for which cookies and headers went where. Routes, cookies and
 * certificates therefore have to be in place before the first play or fetch. The last two tests
 * need no fixture: one measures back-pressure with its own TCP source, the other passes playlist
 * text straight to rewritePlaylist.
 */
#include "platform/MediaRelay.h"

#include "platform/LocalPlaylistServer.h"
#include "platform/MediaPlayer.h"
#include "platform/NetworkSession.h"

#include "support/HttpTestServer.h"
#include "support/MediaFixtures.h"
#include "support/NamedHostProxy.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The value is derived from the name, so "given" starts as given=given-value; a test can then tell
// this initial cookie from one a server later sets under the same name.
HttpCookie cookie(const char* name, const QString& domain, bool hostOnly, const QString& path = QStringLiteral("/"),
                  bool secure = false)
{
    HttpCookie c;
    c.name = name;
    c.value = QByteArray(name) + "-value";
    c.domain = domain;
    c.hostOnly = hostOnly;
    c.path = path;
    c.secure = secure;
    return c;
}

// Reduces "wide=wide-value; host=host-value" to {"host", "wide"}. Sorting makes the order in the
// header irrelevant, so expected lists must be written alphabetically. An absent or empty header
// splits into one empty part, which is skipped, and gives an empty list.
QList<QByteArray> cookieNames(const QByteArray& header)
{
    QList<QByteArray> names;
    for (const QByteArray& part : header.split(';')) {
        const QByteArray name = part.trimmed().split('=').value(0);
        if (!name.isEmpty())
            names << name;
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Null outputs let playback run without a display or sound device. The 5 s network timeout is well
// below the 15 s that open() waits.
MediaPlayer::Config testConfig()
{
    MediaPlayer::Config config;
    config.videoOutput = "null";
    config.audioOutput = "null";
    config.networkTimeoutSeconds = 5;
    return config;
}

// Three 1 s MPEG-TS segments encrypted with AES-128, in `folder`; the playlist ffmpeg wrote
// names the key "KEY-URI" and the segments seg0.ts … seg2.ts.
QString makeEncryptedHLS(const QTemporaryDir& folder)
{
    // Any failure from here on returns a null string, which callers catch with isEmpty() before
    // they serve the folder.
    QFile key(folder.filePath(QStringLiteral("key.bin")));
    if (!key.open(QIODevice::WriteOnly))
        return {};
    // AES-128 takes a key of exactly 16 bytes, which is the length of this text.
    key.write(QByteArray("0123456789abcdef"));
    // Closing flushes the key to disk; ffmpeg runs as another process and reads it by path.
    key.close();
    QFile info(folder.filePath(QStringLiteral("key.info")));
    if (!info.open(QIODevice::WriteOnly))
        return {};
    // The first line is the URI ffmpeg copies into the playlist, the second the file it reads the
    // key from. Keeping the two apart lets a test replace KEY-URI with whatever address it wants
    // to exercise.
    info.write("KEY-URI\n" + key.fileName().toUtf8() + "\n");
    info.close();
    QProcess ffmpeg;
    // At 10 frames per second, a keyframe every 10 frames falls on each full second, so the 1 s
    // target can be met and 3 s of video gives three segments. A list size of 0 keeps them all in
    // the playlist.
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                  "testsrc2=size=160x120:rate=10:duration=3", "-c:v", "libx264", "-preset", "ultrafast", "-g", "10",
                  "-f", "hls", "-hls_time", "1", "-hls_list_size", "0", "-hls_key_info_file", info.fileName(),
                  "-hls_segment_filename", folder.filePath("seg%d.ts"), folder.filePath("index.m3u8")});
    // waitForFinished is also false when ffmpeg can't be started, so a machine without it ends up
    // here as well.
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        return {};
    QFile playlist(folder.filePath(QStringLiteral("index.m3u8")));
    if (!playlist.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(playlist.readAll());
}

// One local server acting as site.test and evilsite.test behind the proxy, so cookie scoping
// is seen on real host names: a domain cookie of site.test must never reach evilsite.test,
// which a plain suffix match would allow.
class MediaRelayTest : public ::testing::Test {
protected:
    // The server has to listen before the names are mapped, because its port is read at that
    // point. A failed ASSERT here ends the set-up and the test body is not run.
    void SetUp() override
    {
        ASSERT_TRUE(server.listen());
        ASSERT_TRUE(proxy.listen());
        proxy.map(QStringLiteral("site.test"), server.port());
        proxy.map(QStringLiteral("evilsite.test"), server.port());
        proxy.installAsApplicationProxy();
        server.serveFolder("/media/", MediaFixtures::folder());
        ASSERT_FALSE(MediaFixtures::clip().isEmpty());
    }

    // Makes the item current, then runs the event loop until its status leaves unknown. A timeout
    // is only an EXPECT failure and the item is still returned, so callers must assert readyToPlay
    // themselves before going on.
    std::shared_ptr<PlayerItem> open(const QUrl& url, const MediaAssetOptions& options)
    {
        auto item = PlayerItem::create(MediaAsset{url, options});
        player.replaceCurrentItem(item);
        EXPECT_TRUE(QTest::qWaitFor([&] { return item->status() != PlayerItem::Status::unknown; }, 15000));
        return item;
    }

    // Returns copies of the requests logged so far whose host matches exactly, in log order. Later
    // traffic doesn't show up in the result, so call it after the playback or fetch under test.
    QList<NamedHostProxy::Request> requestsTo(const QByteArray& host) const
    {
        QList<NamedHostProxy::Request> out;
        for (const auto& r : proxy.requests())
            if (r.host == host)
                out << r;
        return out;
    }

    HttpTestServer server;
    NamedHostProxy proxy;
    // Declared last and so destroyed first: the player goes away while the proxy and server it
    // loads through still exist.
    MediaPlayer player{testConfig()};
};

// Spreads one stream over two hosts, plays it to the end so that the key and all three segments
// have to be loaded, then compares the logged requests with a table.
TEST_F(MediaRelayTest, EveryHLSRequestCarriesOnlyItsOwnCookies)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QString variant = makeEncryptedHLS(folder);
    ASSERT_FALSE(variant.isEmpty());
    server.serveFolder("/hls/", folder.path());
    // The key and one segment live on the other host; one segment on site.test redirects there.
    variant.replace(QStringLiteral("KEY-URI"), QStringLiteral("http://evilsite.test/hls/key.bin"));
    variant.replace(QStringLiteral("seg1.ts"), QStringLiteral("http://evilsite.test/hls/seg1.ts"));
    variant.replace(QStringLiteral("seg2.ts"), QStringLiteral("/go/seg2.ts"));
    // The edited text gets its own route; the index.m3u8 in the served folder still holds the
    // names ffmpeg wrote.
    server.route("/hls/variant.m3u8", HttpTestServer::Response::text(variant.toUtf8(), "application/vnd.apple.mpegurl"));
    server.route("/hls/master.m3u8",
                 HttpTestServer::Response::text("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=200000\nvariant.m3u8\n",
                                                "application/vnd.apple.mpegurl"));
    server.route("/go/seg2.ts", HttpTestServer::Response::redirect("http://evilsite.test/hls/seg2.ts"));

    MediaAssetOptions options;
    options.isHLSPlaylist = true;
    options.httpUserAgent = QStringLiteral("RelayAgent/1.0");
    // Unlike cookies, these fields aren't scoped by host: the table loop expects them, and the
    // user agent, on evilsite.test too.
    options.httpHeaderFields = QList<QPair<QByteArray, QByteArray>>{{"Referer", "http://site.test/page"},
                                                                    {"Origin", "http://site.test"}};
    options.httpCookies = HttpCookieList{
        cookie("wide", QStringLiteral(".site.test"), false),                    // site.test and below
        cookie("host", QStringLiteral("site.test"), true, QStringLiteral("/hls")),  // that host, /hls only
        cookie("private", QStringLiteral("site.test"), true, QStringLiteral("/private")),
    };
    auto item = open(QUrl(QStringLiteral("http://site.test/hls/master.m3u8")), options);
    ASSERT_EQ(item->status(), PlayerItem::Status::readyToPlay) << item->error()->description.toStdString();
    // The spy is created before play() so that the end signal can't be missed.
    QSignalSpy ended(item.get(), &PlayerItem::didPlayToEnd);
    player.play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ended.isEmpty(); }, 20000));

    struct Expected {
        QByteArray host;
        QByteArray path;
        QList<QByteArray> cookies;
    };
    // The lists are exact, so the "private" cookie turning up on any of these paths fails the
    // comparison, as does a missing one.
    const Expected table[] = {
        {"site.test", "/hls/master.m3u8", {"host", "wide"}},
        {"site.test", "/hls/variant.m3u8", {"host", "wide"}},
        {"site.test", "/hls/seg0.ts", {"host", "wide"}},
        {"site.test", "/go/seg2.ts", {"wide"}},  // outside /hls
        {"evilsite.test", "/hls/key.bin", {}},
        {"evilsite.test", "/hls/seg1.ts", {}},
        {"evilsite.test", "/hls/seg2.ts", {}},  // the redirect's next hop
    };
    // A path may be requested more than once, and each request has to match. The seen flag fails
    // the test for a path that was never asked for, which the inner loop alone would let pass.
    for (const Expected& e : table) {
        bool seen = false;
        for (const auto& r : requestsTo(e.host)) {
            if (r.pathOnly() != e.path)
                continue;
            seen = true;
            EXPECT_EQ(cookieNames(r.header("Cookie")), e.cookies) << e.host.toStdString() << e.path.toStdString();
            EXPECT_EQ(r.header("User-Agent"), "RelayAgent/1.0") << e.path.toStdString();
            EXPECT_EQ(r.header("Referer"), "http://site.test/page") << e.path.toStdString();
            EXPECT_EQ(r.header("Origin"), "http://site.test") << e.path.toStdString();
        }
        EXPECT_TRUE(seen) << e.host.toStdString() << e.path.toStdString();
    }
    // Wider than the table: it covers requests to this host on any path, and also rejects a Cookie
    // header that is present but empty, which cookieNames can't tell from none.
    for (const auto& r : requestsTo("evilsite.test"))
        EXPECT_FALSE(r.hasHeader("Cookie")) << r.path.toStdString() << ": " << r.header("Cookie").toStdString();
}

// Plays an https stream with a single segment moved to plain http on the same host. With host and
// path rules satisfied everywhere, only the scheme can decide whether "sec" is sent.
TEST_F(MediaRelayTest, ASecureCookieStaysOffThePlainSegmentsOfAnHttpsStream)
{
    const NamedHostProxy::Certificate certificate
        = NamedHostProxy::makeCertificate({QStringLiteral("site.test"), QStringLiteral("evilsite.test")});
    ASSERT_FALSE(certificate.isNull());
    // TLS and trust in the certificate are set up before the item is opened, since the very first
    // playlist request already goes over https.
    proxy.useTls(certificate);
    NamedHostProxy::trustInDefaultConfiguration(certificate.certificate);

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QString playlist = makeEncryptedHLS(folder);
    ASSERT_FALSE(playlist.isEmpty());
    server.serveFolder("/secure/", folder.path());
    playlist.replace(QStringLiteral("KEY-URI"), QStringLiteral("key.bin"));
    playlist.replace(QStringLiteral("seg1.ts"), QStringLiteral("http://site.test/secure/seg1.ts"));
    server.route("/secure/index.m3u8", HttpTestServer::Response::text(playlist.toUtf8(), "application/vnd.apple.mpegurl"));

    MediaAssetOptions options;
    options.isHLSPlaylist = true;
    // The two cookies differ only in name and the secure flag, so "plain" without "sec" on seg1.ts
    // shows the flag at work and not a loss of all cookies.
    options.httpCookies = HttpCookieList{cookie("sec", QStringLiteral("site.test"), true, QStringLiteral("/"), true),
                                         cookie("plain", QStringLiteral("site.test"), true)};
    auto item = open(QUrl(QStringLiteral("https://site.test/secure/index.m3u8")), options);
    ASSERT_EQ(item->status(), PlayerItem::Status::readyToPlay) << item->error()->description.toStdString();
    QSignalSpy ended(item.get(), &PlayerItem::didPlayToEnd);
    player.play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ended.isEmpty(); }, 20000));

    struct Expected {
        QByteArray scheme;
        QByteArray path;
        QList<QByteArray> cookies;
    };
    const Expected table[] = {
        {"https", "/secure/index.m3u8", {"plain", "sec"}},
        {"https", "/secure/key.bin", {"plain", "sec"}},
        {"https", "/secure/seg0.ts", {"plain", "sec"}},
        {"http", "/secure/seg1.ts", {"plain"}},
        {"https", "/secure/seg2.ts", {"plain", "sec"}},
    };
    for (const Expected& e : table) {
        bool seen = false;
        for (const auto& r : requestsTo("site.test")) {
            // The scheme has to match as well: if seg1.ts were fetched over https, its row would
            // find no request and seen would stay false.
            if (r.pathOnly() != e.path || r.scheme != e.scheme)
                continue;
            seen = true;
            EXPECT_EQ(cookieNames(r.header("Cookie")), e.cookies) << e.scheme.toStdString() << " " << e.path.toStdString();
        }
        EXPECT_TRUE(seen) << e.scheme.toStdString() << " " << e.path.toStdString();
    }
}

// Covers a single file instead of a playlist: the first address redirects to the other host, and a
// seek follows once the duration is known.
TEST_F(MediaRelayTest, ProgressiveMediaFollowsARedirectWithoutTheCookiesAndSeeks)
{
    server.route("/go/clip.mp4", HttpTestServer::Response::redirect("http://evilsite.test/media/clip.mp4"));
    MediaAssetOptions options;
    options.httpCookies = HttpCookieList{cookie("wide", QStringLiteral(".site.test"), false)};
    auto item = open(QUrl(QStringLiteral("http://site.test/go/clip.mp4")), options);
    ASSERT_EQ(item->status(), PlayerItem::Status::readyToPlay) << item->error()->description.toStdString();
    // The duration can follow the ready status by a moment on a busy machine.
    ASSERT_TRUE(QTest::qWaitFor([&] { return item->duration().has_value(); }, 10000));
    EXPECT_NEAR(*item->duration(), 2.5, 0.2);
    QSignalSpy sought(&player, &MediaPlayer::seekCompleted);
    // The target lies inside the clip of about 2.5 s, so the seek has a real position to land on.
    player.seek(2.0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sought.isEmpty(); }, 10000));

    const auto first = requestsTo("site.test");
    ASSERT_FALSE(first.isEmpty());
    // The cookie's domain is .site.test with hostOnly off, which covers site.test itself as well
    // as its subdomains.
    EXPECT_EQ(cookieNames(first.first().header("Cookie")), QList<QByteArray>{"wide"});
    const auto redirected = requestsTo("evilsite.test");
    ASSERT_FALSE(redirected.isEmpty());
    // The log is read after the seek has completed, so any request the seek caused is checked too.
    for (const auto& r : redirected)
        EXPECT_FALSE(r.hasHeader("Cookie")) << r.header("Cookie").toStdString();
}

// Fetches `url` through the relay as the engine would, on this thread's event loop.
struct Fetched {
    // Stays 0 when no HTTP answer came, because the missing attribute converts to 0.
    int status = 0;
    QByteArray contentRange;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
};

// Blocks the caller but keeps this thread's events running in a nested loop. Bypassing the
// application proxy makes the request go straight to the relay's loopback address, so the proxy
// log holds only upstream traffic. An empty range sends no Range header.
Fetched fetchDirect(const QUrl& url, const QByteArray& range = {})
{
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(url);
    if (!range.isEmpty())
        request.setRawHeader("Range", range);
    QNetworkReply* reply = manager.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Ends the wait after 15 s even if the reply is unfinished; the result then holds whatever has
    // arrived, and error may still be NoError. Slower answers can't be tested with this helper.
    QTimer::singleShot(15000, &loop, &QEventLoop::quit);
    loop.exec();
    Fetched out;
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.contentRange = reply->rawHeader("Content-Range");
    out.body = reply->readAll();
    out.error = reply->error();
    delete reply;
    return out;
}

// Talks to the relay without a player, so status codes, ranges and bodies can be compared exactly
// with the clip on disk.
TEST_F(MediaRelayTest, AnswersRangesErrorsAndUnknownPaths)
{
    QFile clip(MediaFixtures::clip());
    ASSERT_TRUE(clip.open(QIODevice::ReadOnly));
    const QByteArray bytes = clip.readAll();
    server.route("/missing.mp4", HttpTestServer::Response::withStatus(403));

    MediaRelay::Settings settings;
    settings.cookies = {cookie("wide", QStringLiteral(".site.test"), false)};
    settings.timeout = std::chrono::seconds(5);
    MediaRelay relay(settings, NetworkSession::shared(), LocalPlaylistServer::shared());
    const QUrl media = relay.relayURL(QUrl(QStringLiteral("http://site.test/media/clip.mp4")));
    ASSERT_FALSE(media.isEmpty());
    EXPECT_EQ(media.host(), QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(media.path().endsWith(QStringLiteral("/clip.mp4"))) << media.path().toStdString();
    // Asking again for the same media gives the same address, not a new number.
    EXPECT_EQ(relay.relayURL(QUrl(QStringLiteral("http://site.test/media/clip.mp4"))), media);
    // Only the address is requested here: a scheme the relay doesn't carry yields an empty URL, so
    // there is nothing to fetch.
    EXPECT_TRUE(relay.relayURL(QUrl(QStringLiteral("file:///etc/passwd"))).isEmpty());

    // Both ends of a byte range are inclusive: 100-199 is 100 bytes, hence mid(100, 100) below.
    const Fetched range = fetchDirect(media, "bytes=100-199");
    EXPECT_EQ(range.status, 206);
    EXPECT_EQ(range.contentRange, "bytes 100-199/" + QByteArray::number(bytes.size()));
    EXPECT_EQ(range.body, bytes.mid(100, 100));
    EXPECT_EQ(fetchDirect(media).body, bytes);

    // The upstream server did answer, so its own status is passed on; 502 is kept for the case
    // further down where no answer comes.
    const Fetched forbidden = fetchDirect(relay.relayURL(QUrl(QStringLiteral("http://site.test/missing.mp4"))));
    EXPECT_EQ(forbidden.status, 403);

    // Numbers the relay never gave, and any other path under its prefix, are refused.
    QUrl unknown = media;
    unknown.setPath(media.path().replace(QStringLiteral("/0/clip.mp4"), QStringLiteral("/99/clip.mp4")));
    EXPECT_EQ(fetchDirect(unknown).status, 404);
    QUrl otherToken = media;
    // Keeps the /0/clip.mp4 ending of the working address, so the 404 can only come from the part
    // before it.
    otherToken.setPath(QStringLiteral("/relay/") + QString(32, QLatin1Char('0')) + QStringLiteral("/0/clip.mp4"));
    EXPECT_EQ(fetchDirect(otherToken).status, 404);

    // A name no server answers: 502, and the relay says why.
    proxy.map(QStringLiteral("down.test"), 1);
    const Fetched down = fetchDirect(relay.relayURL(QUrl(QStringLiteral("http://down.test/a.mp4"))));
    EXPECT_EQ(down.status, 502);
    EXPECT_TRUE(relay.lastTransportError());
}

// Follows cookies over three fetches with one relay. The order matters: /token has to be complete
// before the clip requests, whose headers show what the relay stored.
TEST_F(MediaRelayTest, CookiesThatAnswersSetGoOnlyWhereTheyBelong)
{
    // A playlist host that hands out its token by Set-Cookie, as CDNs do; it may not set one
    // for another host.
    server.route("/token", HttpTestServer::Response::text("ok")
                               .header("Set-Cookie", "token=t1; Path=/")
                               .header("Set-Cookie", "stolen=1; Domain=evilsite.test; Path=/")
                               .header("Set-Cookie", "given=new; Path=/"));
    MediaRelay::Settings settings;
    settings.cookies = {cookie("given", QStringLiteral("site.test"), true)};
    MediaRelay relay(settings, NetworkSession::shared(), LocalPlaylistServer::shared());
    ASSERT_EQ(fetchDirect(relay.relayURL(QUrl(QStringLiteral("http://site.test/token")))).status, 200);
    EXPECT_EQ(fetchDirect(relay.relayURL(QUrl(QStringLiteral("http://site.test/media/clip.mp4"))), "bytes=0-9").status, 206);
    EXPECT_EQ(fetchDirect(relay.relayURL(QUrl(QStringLiteral("http://evilsite.test/media/clip.mp4"))), "bytes=0-9").status,
              206);

    const auto site = requestsTo("site.test");
    // Each fetch is expected to cause exactly one upstream request, which is what makes the
    // indexes below meaningful.
    ASSERT_EQ(site.size(), 2);
    EXPECT_EQ(site[0].header("Cookie"), "given=given-value");
    // Compares whole pairs, not just names, since the point is the value: given=new must have
    // replaced given=given-value and not been added beside it.
    QList<QByteArray> pairs = site[1].header("Cookie").split(';');
    for (QByteArray& pair : pairs)
        pair = pair.trimmed();
    std::sort(pairs.begin(), pairs.end());
    EXPECT_EQ(pairs, (QList<QByteArray>{"given=new", "token=t1"}));
    const auto evil = requestsTo("evilsite.test");
    ASSERT_EQ(evil.size(), 1);
    // Fails in either of two cases: the relay accepted the cookie site.test tried to set for this
    // host, or it sent site.test's own cookies here.
    EXPECT_FALSE(evil[0].hasHeader("Cookie")) << evil[0].header("Cookie").toStdString();
}

TEST_F(MediaRelayTest, StreamsALargeBodyAsItArrives)
{
    // 24 MB announced, the connection dropped after 3 MB: a relay that waits for the whole body
    // would give nothing; this one hands over what came, then breaks the transfer.
    HttpTestServer::Response big;
    big.body = QByteArray(24 * 1024 * 1024, 'x');
    big.dropAfterBytes = 3 * 1024 * 1024;
    big.header("Content-Type", "video/mp4");
    server.route("/big.mp4", big);

    MediaRelay relay(MediaRelay::Settings{}, NetworkSession::shared(), LocalPlaylistServer::shared());
    const Fetched fetched = fetchDirect(relay.relayURL(QUrl(QStringLiteral("http://site.test/big.mp4"))));
    EXPECT_EQ(fetched.status, 200);
    // The 200 has already gone out when the upstream connection drops, so a broken transfer is the
    // only way left to tell the reader that the body is incomplete.
    EXPECT_NE(fetched.error, QNetworkReply::NoError);
    // Asks for 1 MB and not the full 3 MB, which leaves room for data still on its way when the
    // connection broke.
    EXPECT_GE(fetched.body.size(), 1024 * 1024);
    EXPECT_LT(fetched.body.size(), 24 * 1024 * 1024);
}

TEST_F(MediaRelayTest, AnExchangeOutlivesTheServersWaitForARequest)
{
    // The loopback server drops connections whose request does not come in time; a relayed
    // answer that takes longer (a slow server, a paused player) must not be cut by that.
    HttpTestServer::Response slow = HttpTestServer::Response::text("late but whole");
    // The 18 s delay is longer than fetchDirect's 15 s limit, so this test makes its own request.
    // It stays below both the relay's 30 s timeout and the 28 s wait.
    slow.delayMs = 18000;
    server.route("/slow.txt", slow);
    MediaRelay::Settings settings;
    settings.timeout = std::chrono::seconds(30);
    MediaRelay relay(settings, NetworkSession::shared(), LocalPlaylistServer::shared());
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(relay.relayURL(QUrl(QStringLiteral("http://site.test/slow.txt"))));
    // Zero turns off Qt's transfer timeout, so the client side can't be what cuts the exchange.
    request.setTransferTimeout(0);
    QNetworkReply* reply = manager.get(request);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 28000));
    EXPECT_EQ(reply->error(), QNetworkReply::NoError) << reply->errorString().toStdString();
    EXPECT_EQ(reply->readAll(), "late but whole");
    delete reply;
}

TEST_F(MediaRelayTest, LeavingTheRelayRevokesItsAddresses)
{
    QUrl media;
    {
        MediaRelay relay(MediaRelay::Settings{}, NetworkSession::shared(), LocalPlaylistServer::shared());
        media = relay.relayURL(QUrl(QStringLiteral("http://site.test/media/clip.mp4")));
        // Shows that the address worked while the relay existed; without this, the 404 below would
        // prove nothing.
        ASSERT_EQ(fetchDirect(media, "bytes=0-9").status, 206);
    }
    // The status is 404 and not a refused connection: the shared loopback server outlives the
    // relay and still answers, but no longer knows the address.
    EXPECT_EQ(fetchDirect(media).status, 404);
}

TEST(MediaRelayFlowTest, AnEngineThatStopsReadingHoldsTheDownloadBack)
{
    // An endless body sent as fast as the relay takes it, to an engine that reads nothing
    // (a paused player): what the server gets to send stays within the buffers on the way.
    QTcpServer source;
    ASSERT_TRUE(source.listen(QHostAddress::LocalHost));
    // Counts bytes handed to the source's socket, including up to about 1 MB still queued there,
    // so it is slightly more than what the relay has received.
    qint64 sent = 0;
    QObject::connect(&source, &QTcpServer::newConnection, [&] {
        QTcpSocket* socket = source.nextPendingConnection();
        // Tops the queue up to 1 MB in 64 kB steps and then stops. bytesWritten calls it again, so
        // more is produced only as fast as the other side drains the connection; without the limit
        // the loop would never return.
        const auto feed = [socket, &sent] {
            while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 1024 * 1024) {
                socket->write(QByteArray(64 * 1024, 'x'));
                sent += 64 * 1024;
            }
        };
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, feed] {
            // The property makes sure the response head goes out only once, even if more data
            // arrives on the connection.
            if (!socket->readAll().contains("\r\n\r\n") || socket->property("answered").toBool())
                return;
            socket->setProperty("answered", true);
            // With no Content-Length and Connection: close, the body has no stated end, so the
            // relay can't know how much to expect.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nConnection: close\r\n\r\n");
            feed();
        });
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, feed);
    });

    MediaRelay relay(MediaRelay::Settings{}, NetworkSession::shared(), LocalPlaylistServer::shared());
    const QUrl url = relay.relayURL(QUrl(QStringLiteral("http://127.0.0.1:%1/endless.mp4").arg(source.serverPort())));
    QTcpSocket engine;
    // Once 64 kB are waiting unread, Qt stops reading from the system socket. Without the limit it
    // would buffer everything in memory and the relay would see a fast reader.
    engine.setReadBufferSize(64 * 1024);
    engine.connectToHost(QHostAddress::LocalHost, url.port());
    ASSERT_TRUE(engine.waitForConnected(5000));
    engine.write("GET " + url.path(QUrl::FullyEncoded).toLatin1() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    // Runs the event loop so that source and relay can work, while nothing ever reads from engine.
    QTest::qWait(3000);
    EXPECT_GT(sent, 0);
    // The bound leaves room for the source's queue, the system's socket buffers and what the relay
    // holds. Without back-pressure the count would go on growing for the whole wait. The lower
    // check above rules out a pass because nothing flowed at all.
    EXPECT_LT(sent, 48 * 1024 * 1024) << sent / (1024 * 1024) << " MB sent to a reader that took 64 kB";
    engine.abort();
}

TEST(MediaRelayPlaylistTest, EveryURIOfAPlaylistIsRelayed)
{
    const QUrl base(QStringLiteral("http://site.test/a/b/index.m3u8"));
    const auto map = [](const QUrl& url) {
        return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")
            ? QUrl(QStringLiteral("http://relay/") + url.toString())
            : QUrl(QStringLiteral("http://relay/refused"));
    };
    struct Case {
        const char* name;
        QByteArray input;
        std::optional<QByteArray> output;
    };
    const Case cases[] = {
        {"segment lines, relative and absolute, CR LF kept",
         "#EXTM3U\r\n#EXTINF:1,\r\nseg0.ts\r\n#EXTINF:1,\r\n/root/seg1.ts?x=1\r\nhttps://cdn.test/seg2.ts\r\n",
         "#EXTM3U\r\n#EXTINF:1,\r\nhttp://relay/http://site.test/a/b/seg0.ts\r\n#EXTINF:1,\r\n"
         "http://relay/http://site.test/root/seg1.ts?x=1\r\nhttp://relay/https://cdn.test/seg2.ts\r\n"},
        {"key, map and media URIs, quoted or not, other attributes kept",
         "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"../k.bin\",IV=0x01\n#EXT-X-MAP:URI=init.mp4,BYTERANGE=\"10@0\"\n"
         "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\", URI=\"audio.m3u8\"\n",
         "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"http://relay/http://site.test/a/k.bin\",IV=0x01\n"
         "#EXT-X-MAP:URI=\"http://relay/http://site.test/a/b/init.mp4\",BYTERANGE=\"10@0\"\n"
         "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\", URI=\"http://relay/http://site.test/a/b/audio.m3u8\"\n"},
        {"other protocols never reach the engine",
         "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"file:///etc/key\"\nfile:///etc/passwd\n#EXTINF:1,\n"
         "data:text/plain,x\n",
         "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"http://relay/refused\"\nhttp://relay/refused\n#EXTINF:1,\n"
         "http://relay/refused\n"},
        {"a lone CR ends a line too; comments stay",
         "#EXTM3U\r# URI=\"x.ts\" is a comment\rseg.ts",
         "#EXTM3U\r# URI=\"x.ts\" is a comment\rhttp://relay/http://site.test/a/b/seg.ts"},
        {"an unclosed quote runs to the end of the line",
         "#EXT-X-KEY:METHOD=AES-128,URI=\"k.bin\n",
         "#EXT-X-KEY:METHOD=AES-128,URI=\"http://relay/http://site.test/a/b/k.bin\"\n"},
        {"a key named like URI is another attribute", "#EXT-X-FOO:XURI=\"a.ts\"\n", "#EXT-X-FOO:XURI=\"a.ts\"\n"},
    };
    // Has to be an array with an explicit length: built from a plain pointer, the QByteArray would
    // end at the NUL. sizeof also counts the closing terminator, hence the - 1.
    static const char withNul[] = "#EXTM3U\n#EXTINF:1,\0http://evil.test/s.ts\n";
    // A NUL byte makes the whole playlist be refused with nullopt; no partly rewritten text is
    // returned.
    EXPECT_EQ(MediaRelay::rewritePlaylist(QByteArray(withNul, sizeof withNul - 1), base, map), std::nullopt);
    for (const Case& c : cases)
        EXPECT_EQ(MediaRelay::rewritePlaylist(c.input, base, map), c.output) << c.name;
}

}  // namespace
