/*
 * Drives the local HTTP server over real loopback sockets, from publishing a file or a handler to
 * the bytes a client gets back. Two helpers send requests: fetch() goes through
 * QNetworkAccessManager, exchange() writes raw bytes to a socket. Server and clients share the
 * test's thread, so the server answers only while an event loop runs, in a helper or in a QTest
 * wait. The fixture gives a test its own folder, playlist and server, and the tests cover tokens,
 * refusals, revoking, limits on connections and request size, and sockets handed to a handler.
 */
#include "platform/LocalPlaylistServer.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <vector>

namespace {

// Holds copies of what the tests compare, so the QNetworkReply can be deleted before fetch()
// returns. Without an HTTP answer the status attribute is an invalid variant, whose toInt() gives
// 0.
struct Reply {
    int status = 0;
    QByteArray contentType;
    QByteArray contentLength;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
};

// The server answers from this thread's event loop, so the test spins it while it waits.
Reply fetch(const QUrl& url, const QByteArray& method = "GET")
{
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    // A custom request takes the verb as bytes, so one helper covers GET, HEAD, POST and DELETE.
    QNetworkReply* reply = manager.sendCustomRequest(request, method);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Bounds the wait at 10 seconds. If the reply has not finished by then it is read as it
    // stands, and the caller's expectations fail instead of the test hanging.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    Reply result;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.contentType = reply->rawHeader("Content-Type");
    result.contentLength = reply->rawHeader("Content-Length");
    result.body = reply->readAll();
    result.error = reply->error();
    delete reply;
    return result;
}

// A raw exchange, for requests a well-behaved client would not send.
QByteArray exchange(quint16 port, const QByteArray& request)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    // This blocks the thread the server runs on, yet it succeeds: the system completes a TCP
    // handshake for a listening port before the server has accepted the connection.
    if (!socket.waitForConnected(5000))
        return "not connected";
    socket.write(request);
    QByteArray answer;
    QEventLoop loop;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { answer += socket.readAll(); });
    // The exchange ends when the server closes the connection, or after 5 seconds if it does not,
    // so answers without a length can be read too.
    QObject::connect(&socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    return answer + socket.readAll();
}

class LocalPlaylistServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without
        // its folder.
        ASSERT_TRUE(m_dir.isValid());
        m_file = writeFile(QStringLiteral("a.m3u8"), m_content);
    }
    // Replaces a file of the same name, since WriteOnly truncates it. The QFile closes on return,
    // which flushes the bytes before a request can read them.
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    QTemporaryDir m_dir;
    QByteArray m_content = "#EXTM3U\n#EXTINF:1,\nhttp://127.0.0.1:9/s0.ts\n#EXT-X-ENDLIST\n";
    QString m_file;
    // Declared after the folder, so it is destroyed first, while the files it publishes still
    // exist.
    LocalPlaylistServer m_server;
};

TEST_F(LocalPlaylistServerTest, ServesAPublishedFileAgainAndAgainUnderARandomToken)
{
    const QUrl url = m_server.publish(m_file);
    // The token is 32 lower-case hex digits, 128 bits. The capture group takes the port, to be
    // compared with the one the server reports.
    const QRegularExpression shape(QStringLiteral("^http://127\\.0\\.0\\.1:(\\d+)/hls/[0-9a-f]{32}\\.m3u8$"));
    const auto match = shape.match(url.toString());
    ASSERT_TRUE(match.hasMatch()) << url.toString().toStdString();
    EXPECT_EQ(match.captured(1).toUInt(), m_server.port());
    EXPECT_TRUE(m_server.isPublished(url));

    // Two rounds show that a token is not used up by its first request.
    for (int i = 0; i < 2; ++i) {
        const Reply get = fetch(url);
        EXPECT_EQ(get.status, 200);
        EXPECT_EQ(get.contentType, "application/vnd.apple.mpegurl");
        EXPECT_EQ(get.body, m_content);
    }
    // A query string does not take part in finding the token: the same file comes back.
    QUrl withQuery = url;
    withQuery.setQuery(QStringLiteral("x=1"));
    EXPECT_EQ(fetch(withQuery).body, m_content);

    const Reply head = fetch(url, "HEAD");
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.contentType, "application/vnd.apple.mpegurl");
    // HEAD announces the length a GET would deliver, while its body stays empty.
    EXPECT_EQ(head.contentLength, QByteArray::number(m_content.size()));
    EXPECT_TRUE(head.body.isEmpty());

    // The file is read at each request: its current bytes are what is served.
    const QByteArray changed = m_content + "#\n";
    writeFile(QStringLiteral("a.m3u8"), changed);
    EXPECT_EQ(fetch(url).body, changed);

    const QUrl again = m_server.publish(m_file);
    EXPECT_NE(again, url) << "every publish gives a new token";
    EXPECT_EQ(fetch(again).body, changed);
}

