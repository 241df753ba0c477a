// The playlist sniff on real HTTP from 127.0.0.1: what counts as a first line "#EXTM3U", which
// answers are read at all, the cache of the browser model, and cookies across a redirect.
#include "BrowserTestSupport.h"

#include "browser/PlaylistSniffer.h"
#include "platform/NetworkSession.h"
#include "support/AwaitBlocking.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace {

using Response = HttpTestServer::Response;

class PlaylistSnifferTest : public BrowserTest {};

// Blocks until the sniffer's asynchronous answer is there, so a test can use it as a plain bool.
// Left out, the context stays empty and the sniffer is given no page to speak for.
bool sniff(const QUrl& url, std::optional<WebPlaybackContext> context = std::nullopt)
{
    return awaitBlocking(PlaylistSniffer::sniff(NetworkSession::shared(), url, std::move(context)));
}

TEST_F(PlaylistSnifferTest, FirstLineAndAnswerDecide)
{
    struct Case {
        QByteArray path;
        Response response;
        bool playlist;
    };
    // The tag and its line break take 8 bytes, so 8 + (1048576 - 8) makes exactly 1 MiB, and one
    // more 'x' crosses the limit. Both bodies begin with a valid first line, which leaves the
    // length as the sole reason for their different results.
    const QByteArray exact = "#EXTM3U\n" + QByteArray(1024 * 1024 - 8, 'x');
    const QByteArray over = exact + 'x';
    // Guards the sum above: with a prefix of another length, the boundary rows would still run but
    // no longer sit on the boundary.
    ASSERT_EQ(exact.size(), 1048576);
    Response partial = Response::text("#EXTM3U\n#EXTINF:4,\na.ts\n");
    partial.status = 206;
    // The body is a valid playlist on purpose, so a false result can come from the status alone.
    Response forbidden = Response::text("#EXTM3U\n");
    forbidden.status = 403;
    // Spaces and a carriage return after the tag are trimmed away, but the rest must match
    // exactly, in upper case. In "/long-first-line-playlist" the line starts with 7 + 593 = 600
    // bytes before "tail"; the compared 512 bytes hold the tag and 505 spaces, so "tail" is never
    // seen. A reader that compared the whole line would answer false there.
    const QList<Case> cases{
        {"/lf", Response::text("#EXTM3U\n#EXT-X-VERSION:3\n"), true},
        {"/crlf", Response::text("#EXTM3U\r\n#EXT-X-VERSION:3\r\n"), true},
        {"/trailing-spaces", Response::text("#EXTM3U   \n"), true},
        {"/no-line-break", Response::text("#EXTM3U"), true},
        {"/more-text", Response::text("#EXTM3U extra\n"), false},
        {"/lower-case", Response::text("#extm3u\n"), false},
        {"/other-tag-first", Response::text("#EXT-X-VERSION:3\n#EXTM3U\n"), false},
        {"/empty-first-line", Response::text("\n#EXTM3U\n"), false},
        {"/empty", Response::text(""), false},
        {"/not-utf8", Response::text("#EXTM3U\xff\n"), false},
        {"/206", partial, true},
        {"/304", Response::withStatus(304), false},
        {"/403", forbidden, false},
        {"/exactly-1MiB", Response::text(exact), true},
        {"/over-1MiB", Response::text(over), false},
        // The first 512 bytes are compared, trimmed: here they are "#EXTM3U" and spaces.
        {"/long-first-line-playlist", Response::text("#EXTM3U" + QByteArray(593, ' ') + "tail\n"), true},
        {"/long-first-line", Response::text("#" + QByteArray(599, 'x') + "\n"), false},
    };
    for (const Case& c : cases)
        server.route(c.path, c.response);
    // EXPECT rather than ASSERT lets the remaining rows run after a failure, and the printed path
    // tells which row failed.
    for (const Case& c : cases)
        EXPECT_EQ(sniff(server.url(QString::fromLatin1(c.path))), c.playlist) << c.path.constData();
}

// An answer without a length (the body ends when the connection closes) is read.
TEST_F(PlaylistSnifferTest, AnswerWithoutLengthIsRead)
{
    // A bare socket server gives full control over the answer's bytes, which here must not include
    // a Content-Length.
    QTcpServer raw;
    ASSERT_TRUE(raw.listen(QHostAddress::LocalHost));
    // The server lives on the test's own thread, so these handlers run while sniff() below waits.
    QObject::connect(&raw, &QTcpServer::newConnection, &raw, [&raw] {
        QTcpSocket* socket = raw.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            if (!socket->readAll().contains("\r\n\r\n"))
                return;
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n#EXTM3U\n#EXTINF:4,\n");
            // Closes after the pending bytes are written. The close is what marks the end of the
            // body, since the headers announce no length.
            socket->disconnectFromHost();
        });
    });
    EXPECT_TRUE(sniff(QUrl(QStringLiteral("http://127.0.0.1:%1/live").arg(raw.serverPort()))));
}

