#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>

class QTcpServer;
class QTcpSocket;

// Serves playlist files that we wrote ourselves to the media player over HTTP on 127.0.0.1.
//
// Why: a playlist opened as a local file needs file access for the HLS demuxer and reaches its
// keys and segments without the stream's request context. Served over HTTP and opened with the
// stream's network options (user agent, referrer, header fields, scoped cookies), every key and
// segment request made from it carries that context.
//
// Contract:
// - Threads: the object lives on the thread that made it and answers only from that thread's
//   event loop (in the application: the main thread). The media player fetches from its own
//   threads, so that event loop must keep running while the player opens a published URL: do
//   not block the owning thread waiting for the player to load.
// - Listening: on 127.0.0.1 only, on a port the system chooses, from the first `publish` on.
// - `publish(filePath)` returns a new URL "http://127.0.0.1:<port>/hls/<32 hex digits>.m3u8";
//   the 128-bit token comes from the system's random source, so no other program or page can
//   guess it. Every call gives a new token, also for the same file. Returns an empty URL when
//   the server cannot listen. The file is read at each request, not copied: a file removed
//   since is answered 404.
// - Requests: GET and HEAD on a published path (query ignored) get 200 with Content-Type
//   "application/vnd.apple.mpegurl", Content-Length and, for GET, the file's bytes. Everything
//   else (other paths, revoked tokens, other methods, malformed or oversized requests) gets 404
//   or a closed connection. One request per connection; a published URL is served again and
//   again (the player fetches it twice) until it is revoked.
// - Bounds: a request head is at most 16 KiB (checked on every read; more is not read and the
//   connection is closed). At most kMaxConnections are open at once: a new one closes the
//   oldest that has not sent its request yet (else the oldest of all), so idle connections can
//   never keep the player out. A connection without a whole request after kIdleTimeoutMs is
//   closed; one whose answer is not taken within kAnswerTimeoutMs too. An exchange handed to a
//   handler (below) leaves these bounds: it neither counts nor times out here.
// - `revoke(url)` forgets the token at once; unknown URLs are ignored. Revoke when the playlist
//   file is removed.
// - `publishHandler(handler)` returns a new prefix URL "http://127.0.0.1:<port>/relay/<32 hex
//   digits>/" under the same kind of token. A GET or HEAD request whose path starts with that
//   prefix is handed to `handler` once its head has been read and checked; from then on the
//   handler owns the exchange: it writes the whole response on the socket and closes it, and
//   the server's own time-out no longer applies (a media body may take hours to stream). The
//   socket is deleted after it disconnects; hold it in a QPointer. `revoke(prefix)` forgets
//   the prefix; exchanges already handed over are the handler's to end.
// - Ownership: the caller owns a server it makes; `shared()` is one process-wide instance made
//   on first use, on the thread that first calls it (call it from the main thread).
class LocalPlaylistServer : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxConnections = 16;
    static constexpr int kIdleTimeoutMs = 5000;
    static constexpr int kAnswerTimeoutMs = 60000;

    explicit LocalPlaylistServer(QObject* parent = nullptr);
    ~LocalPlaylistServer() override;

    static LocalPlaylistServer& shared();

    // A request as handed to a published handler.
    struct Request {
        QByteArray method;  // "GET" or "HEAD"
        QByteArray path;    // without the query
        QList<QPair<QByteArray, QByteArray>> headers;  // in order, names as sent
        QByteArray header(const QByteArray& name) const;  // case-insensitive; empty when absent
    };
    using Handler = std::function<void(const Request& request, QTcpSocket* socket)>;

    QUrl publish(const QString& filePath);
    QUrl publishHandler(Handler handler);
    void revoke(const QUrl& url);
    // Whether `url` is a published URL that has not been revoked.
    bool isPublished(const QUrl& url) const;

    // 0 until the first successful publish.
    quint16 port() const;
    // Connections open now.
    int connectionCount() const;

private:
    static QByteArray handlerPrefix(const QByteArray& path);
    bool ensureListening();
    void acceptConnections();
    void readRequest(QTcpSocket* socket);
    void answer(QTcpSocket* socket, int status, const QByteArray& body, bool withBody);
    void close(QTcpSocket* socket);
    void makeRoom();

    QTcpServer* m_server = nullptr;
    QList<QTcpSocket*> m_connections;  // oldest first
    QHash<QByteArray, QString> m_files;  // request path -> file
    QHash<QByteArray, Handler> m_handlers;  // path prefix "/relay/<token>/" -> handler
};