TEST_F(LocalPlaylistServerTest, AnswersNotFoundToEverythingElse)
{
    const QUrl url = m_server.publish(m_file);
    ASSERT_FALSE(url.isEmpty());
    // "/hls/" is 5 characters long, so the 32 after it are the token, without ".m3u8".
    const QString token = url.path().mid(5, 32);
    // Changes the path alone and keeps host and port, so the request still reaches this server.
    const auto at = [&](const QString& path) {
        QUrl other = url;
        other.setPath(path);
        return other;
    };
    // The cases vary the token, folder, extension or method of a request that would be served. The
    // status must be 404 throughout, with an empty body, so the answer does not tell which part
    // was wrong.
    const struct {
        const char* name;
        QUrl url;
        QByteArray method;
    } cases[] = {
        {"unknown token", at(QStringLiteral("/hls/%1.m3u8").arg(QString(32, QLatin1Char('0')))), "GET"},
        {"folder of the tokens", at(QStringLiteral("/hls/")), "GET"},
        {"token with another extension", at(QStringLiteral("/hls/%1.ts").arg(token)), "GET"},
        {"token in another folder", at(QStringLiteral("/x/%1.m3u8").arg(token)), "GET"},
        {"the file's own path", at(m_file), "GET"},
        {"another method", url, "POST"},
        {"another method", url, "DELETE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Reply reply = fetch(c.url, c.method);
        EXPECT_EQ(reply.status, 404);
        EXPECT_TRUE(reply.body.isEmpty());
    }

    // This line has no method, path or version to parse, and it still gets a 404 rather than
    // silence.
    const QByteArray malformed = exchange(m_server.port(), "GARBAGE\r\n\r\n");
    EXPECT_TRUE(malformed.startsWith("HTTP/1.1 404")) << malformed.toStdString();
    EXPECT_FALSE(malformed.contains(m_content));
    // Still serving after all that.
    EXPECT_EQ(fetch(url).status, 200);
}

TEST_F(LocalPlaylistServerTest, RevokingOrRemovingEndsServingOneTokenOnly)
{
    const QString second = writeFile(QStringLiteral("b.m3u8"), "#EXTM3U\n");
    const QUrl first = m_server.publish(m_file);
    const QUrl other = m_server.publish(second);

    m_server.revoke(first);
    EXPECT_FALSE(m_server.isPublished(first));
    EXPECT_EQ(fetch(first).status, 404);
    EXPECT_EQ(fetch(first, "HEAD").status, 404);
    EXPECT_EQ(fetch(other).body, "#EXTM3U\n");
    m_server.revoke(first);  // twice is harmless
    // A URL this server did not hand out is ignored, and the other token stays published.
    m_server.revoke(QUrl(QStringLiteral("http://127.0.0.1:1/hls/x.m3u8")));
    EXPECT_TRUE(m_server.isPublished(other));

    // The token is not revoked here. Since the file is read at request time, its removal alone
    // turns the answer into a 404.
    ASSERT_TRUE(QFile::remove(second));
    EXPECT_EQ(fetch(other).status, 404);
}

TEST_F(LocalPlaylistServerTest, IdleConnectionsAreCappedAndClosedAndThePlaylistStillServed)
{
    const QUrl url = m_server.publish(m_file);
    ASSERT_FALSE(url.isEmpty());
    // The server accepts from this thread's event loop, so the clients connect without blocking.
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    // Counts connections that were made, not those still open. It can therefore reach 100 even
    // when the server has already closed some of them.
    int connected = 0;
    for (int i = 0; i < 100; ++i) {
        idle.push_back(std::make_unique<QTcpSocket>());
        QTcpSocket* socket = idle.back().get();
        // The socket and the index are captured by value because the loop moves on before the
        // signal arrives; the counter and the URL outlive the sockets' use of them.
        QObject::connect(socket, &QTcpSocket::connected, [&connected, socket, i, &url] {
            ++connected;
            // Half of them begin a request and never finish it.
            if (i % 2 == 0)
                socket->write("GET " + url.path().toLatin1() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n");
        });
        socket->connectToHost(QStringLiteral("127.0.0.1"), m_server.port());
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return connected == 100; }, 10000));
    const auto stillConnected = [&] {
        int count = 0;
        for (const auto& socket : idle)
            count += socket->state() == QAbstractSocket::ConnectedState ? 1 : 0;
        return count;
    };
    // The surplus has to be seen closed from the client side as well, not just dropped from the
    // server's own count.
    ASSERT_TRUE(QTest::qWaitFor([&] { return stillConnected() <= LocalPlaylistServer::kMaxConnections; }, 5000));
    EXPECT_LE(m_server.connectionCount(), LocalPlaylistServer::kMaxConnections);

    // Idle clients may fill the server up to its limit at this point, and a real request must
    // still get its answer.
    const Reply served = fetch(url);
    EXPECT_EQ(served.status, 200);
    EXPECT_EQ(served.body, m_content);

    // The rest are closed when they stay idle.
    EXPECT_TRUE(QTest::qWaitFor([&] { return stillConnected() == 0; }, LocalPlaylistServer::kIdleTimeoutMs + 5000));
    EXPECT_EQ(m_server.connectionCount(), 0);
    EXPECT_EQ(fetch(url).status, 200);
}

