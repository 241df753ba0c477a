// The probe of a web stream against the local HTTP server: which requests it sends, with which
// header fields, and what it records.
#include "playback/WebPlaybackProbe.h"

#include "platform/NetworkSession.h"
#include "support/HttpTestServer.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Response = HttpTestServer::Response;
using Result = WebPlaybackProbe::Result;

// The value follows from the name, "session" giving "session-value", so a Cookie header shows
// which cookie was sent. Being host-only, it goes to exactly that host.
HttpCookie cookie(const char* name, const char* host)
{
    HttpCookie c;
    c.name = name;
    c.value = QByteArray(name) + "-value";
    c.domain = QString::fromLatin1(host);
    c.path = QStringLiteral("/");
    c.hostOnly = true;
    return c;
}

class WebPlaybackProbeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tests build their URLs from the listening server. A fatal failure here keeps the
        // test body from running.
        ASSERT_TRUE(server.listen());
        context.userAgent = QStringLiteral("MirvantaTest/1.0");
        // The source of two header fields: Referer is the whole address, Origin just its scheme
        // and host.
        context.pageURL = QStringLiteral("http://127.0.0.1/page.html");
        // Two loopback addresses count as two hosts, so one machine can show which cookie goes
        // where.
        context.cookies = {cookie("session", "127.0.0.1"), cookie("other", "127.0.0.2")};
    }

    // Runs a whole probe and returns its records in order.
    QList<Result> probe(const QUrl& url, const std::optional<WebPlaybackContext>& withContext)
    {
        WebPlaybackProbe probe(NetworkSession::shared());
        QList<Result> records;
        // Connected before start, so that no record can be missed. The records are copied into the
        // list because the probe is destroyed on return.
        QObject::connect(&probe, &WebPlaybackProbe::recorded, [&](const Result& r) { records << r; });
        probe.start(url, withContext);
        EXPECT_TRUE(QTest::qWaitFor([&] { return probe.isFinished(); }, 20000));
        return records;
    }

    HttpTestServer server;
    WebPlaybackContext context;
};

TEST_F(WebPlaybackProbeTest, GetFollowsHeadOnlyAfter405Or501)
{
    // GET follows only when the server refuses the method itself. A 403 or 404 is an answer about
    // the address, so the probe ends after HEAD.
    const struct {
        int headStatus;
        QList<QByteArray> methods;
    } cases[] = {{200, {"HEAD"}}, {404, {"HEAD"}}, {403, {"HEAD"}}, {405, {"HEAD", "GET"}}, {501, {"HEAD", "GET"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.headStatus);
        // One server serves all cases, and without this the methods of earlier cases would be
        // counted again.
        server.clearRequests();
        // The handler stays with the server beyond this pass of the loop, so it captures a copy
        // and not a reference to the case.
        const int headStatus = c.headStatus;
        server.route("/v.php", [headStatus](const HttpTestServer::Request& request) {
            if (request.method == "HEAD")
                return Response::withStatus(headStatus);
            Response r = Response::text("\n  #EXTM3U\n#EXTINF:1,\r\nseg.ts\n  \n", "text/html");
            r.status = 206;
            return r;
        });
        const QUrl url = server.url(QStringLiteral("/v.php"));
        const QList<Result> records = probe(url, context);
        QList<QByteArray> sent;
        for (const auto& request : server.requests())
            sent << request.method;
        EXPECT_EQ(sent, c.methods);
        ASSERT_EQ(records.size(), c.methods.size());
        EXPECT_EQ(records[0].method, QStringLiteral("HEAD"));
        EXPECT_EQ(records[0].statusCode, headStatus);
        EXPECT_EQ(records[0].bodyPreview, std::nullopt);
        for (const auto& request : server.requests()) {
            EXPECT_EQ(request.header("User-Agent"), "MirvantaTest/1.0");
            EXPECT_EQ(request.header("Cookie"), "session=session-value");
            EXPECT_EQ(request.header("Referer"), "http://127.0.0.1/page.html");
            EXPECT_EQ(request.header("Origin"), "http://127.0.0.1");
            EXPECT_EQ(request.hasHeader("Range"), request.method == "GET");
        }
        if (records.size() == 2) {
            const Result& get = records[1];
            // Both ends of a range count, so this asks for 1024 bytes.
            EXPECT_EQ(server.requests().last().header("Range"), "bytes=0-1023");
            EXPECT_EQ(get.url, url);
            EXPECT_EQ(get.statusCode, 206);
            // Trimmed, line feeds written out, carriage returns kept.
            EXPECT_EQ(get.bodyPreview, QStringLiteral("#EXTM3U\\n#EXTINF:1,\r\\nseg.ts"));
            EXPECT_EQ(get.responseHeaders.value(QStringLiteral("Content-Type")).toString(), QStringLiteral("text/html"));
            // The fields the context gives, not the Range added to them.
            EXPECT_EQ(get.requestHeaders.value(QStringLiteral("Cookie")), QStringLiteral("session=session-value"));
            EXPECT_FALSE(get.requestHeaders.contains(QStringLiteral("Range")));
            EXPECT_EQ(get.errorDescription, std::nullopt);
        }
    }
}

TEST_F(WebPlaybackProbeTest, PreviewIsTheFirst256BytesWhenTheyAreUtf8)
{
    const QByteArray korean = QStringLiteral("한").toUtf8();  // three bytes
    // The cut comes first and the UTF-8 check after it. 255 letters and a three-byte character
    // leave one byte of it inside the 256, which is not valid, so there is no preview; 253 + 3 =
    // 256 fits exactly. An empty body gives no preview, while white space alone is trimmed to an
    // empty one.
    const struct {
        const char* name;
        QByteArray body;
        std::optional<QString> preview;
    } cases[] = {
        {"empty body", "", std::nullopt},
        {"white space only", " \n ", QString()},
        {"lower-case tag kept as is", "#extm3u\n", QStringLiteral("#extm3u")},
        {"cut after 256 bytes", QByteArray(300, 'a'), QString(256, QLatin1Char('a'))},
        {"cut inside a character", QByteArray(255, 'a') + korean, std::nullopt},
        {"character ends at 256", QByteArray(253, 'a') + korean, QString(253, QLatin1Char('a')) + QStringLiteral("한")},
        {"not UTF-8", "#EXTM3U\xff\n", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WebPlaybackProbe::bodyPreview(c.body), c.preview);
    }
}

TEST_F(WebPlaybackProbeTest, EachRedirectHopCarriesOnlyItsOwnCookies)
{
    HttpTestServer second;
    // A different address from the first server's, so the redirect crosses from one host to
    // another.
    ASSERT_TRUE(second.listen(QStringLiteral("127.0.0.2")));
    second.route("/v.php", Response::withStatus(200));
    server.route("/v.php", Response::redirect(second.url(QStringLiteral("/v.php")).toEncoded()));

    const QList<Result> records = probe(server.url(QStringLiteral("/v.php")), context);
    // Two requests but one record: the redirect itself is not recorded, and the status is that of
    // the final answer.
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].statusCode, 200);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].header("Cookie"), "session=session-value");
    ASSERT_EQ(second.requests().size(), 1);
    // Cookies are chosen again for the new host. The Referer stays the page's address and does not
    // become that of the redirecting server.
    EXPECT_EQ(second.requests()[0].header("Cookie"), "other=other-value");
    EXPECT_EQ(second.requests()[0].header("Referer"), "http://127.0.0.1/page.html");
}

