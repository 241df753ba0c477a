/*
 * Runs the download manager from end to end: a playlist or file is served locally, prepared into
 * chunks, fetched, joined and saved, and the tests compare the result on disk and the requests the
 * server saw. Timing is steered by delayed answers, which keep a download in a known state long
 * enough to look at it. Further tests cover the concurrency limit, retries, cancelling, failures
 * and their texts, disk space, work folders and leftovers of a killed run. Shared state such as
 * the language or an environment variable is put back by the tests that change it, since later
 * ones depend on it.
 */
#include "downloads/DownloadManagerFixture.h"
#include "downloads/DownloadPlan.h"

#include <QDirIterator>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

using namespace downloadtest;

TEST_F(DownloadManagerTest, APlainStreamBecomesOneFileOfItsSegmentsInOrder)
{
    auto model = makeModel();
    const QList<QByteArray> segments{transportSegment(1), transportSegment(2), transportSegment(3)};
    serveMediaPlaylist("/live/index.m3u8", segments);

    QList<Status> seen;
    QUuid watched;
    // The signal may come several times within one status, so a status is recorded only when it
    // differs from the last one. What remains is the order of the transitions, compared at the
    // end.
    QObject::connect(model.get(), &DownloadManagerViewModel::downloadChanged, [&](const QUuid& id) {
        const Status s = model->download(id)->status;
        if (seen.isEmpty() || seen.last() != s)
            seen.append(s);
    });
    // Created before the download is added, so the count of 1 shows that adding opens the window,
    // and does so once.
    QSignalSpy window(model.get(), &DownloadManagerViewModel::windowVisibleChanged);
    const QUuid id = addAndPrepare(*model, server.url("/live/index.m3u8"), QStringLiteral("Lecture 01"));
    EXPECT_TRUE(model->isWindowVisible());
    EXPECT_EQ(window.count(), 1);
    const DownloadItem prepared = *model->download(id);
    EXPECT_EQ(prepared.status, Status::pending);  // waits for the user's start
    EXPECT_EQ(prepared.mediaType, QStringLiteral("m3u8"));
    ASSERT_EQ(prepared.chunks.size(), 3);
    // Preparing reads the playlist only; segments are not requested until the start.
    EXPECT_EQ(server.requestCount("/live/seg0.ts"), 0);

    ASSERT_TRUE(model->startDownload(id));
    ASSERT_TRUE(waitForEnd(*model, id));
    const DownloadItem done = *model->download(id);
    ASSERT_EQ(done.status, Status::completed) << done.errorText.toStdString();
    ASSERT_TRUE(done.saveURL);
    EXPECT_EQ(done.saveURL->toLocalFile(), downloadsDir.filePath(QStringLiteral("Lecture 01.ts")));
    EXPECT_EQ(readFile(done.saveURL->toLocalFile()), segments[0] + segments[1] + segments[2]);
    EXPECT_EQ(done.totalBytes, 3 * 40 * 188);
    // Merging is a status of its own between downloading and completed, even for a small file.
    EXPECT_EQ(seen, (QList<Status>{Status::parsing, Status::pending, Status::downloading, Status::merging, Status::completed}));
    EXPECT_EQ(visibleFiles(), QStringList{QStringLiteral("Lecture 01.ts")});  // no temporary file left
    EXPECT_TRUE(model->workFolder(id).isEmpty());
}

TEST_F(DownloadManagerTest, AnAES128StreamIsDecryptedWithTheKeysIVOrItsSequenceNumber)
{
    struct Case {
        const char* name;
        bool explicitIV;
    };
    for (const Case& c : {Case{"IV in the key tag", true}, Case{"IV from the media sequence", false}}) {
        SCOPED_TRACE(c.name);
        server.clearRoutes();
        // The key's request count is checked for each case, so requests of the case before must
        // not add to it.
        server.clearRequests();
        auto model = makeModel();
        const QByteArray key = QByteArray::fromHex("00112233445566778899aabbccddeeff");
        const QByteArray explicitIV = QByteArray::fromHex("0f0e0d0c0b0a09080706050403020100");
        const QList<QByteArray> plain{transportSegment(10), transportSegment(11), transportSegment(12)};
        QList<QByteArray> encrypted;
        for (int i = 0; i < plain.size(); ++i) {
            QByteArray iv(16, '\0');
            // Without an IV in the tag, HLS uses the media sequence number as a 16-byte big-endian
            // value: segment 0 has number 7, so its IV is fifteen zero bytes and then 7.
            iv[15] = char(7 + i);  // media sequence 7, 8, 9
            // With an explicit IV all three segments share it. The playlist still starts at
            // sequence 7, so a manager that used the number instead would decrypt wrongly.
            encrypted.append(encryptAES128CBC(plain[i], key, c.explicitIV ? explicitIV : iv));
        }
        server.route("/keys/k.bin", HttpTestServer::Response::text(key, "application/octet-stream"));
        const QByteArray keyTag = c.explicitIV
            ? "#EXT-X-MEDIA-SEQUENCE:7\n#EXT-X-KEY:METHOD=AES-128,URI=\"/keys/k.bin\",IV=0x0f0e0d0c0b0a09080706050403020100\n"
            : "#EXT-X-MEDIA-SEQUENCE:7\n#EXT-X-KEY:METHOD=AES-128,URI=\"/keys/k.bin\"\n";
        serveMediaPlaylist("/enc/index.m3u8", encrypted, keyTag);

        const QUuid id = addAndPrepare(*model, server.url("/enc/index.m3u8"), QString::fromLatin1(c.name));
        ASSERT_TRUE(model->startDownload(id));
        ASSERT_TRUE(waitForEnd(*model, id));
        const DownloadItem done = *model->download(id);
        ASSERT_EQ(done.status, Status::completed) << done.errorText.toStdString();
        // The whole content is compared because in CBC a wrong IV spoils just the first 16 bytes
        // of a segment, which a check of size or of later packets would miss.
        EXPECT_EQ(readFile(done.saveURL->toLocalFile()), plain[0] + plain[1] + plain[2]);
        EXPECT_EQ(server.requestCount("/keys/k.bin"), 1);  // once per download
    }
}

TEST_F(DownloadManagerTest, TheSegmentLimitHoldsAcrossDownloadsAndIsReadAgainWhenChanged)
{
    auto model = makeModel();
    // Two downloads of six segments share this one limit of 2; if it counted per download, four
    // requests would go out.
    model->setSettings(DownloadSettings{2});
    QList<QByteArray> segments;
    for (int i = 0; i < 6; ++i)
        segments.append(transportSegment(20 + i, 4));
    serveMediaPlaylist("/a/index.m3u8", segments, {}, 400);
    serveMediaPlaylist("/b/index.m3u8", segments, {}, 400);
    const QUuid a = addAndPrepare(*model, server.url("/a/index.m3u8"), QStringLiteral("A"));
    const QUuid b = addAndPrepare(*model, server.url("/b/index.m3u8"), QStringLiteral("B"));

    const auto segmentRequests = [&] {
        int n = 0;
        // Only the .ts requests count; the playlists were fetched from the same server.
        for (const auto& request : server.requests())
            n += request.pathOnly().endsWith(".ts");
        return n;
    };
    ASSERT_TRUE(model->startDownload(a));
    ASSERT_TRUE(model->startDownload(b));
    ASSERT_TRUE(waitUntil([&] { return segmentRequests() >= 2; }));
    // 150 ms is well inside the 400 ms delay of the answers, so the two slots stay taken during
    // the check.
    pump(150);  // nothing has been answered yet: no third request may have gone out
    EXPECT_EQ(segmentRequests(), 2);
    EXPECT_EQ(model->runningChunkCount(), 2);

    // The limit rises while both downloads run. The new value must be in the preferences at once
    // and must apply to the segments still waiting, without a restart of either download.
    model->setSettings(DownloadSettings{5});
    EXPECT_EQ(Preferences::shared().integerValue(QStringLiteral("download_max_concurrent_chunks")), 5);
    ASSERT_TRUE(waitForEnd(*model, a));
    ASSERT_TRUE(waitForEnd(*model, b));
    EXPECT_EQ(statusOf(*model, a), Status::completed);
    EXPECT_EQ(statusOf(*model, b), Status::completed);
    // Exactly 5 shows both sides: the new limit was reached, and it was never passed.
    EXPECT_EQ(model->peakRunningChunkCount(), 5);
}