TEST_F(LocalPlaylistServerTest, RequestHeadsAreBoundedOnEveryRead)
{
    const QUrl url = m_server.publish(m_file);
    const QByteArray line = "GET " + url.path().toLatin1() + " HTTP/1.1\r\n";
    // One filler line is 10 + 1000 + 2 = 1012 bytes and the request line is 57. With the closing
    // blank line, 15 fillers make 15239 bytes and 20 make 20299, so the bound lies between the
    // two.
    const QByteArray filler = "X-Filler: " + QByteArray(1000, 'a') + "\r\n";
    const struct {
        const char* name;
        QByteArray request;
        bool served;
    } cases[] = {
        {"a head just below the bound", line + filler.repeated(15) + "\r\n", true},
        {"a head above the bound in one piece, ended", line + filler.repeated(20) + "\r\n", false},
        {"a head above the bound, never ended", line + filler.repeated(2000), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray answer = exchange(m_server.port(), c.request);
        // Served means both the 200 status line and the whole playlist at the end, so a cut-off
        // answer does not count.
        EXPECT_EQ(answer.startsWith("HTTP/1.1 200") && answer.endsWith(m_content), c.served) << answer.left(40).toStdString();
        if (!c.served) {
            // An oversized head gets no status at all: the server closes the connection without
            // writing a byte.
            EXPECT_TRUE(answer.isEmpty());
        }
    }
    EXPECT_EQ(fetch(url).status, 200);
}

TEST_F(LocalPlaylistServerTest, HandsRequestsUnderAPublishedPrefixToItsHandler)
{
    QList<LocalPlaylistServer::Request> seen;
    // The handler takes over the answer: it writes the status line, headers and body itself and
    // then closes the socket. It also records the request, so the size of the list tells how often
    // it was called.
    const QUrl prefix = m_server.publishHandler([&seen](const LocalPlaylistServer::Request& request, QTcpSocket* socket) {
        seen.append(request);
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 7\r\nConnection: close\r\n\r\nhandled");
        socket->disconnectFromHost();
    });
    // Unlike a playlist's URL, this one ends in a slash, as it is a prefix to which paths are
    // added.
    const QRegularExpression shape(QStringLiteral("^http://127\\.0\\.0\\.1:(\\d+)/relay/[0-9a-f]{32}/$"));
    ASSERT_TRUE(shape.match(prefix.toString()).hasMatch()) << prefix.toString().toStdString();
    const auto at = [&](const QString& path) {
        QUrl url = prefix;
        url.setPath(path);
        return url;
    };
    // "/relay/" is 7 characters long, so the token starts at index 7.
    const QString token = prefix.path().mid(7, 32);

    const Reply get = fetch(at(prefix.path() + QStringLiteral("3/seg.ts")));
    EXPECT_EQ(get.body, "handled");
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].method, "GET");
    // The handler receives the full path, with folder and token, not just the part after the
    // prefix.
    EXPECT_EQ(seen[0].path, prefix.path().toLatin1() + "3/seg.ts");
    EXPECT_FALSE(seen[0].header("host").isEmpty());
    EXPECT_TRUE(m_server.isPublished(at(prefix.path() + QStringLiteral("3/seg.ts"))));

    const struct {
        const char* name;
        QUrl url;
        QByteArray method;
    } refused[] = {
        {"another token", at(QStringLiteral("/relay/%1/3/seg.ts").arg(QString(32, QLatin1Char('0')))), "GET"},
        {"the token without its slash", at(QStringLiteral("/relay/") + token), "GET"},
        {"the token under the playlists", at(QStringLiteral("/hls/%1/3/seg.ts").arg(token)), "GET"},
        {"another method", at(prefix.path() + QStringLiteral("3/seg.ts")), "POST"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fetch(c.url, c.method).status, 404);
    }
    // Still 1, so the refused requests were answered without reaching the handler.
    EXPECT_EQ(seen.size(), 1);

    m_server.revoke(prefix);
    EXPECT_FALSE(m_server.isPublished(at(prefix.path() + QStringLiteral("3/seg.ts"))));
    EXPECT_EQ(fetch(at(prefix.path() + QStringLiteral("3/seg.ts"))).status, 404);
    EXPECT_EQ(seen.size(), 1);
}

