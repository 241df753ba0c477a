#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <functional>
#include <map>
#include <memory>

class QTcpServer;

// A small HTTP/1.1 server on 127.0.0.1 for tests. It runs on its own thread, so it answers
// while the test's main thread is blocked or busy.
//
// - Every request is recorded (method, path with query, headers, body) before it is answered.
// - Responses are scripted per path: a fixed `Response`, or a handler that builds one from the
//   request (called on the server's thread; it must not touch test objects without locking).
// - Unknown paths get 404.
// - A response can be delayed, can honour Range requests over its body (206 with
//   Content-Range), and can drop the connection after some bytes of the body.
// - Keep-alive is supported; each connection is served in order.
// - `listen(host)` may name another loopback address (127.0.0.2) to act as a second host.
class HttpTestServer {
public:
    struct Request {
        QByteArray method;
        QByteArray path;       // path and query, as sent
        QList<QPair<QByteArray, QByteArray>> headers;  // in order, names as sent
        QByteArray body;
        QByteArray header(const QByteArray& name) const;  // case-insensitive; empty when absent
        bool hasHeader(const QByteArray& name) const;
        QByteArray pathOnly() const;  // without the query
    };

    struct Response {
        int status = 200;
        QByteArray reason;  // empty: the standard phrase
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        int delayMs = 0;          // before the status line is sent
        bool supportRange = false;
        int dropAfterBytes = -1;  // close the connection after this many body bytes
        bool noResponse = false;  // accept the request and never answer (the socket stays open)
        // A body streamed after the head, without Content-Length (the end of the connection
        // ends it): `streamChunk` again and again, `streamIntervalMs` apart (0: as fast as the
        // client reads), until `streamLimitBytes` are sent (negative: until the client leaves).
        // `body` is not sent then.
        QByteArray streamChunk;
        int streamIntervalMs = 0;
        qint64 streamLimitBytes = -1;

        static Response text(const QByteArray& body, const QByteArray& contentType = "text/plain");
        static Response withStatus(int code);
        static Response redirect(const QByteArray& location, int code = 302);
        Response& header(const QByteArray& name, const QByteArray& value);
    };

    using Handler = std::function<Response(const Request&)>;

    HttpTestServer();
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    // Starts listening on host:port (0 = any free port). Returns false when it could not.
    bool listen(const QString& host = QStringLiteral("127.0.0.1"), quint16 port = 0);
    quint16 port() const { return m_port; }
    QString host() const { return m_host; }
    // "http://127.0.0.1:<port>" followed by `path`.
    QUrl url(const QString& path = QStringLiteral("/")) const;

    void route(const QByteArray& path, Response response);
    void route(const QByteArray& path, Handler handler);
    // Answers every request that no route or folder takes (instead of 404); paths that carry a
    // parameter ("/v1beta/models/<model>:generateContent") are served this way.
    void setFallback(Handler handler);
    void clearRoutes();

    QList<Request> requests() const;
    QList<Request> requestsTo(const QByteArray& path) const;  // path without query
    int requestCount(const QByteArray& path) const;
    void clearRequests();

    // Body bytes handed to the sockets by streamed responses so far.
    qint64 streamedBytes() const { return m_streamedBytes.load(); }

    // Serves files of a folder under a prefix ("/media/" + name); Range is honoured.
    void serveFolder(const QByteArray& prefix, const QString& folder);

    // Internal: called on the server thread.
    Response respond(const Request& request);
    void addStreamedBytes(qint64 bytes) { m_streamedBytes += bytes; }

private:
    class Worker;
    std::unique_ptr<QThread> m_thread;
    Worker* m_worker = nullptr;
    QString m_host;
    quint16 m_port = 0;

    std::atomic<qint64> m_streamedBytes{0};
    mutable QMutex m_mutex;
    std::map<QByteArray, Handler> m_routes;
    std::map<QByteArray, QString> m_folders;
    Handler m_fallback;
    QList<Request> m_requests;
};