TEST_F(DownloadManagerTest, AtMostSixSegmentsGoOutBeforeTheFirstArrivesThenTheWholeLimit)
{
    auto model = makeModel();
    // The limit is 10, but until the first segment has arrived no more than 6 may be requested.
    model->setSettings(DownloadSettings{10});
    QList<QByteArray> segments;
    for (int i = 0; i < 14; ++i)
        segments.append(transportSegment(80 + i, 4));
    serveMediaPlaylist("/wide/index.m3u8", segments, {}, 400);
    const QUuid id = addAndPrepare(*model, server.url("/wide/index.m3u8"), QStringLiteral("Wide"));
    const auto segmentRequests = [&] {
        int n = 0;
        for (const auto& request : server.requests())
            n += request.pathOnly().endsWith(".ts");
        return n;
    };
    ASSERT_TRUE(model->startDownload(id));
    ASSERT_TRUE(waitUntil([&] { return segmentRequests() >= 6; }));
    pump(150);  // none has arrived yet
    EXPECT_EQ(segmentRequests(), 6);
    // The manager's own count has to agree with what the server saw.
    EXPECT_EQ(model->runningChunkCount(), 6);

    ASSERT_TRUE(waitUntil([&] { return segmentRequests() >= 10; }));
    ASSERT_TRUE(waitForEnd(*model, id));
    EXPECT_EQ(statusOf(*model, id), Status::completed) << model->download(id)->errorText.toStdString();
    // When one of the first six is in, the five still running and five new ones make ten. Of 14
    // segments enough are left for that, so the peak must reach the limit and not pass it.
    EXPECT_EQ(model->peakRunningChunkCount(), 10);
}

TEST_F(DownloadManagerTest, SegmentsAreJoinedWhileLaterOnesStillArrive)
{
    auto model = makeModel();
    const QList<QByteArray> segments{transportSegment(90), transportSegment(91), transportSegment(92)};
    serveMediaPlaylist("/join/index.m3u8", segments);
    HttpTestServer::Response late = HttpTestServer::Response::text(segments[2], "video/mp2t");
    // This route replaces the one made by serveMediaPlaylist(), so only the third segment is late.
    late.delayMs = 800;
    server.route("/join/seg2.ts", late);
    const QUuid id = addAndPrepare(*model, server.url("/join/index.m3u8"), QStringLiteral("Joined"));
    ASSERT_TRUE(model->startDownload(id));

    // Gives the size of the folder's one file if its name starts with a dot, and -1 otherwise. The
    // work folder does not disturb this, as only files are listed.
    const auto partialSize = [&]() -> qint64 {
        const QFileInfoList hidden = QDir(downloadsDir.path()).entryInfoList(QDir::Files | QDir::Hidden);
        return hidden.size() == 1 && hidden.first().fileName().startsWith(QLatin1Char('.')) ? hidden.first().size() : -1;
    };
    // The first two are in the hidden file while the third is still on its way.
    EXPECT_TRUE(waitUntil([&] { return partialSize() == segments[0].size() + segments[1].size(); }, 700));
    // The joining done so far does not show in the status: it is still downloading, not merging.
    EXPECT_EQ(statusOf(*model, id), Status::downloading);

    ASSERT_TRUE(waitForEnd(*model, id));
    const DownloadItem done = *model->download(id);
    ASSERT_EQ(done.status, Status::completed) << done.errorText.toStdString();
    EXPECT_EQ(readFile(done.saveURL->toLocalFile()), segments[0] + segments[1] + segments[2]);
    EXPECT_EQ(visibleFiles(), QStringList{QStringLiteral("Joined.ts")});
}

// The second segment is held back for 500 ms, which leaves time to change the folder between the
// two segments. The download must then end in the new folder, with both segments in its file.
TEST_F(DownloadManagerTest, AFolderChosenDuringADownloadReceivesTheWholeFile)
{
    auto model = makeModel();
    QTemporaryDir other;
    ASSERT_TRUE(other.isValid());
    const QList<QByteArray> segments{transportSegment(95), transportSegment(96)};
    serveMediaPlaylist("/move/index.m3u8", segments);
    HttpTestServer::Response late = HttpTestServer::Response::text(segments[1], "video/mp2t");
    late.delayMs = 500;
    server.route("/move/seg1.ts", late);
    const QUuid id = addAndPrepare(*model, server.url("/move/index.m3u8"), QStringLiteral("Moved"));
    ASSERT_TRUE(model->startDownload(id));
    // Waits until the first segment is done, so the old folder already has work of this download
    // when the folder changes.
    ASSERT_TRUE(waitUntil([&] { return model->download(id)->chunks.first().status == DownloadChunk::Status::completed; }));

    chooseFolder(*model, other.path());
    ASSERT_TRUE(waitForEnd(*model, id));
    const DownloadItem done = *model->download(id);
    ASSERT_EQ(done.status, Status::completed) << done.errorText.toStdString();
    EXPECT_EQ(done.saveURL->toLocalFile(), other.filePath(QStringLiteral("Moved.ts")));
    EXPECT_EQ(readFile(done.saveURL->toLocalFile()), segments[0] + segments[1]);
    // Hidden files are included, so this also fails if a partial file stays behind in the old
    // folder.
    EXPECT_TRUE(visibleFiles().isEmpty()) << visibleFiles().join(',').toStdString();
}

TEST_F(DownloadManagerTest, CookiesAndHeadersFollowEachRequestThroughARedirectToAnotherHost)
{
    HttpTestServer other;
    // The second server needs another address, not just another port: cookies are bound to a host
    // and ignore the port.
    ASSERT_TRUE(other.listen(QStringLiteral("127.0.0.2")));
    auto model = makeModel();
    const QByteArray first = transportSegment(30);
    const QByteArray second = transportSegment(31);
    server.route("/s/index.m3u8", HttpTestServer::Response::text(
                                       "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXTINF:4,\nseg0.ts\n#EXTINF:4,\nseg1.ts\n#EXT-X-ENDLIST\n"));
    server.route("/s/seg0.ts", HttpTestServer::Response::text(first));
    server.route("/s/seg1.ts", HttpTestServer::Response::redirect(other.url("/cdn/seg1.ts").toEncoded()));
    other.route("/cdn/seg1.ts", HttpTestServer::Response::text(second));

    WebPlaybackContext context;
    context.userAgent = QStringLiteral("PageAgent/1.0");
    context.pageURL = QStringLiteral("http://127.0.0.1/page.html");
    HttpCookie cookie;
    cookie.name = "session";
    cookie.value = "s3cret";
    cookie.domain = QStringLiteral("127.0.0.1");
    cookie.path = QStringLiteral("/");
    cookie.hostOnly = true;
    context.cookies = {cookie};

    const QUuid id = addAndPrepare(*model, server.url("/s/index.m3u8"), QStringLiteral("Cookies"), context);
    ASSERT_TRUE(model->startDownload(id));
    ASSERT_TRUE(waitForEnd(*model, id));
    ASSERT_EQ(statusOf(*model, id), Status::completed) << model->download(id)->errorText.toStdString();
    EXPECT_EQ(readFile(model->download(id)->saveURL->toLocalFile()), first + second);

    // These are the playlist, the first segment and the request that is answered with the
    // redirect; each carries the cookie, the user agent and the page as referrer.
    for (const auto& request : server.requests()) {
        SCOPED_TRACE(request.path.toStdString());
        EXPECT_EQ(request.header("Cookie"), "session=s3cret");
        EXPECT_EQ(request.header("User-Agent"), "PageAgent/1.0");
        EXPECT_EQ(request.header("Referer"), "http://127.0.0.1/page.html");
    }
    // The redirected request keeps the user agent and names the page's origin, but the session
    // cookie stays with its own host.
    ASSERT_EQ(other.requests().size(), 1);
    EXPECT_FALSE(other.requests().first().hasHeader("Cookie"));
    EXPECT_EQ(other.requests().first().header("User-Agent"), "PageAgent/1.0");
    EXPECT_EQ(other.requests().first().header("Origin"), "http://127.0.0.1");
}

