// The local test server is what every network test stands on: check the behaviours they use.
#include "support/HttpTestServer.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

struct Result {
    int status = 0;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray contentRange;
};

// Makes one GET and blocks in a local event loop until the reply finishes or 5 s pass. A reply
// without an HTTP status gives status 0, since the missing attribute converts to 0.
Result fetch(const QUrl& url, const QList<QPair<QByteArray, QByteArray>>& headers = {})
{
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    // Keeps a redirect from being followed, so the caller sees the 302 itself.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    for (const auto& h : headers)
        request.setRawHeader(h.first, h.second);
    QNetworkReply* reply = manager.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    // The values are copied out here because the manager owns the reply and is destroyed on
    // return.
    Result r;
    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    r.body = reply->readAll();
    r.error = reply->error();
    r.contentRange = reply->rawHeader("Content-Range");
    reply->deleteLater();
    return r;
}

TEST(HttpTestServerTest, RoutesRecordAndRanges)
{
    HttpTestServer server;
    ASSERT_TRUE(server.listen());
    HttpTestServer::Response media = HttpTestServer::Response::text("0123456789", "video/mp2t");
    media.supportRange = true;
    server.route("/media.ts", media);

    const Result whole = fetch(server.url("/media.ts?x=1"), {{"X-Test", "yes"}});
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.body, QByteArray("0123456789"));

    // Both ends of a byte range are inclusive, so 2-4 is three bytes, and the 10 in Content-Range
    // is the full length.
    const Result part = fetch(server.url("/media.ts"), {{"Range", "bytes=2-4"}});
    EXPECT_EQ(part.status, 206);
    EXPECT_EQ(part.body, QByteArray("234"));
    EXPECT_EQ(part.contentRange, QByteArray("bytes 2-4/10"));

    EXPECT_EQ(fetch(server.url("/missing")).status, 404);

    // The lookup ignores the query string: it finds the request with ?x=1 and the plain one, but
    // not /missing. The recorded path keeps the query.
    const auto recorded = server.requestsTo("/media.ts");
    ASSERT_EQ(recorded.size(), 2);
    EXPECT_EQ(recorded[0].path, QByteArray("/media.ts?x=1"));
    // Sent as X-Test and read as x-test, so header lookup must ignore case.
    EXPECT_EQ(recorded[0].header("x-test"), QByteArray("yes"));
    EXPECT_EQ(recorded[0].method, QByteArray("GET"));
}

TEST(HttpTestServerTest, HandlersRedirectsDropsAndSecondHost)
{
    HttpTestServer other;
    // A second loopback address gives the redirect a target on a different host.
    ASSERT_TRUE(other.listen(QStringLiteral("127.0.0.2")));
    other.route("/final", HttpTestServer::Response::text("there"));

    HttpTestServer server;
    ASSERT_TRUE(server.listen());
    server.route("/hop", HttpTestServer::Response::redirect(other.url("/final").toEncoded()));
    server.route("/echo", HttpTestServer::Handler([](const HttpTestServer::Request& r) {
                     return HttpTestServer::Response::text(r.header("Cookie"));
                 }));
    HttpTestServer::Response dropping = HttpTestServer::Response::text(QByteArray(1000, 'a'));
    // The connection ends after 10 of 1000 bytes, which the client must report as an error, not as
    // a short body.
    dropping.dropAfterBytes = 10;
    server.route("/drop", dropping);

    const Result hop = fetch(server.url("/hop"));
    EXPECT_EQ(hop.status, 302);
    EXPECT_EQ(fetch(other.url("/final")).body, QByteArray("there"));
    EXPECT_EQ(fetch(server.url("/echo"), {{"Cookie", "a=1"}}).body, QByteArray("a=1"));
    EXPECT_NE(fetch(server.url("/drop")).error, QNetworkReply::NoError);
}

}  // namespace