TEST_F(WebPlaybackProbeTest, ARedirectsOwnBodyDoesNotFillTheBodyLimit)
{
    HttpTestServer second;
    ASSERT_TRUE(second.listen(QStringLiteral("127.0.0.2")));
    second.route("/v.php", Response::text("#EXTM3U\n"));
    const QByteArray target = second.url(QStringLiteral("/v.php")).toEncoded();
    // HEAD is refused so that the probe goes on to GET, the request whose body is limited.
    server.route("/v.php", [target](const HttpTestServer::Request& request) {
        if (request.method == "HEAD")
            return Response::withStatus(405);
        Response moved = Response::redirect(target);
        moved.body = QByteArray(4096, 'r');  // more than the GET reads
        return moved;
    });

    const QList<Result> records = probe(server.url(QStringLiteral("/v.php")), context);
    // The first record is the refused HEAD, the second the GET with the status and body from the
    // end of the redirect.
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[1].statusCode, 200);
    EXPECT_EQ(records[1].bodyPreview, QStringLiteral("#EXTM3U"));
    // Only the GET reaches the second server, because HEAD was answered by the first one without a
    // redirect.
    EXPECT_EQ(second.requestCount("/v.php"), 1);
}

TEST_F(WebPlaybackProbeTest, AFailedRequestIsARecordWithItsErrorAndEndsTheProbe)
{
    // Nothing normally listens on this port, so the connection is refused at once. Without a
    // context the request has no header fields of its own to record.
    const QUrl refused(QStringLiteral("http://127.0.0.1:1/v.php"));
    const QList<Result> records = probe(refused, std::nullopt);
    // GET depends on a 405 or 501 status, and a failed connection has no status, so HEAD stays the
    // only record.
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].method, QStringLiteral("HEAD"));
    EXPECT_EQ(records[0].statusCode, std::nullopt);
    EXPECT_TRUE(records[0].responseHeaders.isEmpty());
    EXPECT_TRUE(records[0].requestHeaders.isEmpty());
    ASSERT_TRUE(records[0].errorDescription);
    // Only the start is compared, because the wording after it comes from the failure itself.
    EXPECT_TRUE(records[0].errorDescription->startsWith(QStringLiteral("description="))) << records[0].errorDescription->toStdString();
}

TEST_F(WebPlaybackProbeTest, ACancelledProbeRecordsNothingAndFinishesAtOnce)
{
    // A 405 would lead to a GET, so a probe that went on after the cancel would have more to send
    // and record.
    Response slow = Response::withStatus(405);
    slow.delayMs = 3000;
    server.route("/slow.php", slow);
    WebPlaybackProbe probe(NetworkSession::shared());
    QSignalSpy records(&probe, &WebPlaybackProbe::recorded);
    probe.start(server.url(QStringLiteral("/slow.php")), context);
    // Cancelling makes sense only once the request is under way. The answer's 3 second delay
    // leaves time to do so before it arrives.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requestCount("/slow.php") == 1; }, 5000));
    probe.cancel();
    // Checked before the event loop runs again, so cancel itself has to mark the probe as
    // finished.
    EXPECT_TRUE(probe.isFinished());
    QCoreApplication::processEvents();  // the aborted reply has finished
    EXPECT_EQ(records.count(), 0);
}

}  // namespace