// Each row sets up the server so that the download fails in one way, during preparation or after
// the start. The loop then expects the failed status, a text that begins as given, no saved
// address and no file in the folder, hidden ones included.
TEST_F(DownloadManagerTest, FailuresEndInFailedWithTheirTextAndNeverInAFile)
{
    const QByteArray key = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    const QByteArray iv(16, '\0');
    struct Case {
        const char* name;
        std::function<void(HttpTestServer&)> serve;
        QString expectedText;  // English
        qint64 withinMs = 0;   // when set, the failure comes at most this long after the start
        int deadlineMs = 600;  // each try of a segment may take this long, and a second more
                               // for every 16 MiB it is expected to bring
    };
    constexpr qint64 kDeadlineBytesPerSecond = 16 << 20;
    // For the segment that claims 1,000,000 bytes: 1,000,000,000 / 16,777,216 is 59 in whole
    // milliseconds, so one try may take 600 + 59 = 659 ms.
    constexpr qint64 kTrickleDeadlineMs = 600 + 1000000 * 1000 / kDeadlineBytesPerSecond;
    const QByteArray media = "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXTINF:4,\nseg0.ts\n#EXTINF:4,\nseg1.ts\n#EXT-X-ENDLIST\n";
    const QByteArray encryptedMedia = "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXT-X-KEY:METHOD=AES-128,URI=\"k.bin\",IV=0x00000000000000000000000000000000\n"
                                      "#EXTINF:4,\nseg0.ts\n#EXT-X-ENDLIST\n";
    const QList<Case> cases{
        {"a segment that keeps failing",
         [&](HttpTestServer& s) {
             s.route("/x/index.m3u8", HttpTestServer::Response::text(media));
             s.route("/x/seg0.ts", HttpTestServer::Response::text(transportSegment(1)));
             // The status 500 comes on every try, so the retries are used up and the last error
             // becomes the text.
             s.route("/x/seg1.ts", HttpTestServer::Response::withStatus(500));
         },
         QStringLiteral("Network error: HTTP 500")},
        {"a 403 on the key",
         [&](HttpTestServer& s) {
             s.route("/x/index.m3u8", HttpTestServer::Response::text(encryptedMedia));
             // The segment itself would be served; the refused key alone must fail the download.
             s.route("/x/k.bin", HttpTestServer::Response::withStatus(403));
             s.route("/x/seg0.ts", HttpTestServer::Response::text(encryptAES128CBC(transportSegment(2), key, iv)));
         },
         QStringLiteral("Encryption key fetch failed: HTTP 403 Forbidden")},
        {"a key of the wrong length",
         [&](HttpTestServer& s) {
             s.route("/x/index.m3u8", HttpTestServer::Response::text(encryptedMedia));
             // The body "short" has 5 bytes where AES-128 needs 16, and the text gives the length
             // received.
             s.route("/x/k.bin", HttpTestServer::Response::text("short"));
             s.route("/x/seg0.ts", HttpTestServer::Response::text(encryptAES128CBC(transportSegment(2), key, iv)));
         },
         QStringLiteral("Invalid AES-128 key length: 5 bytes")},
        {"a wrong key",
         [&](HttpTestServer& s) {
             s.route("/x/index.m3u8", HttpTestServer::Response::text(encryptedMedia));
             // This key has the right length, so the mistake shows only in the decrypted data,
             // which is not MPEG-TS. The text counts segments from 1.
             s.route("/x/k.bin", HttpTestServer::Response::text(QByteArray::fromHex("ffeeddccbbaa99887766554433221100")));
             s.route("/x/seg0.ts", HttpTestServer::Response::text(encryptAES128CBC(transportSegment(2), key, iv)));
         },
         QStringLiteral("Merge failed: segment 1 could not be decrypted into MPEG-TS")},
        {"a truncated segment",
         [&](HttpTestServer& s) {
             s.route("/x/index.m3u8", HttpTestServer::Response::text(media));
             s.route("/x/seg0.ts", HttpTestServer::Response::text(transportSegment(1)));
             HttpTestServer::Response cut = HttpTestServer::Response::text(transportSegment(3));
             // The connection ends after 1,000 of 7,520 bytes. The expected text is empty, so the
             // loop only asks that there is some text.
             cut.dropAfterBytes = 1000;
             s.route("/x/seg1.ts", cut);
         },
         QString()},
        {"a segment answered with a web page",
         [&](HttpTestServer& s) {
             s.route("/x/index.m3u8", HttpTestServer::Response::text(media));
             s.route("/x/seg0.ts", HttpTestServer::Response::text(transportSegment(1)));
             // A page in place of the segment, as a site may send when a login has run out, must
             // not be joined into the media file.
             s.route("/x/seg1.ts", HttpTestServer::Response::text("<html><body>Sign in first</body></html>", "text/html"));
         },
         QStringLiteral("Network error: The server answered with a web page instead of the segment.")},
        {"a segment without a length, cut inside a packet",
         [&](HttpTestServer& s) {
             s.route("/x/index.m3u8", HttpTestServer::Response::text(media));
             s.route("/x/seg0.ts", HttpTestServer::Response::text(transportSegment(1)));
             HttpTestServer::Response cut;
             cut.header("Content-Type", "video/mp2t");
             // 1,000 bytes are five whole packets (940) and 60 bytes of a sixth. With no length
             // announced, the broken packet is the only sign of the cut.
             cut.streamChunk = transportSegment(3).left(1000);
             cut.streamLimitBytes = 1000;
             s.route("/x/seg1.ts", cut);
         },
         QStringLiteral("Network error: The segment is not whole MPEG-TS.")},
        {"a segment that stalls",
         [&](HttpTestServer& s) {
             s.route("/x/index.m3u8", HttpTestServer::Response::text(media));
             s.route("/x/seg0.ts", HttpTestServer::Response::text(transportSegment(1)));
             HttpTestServer::Response stalled;
             // The server never answers, so the inactivity time-out of 300 ms set in the loop ends
             // each try.
             stalled.noResponse = true;
             s.route("/x/seg1.ts", stalled);
         },
         QStringLiteral("Network error: The segment timed out.")},
        {"a segment that trickles in",
         [&](HttpTestServer& s) {
             s.route("/x/index.m3u8", HttpTestServer::Response::text(media));
             s.route("/x/seg0.ts", HttpTestServer::Response::text(transportSegment(1)));
             // A byte every 100 ms, never silent for the inactivity time-out, under a 1 MB length.
             HttpTestServer::Response trickle;
             // At ten bytes a second the announced length would take more than a day. A byte every
             // 100 ms keeps the 300 ms time-out away, so the deadline must end each try: three
             // tries of 659 ms and 2 s to spare give the limit of 3,977 ms.
             trickle.header("Content-Type", "video/mp2t").header("Content-Length", "1000000");
             trickle.streamChunk = "G";
             trickle.streamIntervalMs = 100;
             s.route("/x/seg1.ts", trickle);
         },
         QStringLiteral("Network error: The segment timed out."), 3 * kTrickleDeadlineMs + 2000},
        {"a segment without a length that never ends",
         [&](HttpTestServer& s) {
             s.route("/x/index.m3u8", HttpTestServer::Response::text(media));
             s.route("/x/seg0.ts", HttpTestServer::Response::text(transportSegment(1)));
             HttpTestServer::Response endless;
             endless.header("Content-Type", "video/mp2t");
             // The stream comes in pieces of 188,000 bytes and passes 64 MiB, the 67.1 MB of the
             // text, long before its end. This row's deadline is 60 s, so that the size and not
             // the time stops it.
             endless.streamChunk = transportSegment(4, 1000);
             endless.streamLimitBytes = qint64(1) << 30;  // it ends, far past any bound
             s.route("/x/seg1.ts", endless);
         },
         QStringLiteral("Network error: The segment announced no length and went on past 67.1 MB."), 0, 60000},
        {"a playlist that is not HLS",
         [&](HttpTestServer& s) { s.route("/x/index.m3u8", HttpTestServer::Response::text("<html>hello</html>", "text/html")); },
         QString()},
        {"a playlist that is not there",
         [&](HttpTestServer& s) { s.route("/x/index.m3u8", HttpTestServer::Response::withStatus(404)); },
         QStringLiteral("File preparation failed: HTTP 404")},
        {"an unsupported key method",
         [&](HttpTestServer& s) {
             // The key method is read from the playlist, so this row fails while preparing and is
             // never started.
             s.route("/x/index.m3u8", HttpTestServer::Response::text(
                                          "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"k.bin\"\n#EXTINF:4,\nseg0.ts\n"));
         },
         QStringLiteral("Unsupported encryption stream. METHOD=SAMPLE-AES")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRoutes();
        c.serve(server);
        auto model = makeModel();
        // The time-out is for silence and the deadline for a whole try; rows rely on one or the
        // other, so both are set on every model.
        model->setSegmentTimeout(std::chrono::milliseconds(300));
        model->setSegmentDeadline(std::chrono::milliseconds(c.deadlineMs), kDeadlineBytesPerSecond);
        const QUuid id = addAndPrepare(*model, server.url("/x/index.m3u8"), QStringLiteral("Broken"));
        // Started after the preparation, so withinMs covers only the time from the start of the
        // download.
        QElapsedTimer started;
        started.start();
        // Rows with a bad playlist have already failed here, and starting them is not part of the
        // test.
        if (model->download(id)->status == Status::pending) {
            ASSERT_TRUE(model->startDownload(id));
        }
        // Does the same as waitForEnd() but with 60 s in place of 15, for the row that streams
        // more than 64 MiB and may do so on several tries.
        ASSERT_TRUE(waitUntil(
            [&] {
                const Status s = model->download(id)->status;
                return s == Status::completed || s == Status::failed || s == Status::cancelled;
            },
            60000));
        if (c.withinMs > 0) {
            EXPECT_LE(started.elapsed(), c.withinMs);
        }
        const DownloadItem item = *model->download(id);
        EXPECT_EQ(item.status, Status::failed);
        EXPECT_FALSE(item.errorText.isEmpty());
        if (!c.expectedText.isEmpty()) {
            EXPECT_TRUE(item.errorText.startsWith(c.expectedText)) << item.errorText.toStdString();
        }
        // A failed download must not point to a file, not even to one it has removed.
        EXPECT_FALSE(item.saveURL);
        EXPECT_TRUE(visibleFiles().isEmpty()) << visibleFiles().join(',').toStdString();
    }
}

TEST_F(DownloadManagerTest, AStalledSegmentFailsAsTimedOutInEachLanguage)
{
    struct Case {
        AppLanguage language;
        QString expected;
    };
    const QList<Case> cases{
        {AppLanguage::english, QStringLiteral("Network error: The segment timed out.")},
        {AppLanguage::korean, QStringLiteral("네트워크 오류: 세그먼트 응답 시간이 초과되었습니다.")},
        {AppLanguage::japanese, QStringLiteral("ネットワークエラー: セグメントの応答がタイムアウトしました。")},
    };
    HttpTestServer::Response stalled;
    stalled.noResponse = true;
    server.route("/t/index.m3u8", HttpTestServer::Response::text("#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXTINF:4,\nseg0.ts\n#EXT-X-ENDLIST\n"));
    server.route("/t/seg0.ts", stalled);
    for (const Case& c : cases) {
        // Set before the model exists, so the whole download runs in this language.
        LocalizationManager::shared().setCurrentLanguage(c.language);
        auto model = makeModel();
        // Three tries of 200 ms with 5 ms between them end each language in under a second.
        model->setSegmentTimeout(std::chrono::milliseconds(200));
        const QUuid id = addAndPrepare(*model, server.url("/t/index.m3u8"), QStringLiteral("Stalled"));
        ASSERT_TRUE(model->startDownload(id));
        ASSERT_TRUE(waitForEnd(*model, id));
        EXPECT_EQ(statusOf(*model, id), Status::failed);
        EXPECT_EQ(model->download(id)->errorText, c.expected);
        EXPECT_EQ(model->download(id)->chunks.first().attempts, 3);  // each try timed out
    }
    // The language belongs to the whole process, and other tests compare English texts.
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
}

TEST_F(DownloadManagerTest, ADownloadCompletesWhileTheRuntimeFolderIsASmallDisk)
{
    // 512 KiB are 524,288 bytes, less than the 564,000 bytes of the three segments. If the pieces
    // went to the runtime folder, the download would run out of space.
    SmallTmpfs runtime(512 * 1024);
    if (!runtime.mounted())
        GTEST_SKIP() << runtime.reason().toStdString();
    const QByteArray previous = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    auto model = makeModel();
    // 3 x 188,000 bytes: more than the runtime folder holds.
    const QList<QByteArray> segments{transportSegment(1, 1000), transportSegment(2, 1000), transportSegment(3, 1000)};
    serveMediaPlaylist("/big/index.m3u8", segments);
    const QUuid id = addAndPrepare(*model, server.url("/big/index.m3u8"), QStringLiteral("Big"));
    ASSERT_TRUE(model->startDownload(id));
    const QString work = model->workFolder(id);  // made as the download starts
    ASSERT_TRUE(waitForEnd(*model, id));
    // Put back as soon as the download has ended and before the status is asserted, since a failed
    // assertion leaves the test at once.
    qputenv("XDG_RUNTIME_DIR", previous);
    ASSERT_EQ(statusOf(*model, id), Status::completed) << model->download(id)->errorText.toStdString();
    EXPECT_EQ(readFile(model->download(id)->saveURL->toLocalFile()), segments[0] + segments[1] + segments[2]);
    // The pieces were in a hidden private folder of the download folder.
    const QString root = downloadsDir.filePath(QStringLiteral(".mirvanta-downloads"));
    EXPECT_TRUE(work.startsWith(root + QLatin1Char('/'))) << work.toStdString();
    // Not even an empty folder may have been made in the runtime folder.
    EXPECT_TRUE(QDir(runtime.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(root); }, 3000));  // removed once done
}