TEST_F(LocalPlaylistServerTest, AnExchangeHandedToAHandlerIsNeitherCountedNorTimed)
{
    // Becomes null when the server's socket is deleted, which the end of the test waits for.
    QPointer<QTcpSocket> held;
    const QUrl prefix = m_server.publishHandler([&held](const LocalPlaylistServer::Request&, QTcpSocket* socket) {
        held = socket;
        // Without a Content-Length the body lasts until the connection closes, so the answer stays
        // open after the handler returns.
        socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nfirst ");
    });
    QTcpSocket client;
    QByteArray received;
    QObject::connect(&client, &QTcpSocket::readyRead, [&] { received += client.readAll(); });
    client.connectToHost(QStringLiteral("127.0.0.1"), m_server.port());
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.state() == QAbstractSocket::ConnectedState; }, 5000));
    client.write("GET " + prefix.path().toLatin1() + "seg.ts HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.endsWith("first "); }, 5000));

    // A crowd of idle connections makes room by closing each other, never the handed-over one.
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    // Twice the limit, so the server has to drop connections. They are established while the wait
    // below runs the event loop.
    for (int i = 0; i < 2 * LocalPlaylistServer::kMaxConnections; ++i) {
        idle.push_back(std::make_unique<QTcpSocket>());
        idle.back()->connectToHost(QStringLiteral("127.0.0.1"), m_server.port());
    }
    // ... and the idle time-out passes for it too.
    QTest::qWait(LocalPlaylistServer::kIdleTimeoutMs + 1000);
    ASSERT_TRUE(held);
    EXPECT_EQ(client.state(), QAbstractSocket::ConnectedState);
    // Written from outside the handler, long after it returned: the socket must still be usable
    // for the rest of the answer.
    held->write("second");
    held->disconnectFromHost();
    EXPECT_TRUE(QTest::qWaitFor([&] { return client.state() == QAbstractSocket::UnconnectedState; }, 5000));
    EXPECT_TRUE(received.endsWith("first second"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !held; }, 5000)) << "deleted once it disconnected";
}

TEST_F(LocalPlaylistServerTest, ListensOnTheFirstLoopbackAddressOnly)
{
    EXPECT_EQ(m_server.port(), 0) << "nothing listens before the first publish";
    const QUrl url = m_server.publish(m_file);
    ASSERT_NE(m_server.port(), 0);
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.2"), m_server.port());
    EXPECT_FALSE(socket.waitForConnected(3000));
    EXPECT_EQ(socket.error(), QAbstractSocket::ConnectionRefusedError);
}

}  // namespace
