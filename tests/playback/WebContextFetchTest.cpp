// Our own requests against the local HTTP server: the bounds that keep a hostile or broken
// server from holding a fetch or the memory.
#include "playback/WebContextFetch.h"

#include "platform/NetworkSession.h"
#include "support/HttpTestServer.h"

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Response = HttpTestServer::Response;

// Turns the asynchronous fetch into a plain call by running the event loop until the callback has
// stored the result. The 30 seconds lie well above the longest deadline used here. If they pass,
// the test fails and an empty Result is returned.
WebContextFetch::Result run(WebContextFetch::Request request)
{
    std::optional<WebContextFetch::Result> result;
    auto task = WebContextFetch::fetch(NetworkSession::shared(), std::move(request))
                    .then([&result](WebContextFetch::Result r) { result = std::move(r); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 30000));
    return result.value_or(WebContextFetch::Result{});
}

TEST(WebContextFetchTest, BoundsOnTheBodyAndTheWholeExchange)
{
    HttpTestServer server;
    ASSERT_TRUE(server.listen());
    // Sends 64 KiB pieces without an end, so the fetch can finish only by giving up at its cap.
    Response endless;
    endless.streamChunk = QByteArray(64 * 1024, 'x');
    server.route("/endless", endless);
    // One byte every 20 ms keeps the connection busy: about 25 bytes arrive within the 500 ms that
    // its case allows.
    Response trickle;
    trickle.streamChunk = "x";
    trickle.streamIntervalMs = 20;
    server.route("/trickle", trickle);
    // Ten pieces of 1000 bytes make exactly 10000, which puts the caps of 9999 and 10000 on either
    // side of the limit.
    Response sized;
    sized.streamChunk = QByteArray(1000, 'y');
    sized.streamLimitBytes = 10000;
    server.route("/sized", sized);
    server.route("/moved", Response::redirect("/sized"));

    struct Case {
        const char* name;
        const char* path;
        qint64 failAbove;
        int deadlineMs;
        std::optional<QNetworkReply::NetworkError> error;
        qsizetype bodySize;
    };
    // A cap of -1 and a deadline of 0 switch the bound off. The cap itself is still allowed: 10000
    // bytes pass a cap of 10000 and fail one of 9999.
    const Case cases[] = {
        {"endless body past the cap", "/endless", 1024 * 1024, 0, QNetworkReply::UnknownContentError, 0},
        {"body one byte past the cap", "/sized", 9999, 0, QNetworkReply::UnknownContentError, 0},
        {"body exactly at the cap", "/sized", 10000, 0, std::nullopt, 10000},
        {"cap after a redirect", "/moved", 10000, 0, std::nullopt, 10000},
        {"steady trickle past the deadline", "/trickle", -1, 500, QNetworkReply::TimeoutError, 0},
        {"quick answer within the deadline", "/sized", -1, 5000, std::nullopt, 10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WebContextFetch::Request request;
        request.url = server.url(QString::fromLatin1(c.path));
        request.failAboveBodyBytes = c.failAbove;
        request.deadline = std::chrono::milliseconds(c.deadlineMs);
        QElapsedTimer clock;
        clock.start();
        const WebContextFetch::Result result = run(request);
        ASSERT_EQ(result.error.has_value(), c.error.has_value());
        if (c.error) {
            // A failed fetch hands over neither the part already received nor the status, although
            // the server had begun to answer, so a caller cannot take a cut body for a whole one.
            EXPECT_EQ(result.error->code, *c.error);
            EXPECT_TRUE(result.body.isEmpty());
            EXPECT_FALSE(result.statusCode);
        } else {
            EXPECT_EQ(result.statusCode, 200);
            EXPECT_EQ(result.body.size(), c.bodySize);
        }
        if (c.deadlineMs > 0 && c.error) {
            // The inactivity time-out (15 s) never fires on a trickle; the deadline does.
            EXPECT_LT(clock.elapsed(), 5000);
        }
    }
}

}  // namespace