TEST_F(DownloadManagerTest, WorkFoldersArePrivateAndNeverFollowALink)
{
    auto model = makeModel();
    // The 400 ms delay keeps the download running while the modes of its folders are read.
    serveMediaPlaylist("/p/index.m3u8", {transportSegment(1)}, {}, 400);
    const QUuid id = addAndPrepare(*model, server.url("/p/index.m3u8"), QStringLiteral("Private"));
    ASSERT_TRUE(model->startDownload(id));
    const QString work = model->workFolder(id);
    ASSERT_FALSE(work.isEmpty());
    // lstat() looks at the entry itself, so a link would not pass with the mode of its target. A
    // missing path gives -1, which matches no mode.
    const auto mode = [](const QString& path) {
        struct stat st {};
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    EXPECT_EQ(mode(work), 0700);
    // The parent folder shared by the downloads must be closed to other users too, or they could
    // see or change its entries.
    EXPECT_EQ(mode(QFileInfo(work).absolutePath()), 0700);
    ASSERT_TRUE(waitForEnd(*model, id));
    EXPECT_EQ(statusOf(*model, id), Status::completed);

    // A link planted where the hidden folder goes is refused, and nothing lands at its target.
    QTemporaryDir elsewhere;
    // The first download's folder has to be gone, because a link cannot be made under a name that
    // is taken.
    ASSERT_TRUE(waitUntil([&] { return !QFileInfo::exists(downloadsDir.filePath(QStringLiteral(".mirvanta-downloads"))); }, 3000));
    ASSERT_TRUE(QFile::link(elsewhere.path(), downloadsDir.filePath(QStringLiteral(".mirvanta-downloads"))));
    const QUuid second = addAndPrepare(*model, server.url("/p/index.m3u8"), QStringLiteral("Linked"));
    // The start is accepted, and the refusal of the link arrives as a failed download with its own
    // text.
    ASSERT_TRUE(model->startDownload(second));
    ASSERT_TRUE(waitForEnd(*model, second));
    EXPECT_EQ(statusOf(*model, second), Status::failed);
    EXPECT_TRUE(model->download(second)->errorText.contains(QStringLiteral("symbolic link")))
        << model->download(second)->errorText.toStdString();
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
}

// Tests the space check twice on one small disk: first with segments whose size is known only from
// the first answer, then with byte ranges that give all sizes in the playlist.
TEST_F(DownloadManagerTest, ADownloadThatCannotFitFailsBeforeFillingTheDisk)
{
    // 256 KiB are 262,144 bytes, so even the 376,000 bytes of the segments alone do not fit.
    SmallTmpfs disk(256 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.reason().toStdString();
    struct Case {
        AppLanguage language;
        QString expected;
    };
    // The text names the folder, so the expected texts are built from the path of the mounted
    // disk.
    const QString folder = disk.path();
    // Four segments of 94,000 bytes: 376 KB of segments and as much again for the merged file.
    const QList<Case> cases{
        {AppLanguage::english, QStringLiteral("Not enough free space in \u201C%1\u201D: about 752.0 KB needed").arg(folder)},
        {AppLanguage::korean, QStringLiteral("\u201C%1\u201D에 여유 공간이 부족합니다: 약 752.0 KB 필요").arg(folder)},
        {AppLanguage::japanese, QStringLiteral("\u300C%1\u300Dの空き容量が不足しています: 約752.0 KBが必要").arg(folder)},
    };
    QList<QByteArray> segments;
    for (int i = 0; i < 4; ++i)
        segments.append(transportSegment(10 + i, 500));
    serveMediaPlaylist("/full/index.m3u8", segments);
    for (const Case& c : cases) {
        LocalizationManager::shared().setCurrentLanguage(c.language);
        auto model = makeModel();
        chooseFolder(*model, folder);
        // chooseFolder() does not report a failure, and without this check the download would go
        // to the large default folder.
        ASSERT_EQ(model->downloadDirectoryPath(), folder);
        const QUuid id = addAndPrepare(*model, server.url("/full/index.m3u8"), QStringLiteral("Too big"));
        ASSERT_TRUE(model->startDownload(id));
        ASSERT_TRUE(waitForEnd(*model, id));
        EXPECT_EQ(statusOf(*model, id), Status::failed);
        EXPECT_TRUE(model->download(id)->errorText.startsWith(c.expected)) << model->download(id)->errorText.toStdString();
        // Refused once the first length was known: no merged file, and the pieces kept for a
        // retry are far from filling the disk.
        EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
        // Counts the files in the work folders too, which the listing above leaves out. The bound
        // of 188,000 bytes means that less than two full segments may remain.
        qint64 kept = 0;
        for (QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
            kept += QFileInfo(it.next()).size();
        EXPECT_LT(kept, 2 * 94000);
        // Pieces kept for a retry go with the model. This also leaves an empty disk for the next
        // language.
        model.reset();
        EXPECT_TRUE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    }
    // The byte range part below compares with the English text, so the language is put back before
    // it.
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);

    // Byte ranges give the size before anything is fetched: nothing is asked for.
    QByteArray ranges = "#EXTM3U\n#EXT-X-VERSION:4\n#EXT-X-TARGETDURATION:4\n";
    // The four ranges start at 0, 94,000, 188,000 and 282,000 of one file, so the total is the
    // same 376,000 bytes and the same text is expected.
    for (int i = 0; i < 4; ++i)
        ranges += "#EXTINF:4,\n#EXT-X-BYTERANGE:94000@" + QByteArray::number(i * 94000) + "\nall.ts\n";
    server.route("/ranges/index.m3u8", HttpTestServer::Response::text(ranges + "#EXT-X-ENDLIST\n"));
    server.route("/ranges/all.ts", HttpTestServer::Response::text(segments[0] + segments[1] + segments[2] + segments[3]));
    auto model = makeModel();
    chooseFolder(*model, folder);
    const QUuid id = addAndPrepare(*model, server.url("/ranges/index.m3u8"), QStringLiteral("Ranges"));
    ASSERT_TRUE(model->startDownload(id));
    // Checked without any wait: the sizes are known, so the download has already failed when
    // startDownload() returns.
    EXPECT_EQ(statusOf(*model, id), Status::failed);
    EXPECT_TRUE(model->download(id)->errorText.startsWith(cases.first().expected)) << model->download(id)->errorText.toStdString();
    // Gives a request sent by mistake time to reach the server before the count is read.
    pump(100);
    EXPECT_EQ(server.requestCount("/ranges/all.ts"), 0);
}

TEST_F(DownloadManagerTest, WorkLeftByAKilledRunIsRemovedAtStartButNotARunningDownloads)
{
    // A download that runs in another manager holds its folder.
    auto running = makeModel();
    serveMediaPlaylist("/live/index.m3u8", {transportSegment(1), transportSegment(2)}, {}, 1500);
    // The first segment comes at once while the second is held back for 1.5 s. That gives a merge
    // that has begun and a download that still runs while the next manager starts.
    server.route("/live/seg0.ts", HttpTestServer::Response::text(transportSegment(1)));
    const QUuid live = addAndPrepare(*running, server.url("/live/index.m3u8"), QStringLiteral("Live"));
    ASSERT_TRUE(running->startDownload(live));
    const QString liveWork = running->workFolder(live);
    ASSERT_TRUE(QFileInfo(liveWork).isDir());
    // Its merge has begun: the first segment is in its hidden partial file, which looks old.
    QString livePart;
    // The partial file's name is not known in advance, so it is found by its pattern. Waiting for
    // a size above zero makes sure that the first segment is being joined.
    ASSERT_TRUE(waitUntil([&] {
        const QStringList parts = QDir(downloadsDir.path()).entryList({QStringLiteral(".mirvanta-*.part")}, QDir::Files | QDir::Hidden);
        livePart = parts.isEmpty() ? QString() : downloadsDir.filePath(parts.first());
        return !livePart.isEmpty() && QFileInfo(livePart).size() > 0;
    }));
    // The two times are last access and last change, both set a minute back. By its age the file
    // now looks abandoned, so only its being in use can save it.
    const struct timespec past[2] = {{::time(nullptr) - 60, 0}, {::time(nullptr) - 60, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(livePart).constData(), past, 0), 0);

    // What a killed run leaves: a folder with its lock file and pieces, and one without a lock;
    // and, as root can make them, another user's unheld folder and file, which stay.
    const QString root = downloadsDir.filePath(QStringLiteral(".mirvanta-downloads"));
    // Describes one planted entry: a folder or a plain file, with or without a lock file, owned by
    // this user or by another.
    struct Left {
        QString name;
        bool folder;
        bool lockFile;
        bool anotherUsers;
    };
    QList<Left> left{{QStringLiteral("0123456789abcdef-killed"), true, true, false},
                     {QStringLiteral("fedcba9876543210-nolock"), true, false, false}};
    // Only root may give a file to another user, so these two entries are left out in an ordinary
    // run.
    if (::geteuid() == 0) {
        left.append({QStringLiteral("1111111111111111-theirs"), true, true, true});
        left.append({QStringLiteral("theirs.txt"), false, false, true});
    }
    QStringList kept;
    for (const Left& l : std::as_const(left)) {
        const QString path = root + QLatin1Char('/') + l.name;
        if (l.folder) {
            ASSERT_TRUE(QDir().mkpath(path));
            // A piece inside makes the folder non-empty, so removing it has to clear its content
            // first.
            QFile piece(path + QStringLiteral("/chunk_000000"));
            ASSERT_TRUE(piece.open(QIODevice::WriteOnly));
            piece.write(transportSegment(3));
        } else {
            ASSERT_TRUE(QDir().mkpath(root));
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        if (l.lockFile) {
            // The lock file exists but nobody holds a lock on it, as after a process that was
            // killed.
            QFile lock(path + QStringLiteral("/.lock"));
            ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        }
        if (l.anotherUsers) {
            ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), 65534, 65534), 0);
            // Only folders are noted, since the list compared below has folders only; the other
            // user's plain file is checked separately.
            if (l.folder)
                kept.append(l.name);
        }
    }
    // Left a while ago; one made a moment ago may be a download that takes its lock next.
    const QString fresh = root + QStringLiteral("/aaaaaaaaaaaaaaaa-justmade");
    ASSERT_TRUE(QDir().mkpath(fresh));
    // The times are set after all files are written, because creating a file in a folder renews
    // the folder's time. The fresh folder is not in this list and keeps its present time.
    for (const Left& l : std::as_const(left)) {
        const struct timespec old[2] = {{::time(nullptr) - 60, 0}, {::time(nullptr) - 60, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(root + QLatin1Char('/') + l.name).constData(), old, AT_SYMLINK_NOFOLLOW), 0);
    }

    // A merge's partial file left by that run, and hidden files that are not ours to remove.
    const QString leftPart = downloadsDir.filePath(QStringLiteral(".mirvanta-0b5c7e2a-1111-4222-8333-944455556666.part"));
    const QString users = downloadsDir.filePath(QStringLiteral(".mirvanta-notes.part"));
    for (const QString& path : {leftPart, users}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(transportSegment(4));
        // Closed before the time is set, since data written out on closing would renew it.
        file.close();
        const struct timespec old[2] = {{::time(nullptr) - 60, 0}, {::time(nullptr) - 60, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), old, 0), 0);
    }

    // Made without makeModel(): it finds the folder in the preferences, where the running
    // manager's choice stored it. The clean-up is waited for below, as it need not be finished
    // when the constructor returns.
    DownloadManagerViewModel restarted;  // the next start, on the same download folder
    EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(leftPart); }, 3000));
    EXPECT_TRUE(QFileInfo::exists(users));
    EXPECT_TRUE(QFileInfo::exists(livePart));  // held by the running merge
    // Expected to remain are the folder in use, the one just made and, as root, the other user's.
    // They are sorted because the directory listing comes back in order of name.
    QStringList liveOnly{QFileInfo(liveWork).fileName(), QFileInfo(fresh).fileName()};
    liveOnly += kept;
    liveOnly.sort();
    EXPECT_TRUE(waitUntil([&] { return QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden) == liveOnly; }, 3000))
        << QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden).join(',').toStdString();
    if (::geteuid() == 0) {
        EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/theirs.txt")));
    }
    // The running download must still complete, which shows that the clean-up took nothing it
    // needed.
    ASSERT_TRUE(waitForEnd(*running, live));
    EXPECT_EQ(statusOf(*running, live), Status::completed) << running->download(live)->errorText.toStdString();
}