TEST_F(PlaylistSnifferTest, RedirectToAnotherHostCarriesOnlyItsOwnCookies)
{
    // A second address is needed, not just a second port: cookies are kept apart by host, and
    // ports don't count.
    HttpTestServer other;
    ASSERT_TRUE(other.listen(QStringLiteral("127.0.0.2")));
    other.route("/target", Response::text("#EXTM3U\n"));
    server.route("/start", Response::redirect(other.url(QStringLiteral("/target")).toString().toUtf8()));

    HttpCookie first;
    first.name = "session";
    first.value = "one";
    first.domain = QStringLiteral("127.0.0.1");
    first.path = QStringLiteral("/");
    first.hostOnly = true;
    // Copies the path and the host-only flag, so the two cookies differ just in name, value and
    // domain.
    HttpCookie second = first;
    second.name = "theirs";
    second.value = "two";
    second.domain = QStringLiteral("127.0.0.2");
    WebPlaybackContext context;
    // Both cookies are handed over together; the host of each hop has to decide which one goes
    // out.
    context.cookies = {first, second};
    context.userAgent = QStringLiteral("TestAgent/1");
    context.pageURL = server.url(QStringLiteral("/page.html")).toString();

    EXPECT_TRUE(sniff(server.url(QStringLiteral("/start")), context));
    const auto start = server.requestsTo("/start");
    const auto target = other.requestsTo("/target");
    ASSERT_EQ(start.size(), 1);
    ASSERT_EQ(target.size(), 1);
    EXPECT_EQ(start.first().header("Cookie"), QByteArray("session=one"));
    EXPECT_EQ(target.first().header("Cookie"), QByteArray("theirs=two"));
    EXPECT_EQ(target.first().header("User-Agent"), QByteArray("TestAgent/1"));
    // The referer stays the page's address after the redirect; it doesn't become that of "/start".
    EXPECT_EQ(target.first().header("Referer"), context.pageURL->toUtf8());

    // Without a cookie of its own the other host gets none.
    context.cookies = {first};
    // Without emptying the logs, first() below would find the earlier request, which did carry a
    // cookie.
    server.clearRequests();
    other.clearRequests();
    EXPECT_TRUE(sniff(server.url(QStringLiteral("/start")), context));
    ASSERT_EQ(other.requestsTo("/target").size(), 1);
    EXPECT_FALSE(other.requestsTo("/target").first().hasHeader("Cookie"));
}

// Through the test's named-host proxy, which speaks TLS for the mapped name.
TEST_F(PlaylistSnifferTest, RedirectFromHttpsDownToHttpIsNotFollowed)
{
    NamedHostProxy& proxy = namedHosts();
    ASSERT_GT(proxy.port(), 0);
    // The https and the http address of this name both end at the same server, so its counters see
    // a request whichever scheme was used.
    proxy.map(QStringLiteral("sniff.test"), server.port());
    const NamedHostProxy::Certificate certificate = NamedHostProxy::makeCertificate({QStringLiteral("sniff.test")});
    ASSERT_FALSE(certificate.isNull());
    proxy.useTls(certificate);
    // Has to come before the first sniff: with an untrusted certificate the https requests would
    // fail before any redirect was reached.
    NamedHostProxy::trustInDefaultConfiguration(certificate.certificate);
    server.route("/target", Response::text("#EXTM3U\n"));
    server.route("/down", Response::redirect("http://sniff.test/target"));
    server.route("/across", Response::redirect("https://sniff.test/target"));

    // The control case: a redirect that stays on https is followed, which brings "/target" to one
    // request.
    EXPECT_TRUE(sniff(QUrl(QStringLiteral("https://sniff.test/across"))));
    EXPECT_EQ(server.requestCount("/target"), 1);
    EXPECT_FALSE(sniff(QUrl(QStringLiteral("https://sniff.test/down"))));
    // Shows that the first hop was answered, so the false above isn't a failed connection. The
    // count of "/target" staying at 1 then shows that the step down to http was not taken.
    EXPECT_EQ(server.requestCount("/down"), 1);
    EXPECT_EQ(server.requestCount("/target"), 1);
}

TEST_F(PlaylistSnifferTest, ModelCachesEveryOutcomeAndFetchesOnlyWebAddresses)
{
    server.route("/stream", Response::text("#EXTM3U\n"));
    server.route("/notes", Response::text("hello\n"));
    WebBrowserViewModel& vm = makeModel();
    const QUuid tab = vm.activeTab()->id();
    const QString plain = QStringLiteral("text/plain; charset=utf-8");
    // Two rounds make four calls but must cost two requests: the second round is answered from the
    // cache, for the negative result as well as the positive one.
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(awaitBlocking(vm.sniffPlaylistIfNeeded(server.url(QStringLiteral("/stream")), plain, tab)));
        EXPECT_FALSE(awaitBlocking(vm.sniffPlaylistIfNeeded(server.url(QStringLiteral("/notes")), plain, tab)));
    }
    EXPECT_EQ(server.requestCount("/stream"), 1);
    EXPECT_EQ(server.requestCount("/notes"), 1);
    EXPECT_EQ(vm.playlistSniffResults().value(server.url(QStringLiteral("/stream")).toString(QUrl::FullyEncoded)), true);
    // Checked with contains(), because value() would also give false for a key that was never
    // stored.
    EXPECT_TRUE(vm.playlistSniffResults().contains(server.url(QStringLiteral("/notes")).toString(QUrl::FullyEncoded)));

    // Not sniffed, not cached: a playlist extension, another type, a scheme that is not the web.
    EXPECT_FALSE(awaitBlocking(vm.sniffPlaylistIfNeeded(server.url(QStringLiteral("/stream.m3u8")), plain, tab)));
    EXPECT_FALSE(awaitBlocking(vm.sniffPlaylistIfNeeded(server.url(QStringLiteral("/stream2")), QStringLiteral("video/mp4"), tab)));
    EXPECT_FALSE(awaitBlocking(vm.sniffPlaylistIfNeeded(QUrl(QStringLiteral("file:///etc/hostname")), plain, tab)));
    // A refused address and one sniffed as no playlist both return false, so the size tells them
    // apart: it stays at the two entries from the loop.
    EXPECT_EQ(vm.playlistSniffResults().size(), 2);
}

}  // namespace