TEST_F(DownloadManagerTest, ASegmentThatFailsTwiceIsTriedAThirdTime)
{
    auto model = makeModel();
    const QByteArray segment = transportSegment(40);
    server.route("/r/index.m3u8", HttpTestServer::Response::text("#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXTINF:4,\nseg0.ts\n#EXT-X-ENDLIST\n"));
    // The handler stays with the server, which outlives this test body, so it shares ownership of
    // the counter instead of referring to a local variable.
    auto calls = std::make_shared<std::atomic_int>(0);
    server.route("/r/seg0.ts", [calls, segment](const HttpTestServer::Request&) {
        // Calls 1 and 2 get a 503 and call 3 gets the segment, so the download succeeds on the
        // last try it has.
        return ++*calls < 3 ? HttpTestServer::Response::withStatus(503) : HttpTestServer::Response::text(segment);
    });
    const QUuid id = addAndPrepare(*model, server.url("/r/index.m3u8"), QStringLiteral("Retry"));
    ASSERT_TRUE(model->startDownload(id));
    ASSERT_TRUE(waitForEnd(*model, id));
    EXPECT_EQ(statusOf(*model, id), Status::completed) << model->download(id)->errorText.toStdString();
    EXPECT_EQ(calls->load(), 3);
    // The successful try is counted as well: two failures and one success make 3.
    EXPECT_EQ(model->download(id)->chunks.first().attempts, 3);
}

TEST_F(DownloadManagerTest, AFailedDownloadIsRetriedFromTheSegmentsItLacks)
{
    auto model = makeModel();
    const QByteArray a = transportSegment(50);
    const QByteArray b = transportSegment(51);
    // Switched below between the two runs; the handler reads it at each request, so the same route
    // fails first and works later.
    auto healthy = std::make_shared<std::atomic_bool>(false);
    server.route("/f/index.m3u8", HttpTestServer::Response::text(
                                       "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXTINF:4,\nseg0.ts\n#EXTINF:4,\nseg1.ts\n#EXT-X-ENDLIST\n"));
    server.route("/f/seg0.ts", HttpTestServer::Response::text(a));
    server.route("/f/seg1.ts", [healthy, b](const HttpTestServer::Request&) {
        return *healthy ? HttpTestServer::Response::text(b) : HttpTestServer::Response::withStatus(500);
    });
    const QUuid id = addAndPrepare(*model, server.url("/f/index.m3u8"), QStringLiteral("Again"));
    ASSERT_TRUE(model->startDownload(id));
    ASSERT_TRUE(waitForEnd(*model, id));
    ASSERT_EQ(statusOf(*model, id), Status::failed);
    EXPECT_EQ(model->download(id)->completedChunkCount(), 1);
    // One of two segments is done, and a failed download keeps that progress.
    EXPECT_DOUBLE_EQ(model->download(id)->progress(), 0.5);

    *healthy = true;
    model->retryDownload(id);
    // Read right after the call: a retry must not reset the finished segment to waiting.
    EXPECT_EQ(model->download(id)->completedChunkCount(), 1);
    ASSERT_TRUE(waitForEnd(*model, id));
    ASSERT_EQ(statusOf(*model, id), Status::completed) << model->download(id)->errorText.toStdString();
    EXPECT_EQ(model->download(id)->completedChunkCount(), 2);
    EXPECT_EQ(readFile(model->download(id)->saveURL->toLocalFile()), a + b);
    EXPECT_EQ(server.requestCount("/f/seg0.ts"), 1);  // the finished segment was kept
}

// Each segment is a request, a file and a step of the merge: a playlist may have up to 200,000.
TEST_F(DownloadManagerTest, APlaylistOfMoreSegmentsThanTheLimitIsRefused)
{
    struct Case {
        qsizetype segments;
        bool refused;
    };
    // Both sides of the limit are tested: exactly 200,000 segments are accepted, and one more is
    // refused.
    for (const Case& c : {Case{DownloadPlan::kMaxSegments, false}, Case{DownloadPlan::kMaxSegments + 1, true}}) {
        SCOPED_TRACE(c.segments);
        QByteArray text = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n";
        for (qsizetype i = 0; i < c.segments; ++i)
            text += "#EXTINF:1,\ns" + QByteArray::number(i) + ".ts\n";
        text += "#EXT-X-ENDLIST\n";
        // Only the playlist is served. The count is checked while preparing, so no segment is ever
        // asked for.
        server.route("/long/index.m3u8", HttpTestServer::Response::text(text));
        auto model = makeModel();
        const QUuid id = addAndPrepare(*model, server.url("/long/index.m3u8"), QStringLiteral("Long"));
        const DownloadItem item = *model->download(id);
        if (c.refused) {
            EXPECT_EQ(item.status, Status::failed);
            // A refused playlist leaves no chunks behind, not even the first 200,000.
            EXPECT_TRUE(item.chunks.isEmpty());
            EXPECT_EQ(item.errorText,
                      QStringLiteral("File preparation failed: The playlist has 200001 segments; a download takes at most 200000."));
        } else {
            EXPECT_EQ(item.status, Status::pending) << item.errorText.toStdString();
            EXPECT_EQ(item.chunks.size(), c.segments);
            EXPECT_EQ(item.completedChunkCount(), 0);
        }
    }
}

TEST_F(DownloadManagerTest, CancelStopsItsRequestsAndRemovesItsFilesWhileOthersGoOn)
{
    auto model = makeModel();
    // Four slots let all four slow segments go out together, so requests are still open when the
    // download is cancelled.
    model->setSettings(DownloadSettings{4});
    QList<QByteArray> slow;
    for (int i = 0; i < 4; ++i)
        slow.append(transportSegment(60 + i));
    serveMediaPlaylist("/slow/index.m3u8", slow, {}, 300);
    const QList<QByteArray> fast{transportSegment(70), transportSegment(71)};
    serveMediaPlaylist("/fast/index.m3u8", fast);
    HttpTestServer::Response first = HttpTestServer::Response::text(slow[0]);
    server.route("/slow/seg0.ts", first);  // one finished file before the cancel

    const QUuid doomed = addAndPrepare(*model, server.url("/slow/index.m3u8"), QStringLiteral("Doomed"));
    const QUuid kept = addAndPrepare(*model, server.url("/fast/index.m3u8"), QStringLiteral("Kept"));
    ASSERT_TRUE(model->startDownload(doomed));
    // Makes sure that the cancel has a finished file to remove as well as open requests to stop.
    ASSERT_TRUE(waitUntil([&] { return model->download(doomed)->chunks.first().status == DownloadChunk::Status::completed; }));
    const QString work = model->workFolder(doomed);
    ASSERT_FALSE(work.isEmpty());
    ASSERT_TRUE(QDir(work).exists());
    // Started before the cancel, so the second download shares the slots with the one that is
    // about to stop.
    ASSERT_TRUE(model->startDownload(kept));

    model->cancelDownload(doomed);
    // Status, count and folder are checked without a wait: all three have to be settled when
    // cancelDownload() returns.
    EXPECT_EQ(statusOf(*model, doomed), Status::cancelled);
    EXPECT_EQ(model->download(doomed)->completedChunkCount(), 0);
    EXPECT_FALSE(QDir(work).exists());
    // The slots of the cancelled download must become free; if they stayed taken, the other one
    // could be starved.
    EXPECT_TRUE(waitUntil([&] { return model->runningChunkCount() == 0 || statusOf(*model, kept) == Status::completed; }));
    ASSERT_TRUE(waitForEnd(*model, kept));
    EXPECT_EQ(statusOf(*model, kept), Status::completed);
    // 400 ms is longer than the 300 ms delay of the slow answers, so they would have arrived by
    // the end of it.
    pump(400);  // the aborted answers come in late and change nothing
    EXPECT_EQ(statusOf(*model, doomed), Status::cancelled);
    EXPECT_EQ(visibleFiles(), QStringList{QStringLiteral("Kept.ts")});
}

TEST_F(DownloadManagerTest, ADirectFileIsOneChunkMovedIntoPlaceUnderAFreeName)
{
    auto model = makeModel();
    QByteArray movie(300000, 'm');
    // The ending in the address is in capitals, while the media type and the saved name below use
    // mp4 in small letters.
    server.route("/v/clip.MP4", HttpTestServer::Response::text(movie, "video/mp4"));
    // Takes the name the download would get, so it has to be saved as Clip (2).mp4 and leave this
    // file unread and unchanged.
    QFile existing(downloadsDir.filePath(QStringLiteral("Clip.mp4")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("the user's own file");
    existing.close();

    const QUuid id = addAndPrepare(*model, server.url("/v/clip.MP4"), QStringLiteral("Clip"));
    EXPECT_EQ(model->download(id)->mediaType, QStringLiteral("mp4"));
    // A direct file uses the same chunk list as a playlist, with a single entry.
    ASSERT_EQ(model->download(id)->chunks.size(), 1);
    ASSERT_TRUE(model->startDownload(id));
    ASSERT_TRUE(waitForEnd(*model, id));
    ASSERT_EQ(statusOf(*model, id), Status::completed) << model->download(id)->errorText.toStdString();
    EXPECT_EQ(model->download(id)->saveURL->toLocalFile(), downloadsDir.filePath(QStringLiteral("Clip (2).mp4")));
    EXPECT_EQ(readFile(downloadsDir.filePath(QStringLiteral("Clip (2).mp4"))), movie);
    EXPECT_EQ(readFile(downloadsDir.filePath(QStringLiteral("Clip.mp4"))), QByteArray("the user's own file"));
}

TEST_F(DownloadManagerTest, AMasterPlaylistIsNarrowedToTheChosenVariant)
{
    // Stands in for the window's dialog: it records the variants offered and answers at once with
    // the one at index pick, or with none when pick is negative.
    class Chooser : public DownloadVariantChooser {
    public:
        QCoro::Task<std::optional<StreamVariant>> chooseVariant(const DownloadItem&, const QList<StreamVariant>& variants) override
        {
            offered = variants;
            co_return pick < 0 ? std::nullopt : std::optional<StreamVariant>(variants.at(pick));
        }
        int pick = 0;
        QList<StreamVariant> offered;
    };
    // The lower variant comes first here, so a manager that simply took the first entry would be
    // noticed.
    const QByteArray master = "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=500000,RESOLUTION=640x360\nlow/index.m3u8\n"
                              "#EXT-X-STREAM-INF:BANDWIDTH=2000000,RESOLUTION=1280x720\nhigh/index.m3u8\n";
    server.route("/m/master.m3u8", HttpTestServer::Response::text(master));
    // One segment in the low variant and two in the high one, so the number of chunks tells which
    // was taken.
    serveMediaPlaylist("/m/low/index.m3u8", {transportSegment(80)});
    serveMediaPlaylist("/m/high/index.m3u8", {transportSegment(81), transportSegment(82)});

    {
        SCOPED_TRACE("no chooser: the highest bandwidth");
        auto model = makeModel();
        const QUuid id = addAndPrepare(*model, server.url("/m/master.m3u8"), QStringLiteral("Best"));
        ASSERT_EQ(statusOf(*model, id), Status::pending);
        EXPECT_EQ(model->download(id)->chunks.size(), 2);
        EXPECT_EQ(model->download(id)->variant->resolution, QStringLiteral("1280x720"));
    }
    {
        SCOPED_TRACE("the window's choice");
        auto model = makeModel();
        Chooser chooser;
        // The variants are offered with the highest bandwidth first, against the order in the
        // playlist, so index 1 is the low one.
        chooser.pick = 1;
        model->setVariantChooser(&chooser);
        const QUuid id = addAndPrepare(*model, server.url("/m/master.m3u8"), QStringLiteral("Low"));
        ASSERT_EQ(chooser.offered.size(), 2);
        EXPECT_EQ(chooser.offered.first().bandwidth, 2000000);
        ASSERT_EQ(model->download(id)->chunks.size(), 1);
        ASSERT_TRUE(model->startDownload(id));
        ASSERT_TRUE(waitForEnd(*model, id));
        // The content is compared too: seed 80 belongs to the low variant alone.
        EXPECT_EQ(readFile(model->download(id)->saveURL->toLocalFile()), transportSegment(80));
    }
    {
        SCOPED_TRACE("declined: cancelled");
        auto model = makeModel();
        Chooser chooser;
        chooser.pick = -1;
        model->setVariantChooser(&chooser);
        const QUuid id = addAndPrepare(*model, server.url("/m/master.m3u8"), QStringLiteral("None"));
        // Declining is the user's decision, so the item ends as cancelled and not as failed.
        EXPECT_EQ(statusOf(*model, id), Status::cancelled);
    }
}

TEST_F(DownloadManagerTest, EveryAddMakesANewItemAndNothingStartsWithoutAFolder)
{
    // Built directly and not with makeModel(), so no folder has been chosen.
    DownloadManagerViewModel model;
    serveMediaPlaylist("/n/index.m3u8", {transportSegment(90)});
    const QUuid first = addAndPrepare(model, server.url("/n/index.m3u8"), QStringLiteral("Same"));
    const QUuid second = addAndPrepare(model, server.url("/n/index.m3u8"), QStringLiteral("Same"));
    EXPECT_NE(first, second);
    EXPECT_EQ(model.downloads().size(), 2);
    EXPECT_FALSE(model.hasDownloadDirectory());
    // The start is refused with false and the item stays pending, so it can still be started once
    // there is a folder.
    EXPECT_FALSE(model.startDownload(first));
    EXPECT_EQ(statusOf(model, first), Status::pending);
    EXPECT_EQ(server.requestCount("/n/seg0.ts"), 0);

    model.removeDownload(first);
    ASSERT_EQ(model.downloads().size(), 1);
    // The two items have the same address and title, so only removal by id can leave the right
    // one.
    EXPECT_EQ(model.downloads().first().id, second);
}

TEST_F(DownloadManagerTest, TheFolderIsKeptThroughABookmarkAndItsErrorsAreTold)
{
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
    {
        DownloadManagerViewModel model;
        chooseFolder(model, downloadsDir.path());
        EXPECT_EQ(model.downloadDirectoryPath(), downloadsDir.path());
        EXPECT_FALSE(model.directoryError());
        EXPECT_TRUE(Preferences::shared().dataValue(QStringLiteral("downloadDirectoryBookmark")));

        // Choosing a folder that does not exist sets the error but keeps the folder chosen before.
        chooseFolder(model, downloadsDir.filePath(QStringLiteral("missing")));
        EXPECT_EQ(model.directoryError(), QStringLiteral("Cannot create folder bookmark."));
        EXPECT_EQ(model.downloadDirectoryPath(), downloadsDir.path());  // unchanged
    }
    {
        // Shares nothing with the first model but the preferences, so the path must come from the
        // stored bookmark. The earlier error is not carried over.
        DownloadManagerViewModel restored;  // the next start
        EXPECT_EQ(restored.downloadDirectoryPath(), downloadsDir.path());
        EXPECT_FALSE(restored.directoryError());

        // Checks what the dialog is asked to show and answers with an empty list, which stands for
        // the user closing it.
        FileChooser::setTestResponder([](const FileChooser::Request& request) {
            EXPECT_EQ(request.kind, FileChooser::Kind::ChooseFolder);
            EXPECT_EQ(request.message, QStringLiteral("Select a folder to save downloads"));
            EXPECT_EQ(request.acceptLabel, QStringLiteral("Select"));
            return QList<QUrl>{};
        });
        // Called directly, because chooseFolder() would replace this responder and then wait up to
        // 3 s for a signal that a cancelled choice need not send.
        restored.chooseDownloadDirectory();
        pump(50);
        EXPECT_EQ(restored.downloadDirectoryPath(), downloadsDir.path());  // cancelled: nothing changes

        // Causes an error first, so that the check below can show that clearing the folder leaves
        // the error in place.
        chooseFolder(restored, downloadsDir.filePath(QStringLiteral("missing")));
        restored.clearDownloadDirectory();
        EXPECT_FALSE(restored.downloadDirectoryPath());
        EXPECT_FALSE(restored.hasDownloadDirectory());
        EXPECT_TRUE(restored.directoryError());  // left as it was
        EXPECT_FALSE(Preferences::shared().contains(QStringLiteral("downloadDirectoryBookmark")));
    }
}

TEST_F(DownloadManagerTest, TheSegmentLimitIsLoadedAndStoredWithinOneToTen)
{
    struct Case {
        std::optional<qint64> stored;
        int loaded;
    };
    // With nothing stored the limit is 3; values outside the range move to its nearest end, so 0
    // loads as 1 and 42 as 10.
    for (const Case& c : {Case{std::nullopt, 3}, Case{0, 1}, Case{7, 7}, Case{42, 10}}) {
        if (c.stored)
            Preferences::shared().setInteger(QStringLiteral("download_max_concurrent_chunks"), *c.stored);
        else
            Preferences::shared().remove(QStringLiteral("download_max_concurrent_chunks"));
        // The preference is read when the model is built, so it has to be written before this
        // line.
        DownloadManagerViewModel model;
        EXPECT_EQ(model.settings().maxConcurrentChunks, c.loaded);
    }
    DownloadManagerViewModel model;
    QSignalSpy changed(&model, &DownloadManagerViewModel::settingsChanged);
    model.setSettings(DownloadSettings{12});
    EXPECT_EQ(model.settings().maxConcurrentChunks, 10);
    // The limited value is stored, not the 12 that was asked for.
    EXPECT_EQ(Preferences::shared().integerValue(QStringLiteral("download_max_concurrent_chunks")), 10);
    model.setSettings(DownloadSettings{-3});
    EXPECT_EQ(Preferences::shared().integerValue(QStringLiteral("download_max_concurrent_chunks")), 1);
    // Two calls give two signals. The first one counts although the limit was already 10, loaded
    // from the 42 that the loop stored last.
    EXPECT_EQ(changed.count(), 2);
}

}  // namespace
