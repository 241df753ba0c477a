/*
 * Serves playlist files and handler-backed paths over HTTP on the loopback interface, under URLs
 * that contain a random token. Publishing starts the listener when needed and records the path in
 * one of two maps; a request is then looked up there, handlers first. Each accepted socket stays
 * in a bounded list while its request head is collected, and is then either answered once and
 * closed or handed to a handler, which takes it out of the list. The timers and signal handlers
 * all end in one close routine that ignores sockets no longer listed, so they may fire in any
 * order.
 */
#include "platform/LocalPlaylistServer.h"

#include <QFile>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {

constexpr qsizetype kMaxRequestHeadBytes = 16 * 1024;
const char* const kBufferProperty = "mirvantaRequestHead";
const char* const kAnsweredProperty = "mirvantaAnswered";

QByteArray newToken()
{
    // Four 32-bit words from the system's generator make 16 bytes, hence 32 hex digits;
    // `handlerPrefix` relies on that length.
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex();
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 404: return "Not Found";
    default: return "Error";
    }
}

}  // namespace

LocalPlaylistServer::LocalPlaylistServer(QObject* parent)
    : QObject(parent)
{
}

LocalPlaylistServer::~LocalPlaylistServer() = default;

LocalPlaylistServer& LocalPlaylistServer::shared()
{
    // The first caller's thread becomes the object's thread, and its event loop has to run for
    // requests to be served.
    static LocalPlaylistServer* instance = new LocalPlaylistServer;  // lives as long as the process
    return *instance;
}

bool LocalPlaylistServer::ensureListening()
{
    if (m_server && m_server->isListening())
        return true;
    if (!m_server) {
        m_server = new QTcpServer(this);
        connect(m_server, &QTcpServer::newConnection, this, &LocalPlaylistServer::acceptConnections);
    }
    // Port 0 lets the system pick a free port, so it is known only after listening succeeds.
    return m_server->listen(QHostAddress::LocalHost, 0);
}

quint16 LocalPlaylistServer::port() const
{
    return m_server && m_server->isListening() ? m_server->serverPort() : 0;
}

QUrl LocalPlaylistServer::publish(const QString& filePath)
{
    if (filePath.isEmpty() || !ensureListening())
        return {};
    const QByteArray path = "/hls/" + newToken() + ".m3u8";
    // Only the name is stored: the file is opened anew for each request, so later changes to it
    // are served, and a file that is missing then gives a 404.
    m_files.insert(path, filePath);
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(m_server->serverPort());
    url.setPath(QString::fromLatin1(path));
    return url;
}

QUrl LocalPlaylistServer::publishHandler(Handler handler)
{
    if (!handler || !ensureListening())
        return {};
    // The closing slash is part of the key, so a handler receives every path below its prefix.
    const QByteArray prefix = "/relay/" + newToken() + '/';
    m_handlers.insert(prefix, std::move(handler));
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(m_server->serverPort());
    url.setPath(QString::fromLatin1(prefix));
    return url;
}

void LocalPlaylistServer::revoke(const QUrl& url)
{
    // Removal needs the exact URL that publishing returned; a nested URL below a handler's prefix
    // removes nothing. Exchanges already under way go on.
    if (url.port() == port()) {
        m_files.remove(url.path().toLatin1());
        m_handlers.remove(url.path().toLatin1());
    }
}

bool LocalPlaylistServer::isPublished(const QUrl& url) const
{
    if (port() == 0 || url.port() != port() || url.host() != QLatin1String("127.0.0.1"))
        return false;
    const QByteArray path = url.path().toLatin1();
    // A file must match by its whole path, a handler by its prefix alone. A path without a
    // well-formed prefix gives an empty key, which is never published.
    return m_files.contains(path) || m_handlers.contains(handlerPrefix(path));
}

QByteArray LocalPlaylistServer::handlerPrefix(const QByteArray& path)
{
    // "/relay/" + 32 hex digits + "/"
    constexpr qsizetype length = 7 + 32 + 1;
    if (!path.startsWith("/relay/") || path.size() < length || path.at(length - 1) != '/')
        return {};
    return path.left(length);
}

QByteArray LocalPlaylistServer::Request::header(const QByteArray& name) const
{
    // Field names compare without regard to case and the first match wins. A missing field and an
    // empty one both give an empty value.
    for (const auto& [field, value] : headers)
        if (field.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

int LocalPlaylistServer::connectionCount() const { return int(m_connections.size()); }

void LocalPlaylistServer::acceptConnections()
{
    // One signal may stand for several waiting connections, so the queue is drained. Room is made
    // before the append, which keeps the list within its limit.
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        makeRoom();
        m_connections.append(socket);
        // Nothing beyond a request head is ever needed from a client.
        socket->setReadBufferSize(kMaxRequestHeadBytes + 1);
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { close(socket); });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequest(socket); });
        // A client that never finishes its request must not hold the socket; one that never
        // takes its answer neither. (Exchanges handed to a handler are no longer ours.)
        QTimer::singleShot(kIdleTimeoutMs, socket, [this, socket] {
            if (!socket->property(kAnsweredProperty).toBool())
                close(socket);
        });
        QTimer::singleShot(kAnswerTimeoutMs, socket, [this, socket] { close(socket); });
    }
}

void LocalPlaylistServer::makeRoom()
{
    // Sockets are appended on arrival, so the first is the oldest. The oldest one still without an
    // answer goes first; only when all are answered does the oldest of those go. Each close
    // shortens the list, so the loop ends.
    while (m_connections.size() >= kMaxConnections) {
        QTcpSocket* victim = m_connections.first();
        for (QTcpSocket* socket : std::as_const(m_connections)) {
            if (!socket->property(kAnsweredProperty).toBool()) {
                victim = socket;
                break;
            }
        }
        close(victim);
    }
}

void LocalPlaylistServer::close(QTcpSocket* socket)
{
    // This test makes repeated calls harmless and spares sockets handed to a handler.
    if (!m_connections.removeOne(socket))
        return;
    // Signals are cut before the abort, which would otherwise call back into this method through
    // `disconnected`. Deletion is deferred because the call may come from one of the socket's own
    // signals.
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void LocalPlaylistServer::readRequest(QTcpSocket* socket)
{
    // Input after the first request is discarded; each connection gets one exchange.
    if (socket->property(kAnsweredProperty).toBool()) {
        socket->readAll();
        return;
    }
    QByteArray head = socket->property(kBufferProperty).toByteArray();
    // Reads at most one byte past the limit, enough to tell an oversized head from one that just
    // fits. With 16384 bytes and no blank line the head may still wait; the 16385th byte closes
    // the socket.
    head += socket->read(kMaxRequestHeadBytes + 1 - head.size());
    const qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0 ? head.size() > kMaxRequestHeadBytes : end + 4 > kMaxRequestHeadBytes) {
        close(socket);
        return;
    }
    if (end < 0) {
        socket->setProperty(kBufferProperty, head);
        return;
    }
    socket->setProperty(kBufferProperty, QVariant());
    // Set before any answer or handler runs, so that more input is not parsed as a second request
    // and the idle timer leaves the socket alone.
    socket->setProperty(kAnsweredProperty, true);

    const QByteArray requestLine = head.left(head.indexOf("\r\n"));
    const QList<QByteArray> parts = requestLine.split(' ');
    if (parts.size() != 3 || !parts[2].startsWith("HTTP/1.")) {
        answer(socket, 404, {}, true);
        return;
    }
    const QByteArray& method = parts[0];
    QByteArray target = parts[1];
    // The query is cut off, so a published path is found with or without one, and a handler sees
    // the path alone.
    if (const qsizetype query = target.indexOf('?'); query >= 0)
        target.truncate(query);
    const bool isGet = method == "GET";
    if (!isGet && method != "HEAD") {
        answer(socket, 404, {}, true);
        return;
    }
    if (const auto handler = m_handlers.constFind(handlerPrefix(target)); handler != m_handlers.constEnd()) {
        Request request;
        request.method = method;
        request.path = target;
        // Skips the request line and splits at the first colon, so values may contain colons;
        // trimming also removes the carriage return. "Range: bytes=0-" becomes "Range" and
        // "bytes=0-".
        for (const QByteArray& line : head.left(end).split('\n').mid(1)) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        // Handed over: neither counted nor timed by us any more (a media body may stream for
        // hours); the socket still goes once it disconnects.
        m_connections.removeOne(socket);
        // Once off the list the socket would be ignored by `close` and never deleted, so deletion
        // is tied to the socket itself instead.
        disconnect(socket, &QTcpSocket::disconnected, this, nullptr);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // A copy: the handler may revoke its own prefix while it runs.
        const Handler handle = handler.value();
        handle(request, socket);
        return;
    }
    const auto found = m_files.constFind(target);
    if (found == m_files.constEnd()) {
        answer(socket, 404, {}, isGet);
        return;
    }
    QFile file(found.value());
    if (!file.open(QIODevice::ReadOnly)) {
        answer(socket, 404, {}, isGet);
        return;
    }
    answer(socket, 200, file.readAll(), isGet);
}

void LocalPlaylistServer::answer(QTcpSocket* socket, int status, const QByteArray& body, bool withBody)
{
    QByteArray response = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    if (status == 200)
        response += "Content-Type: application/vnd.apple.mpegurl\r\n";
    // The length is that of the full body even when none is sent, which is how HTTP answers a HEAD
    // request.
    response += "Content-Length: " + QByteArray::number(body.size()) + "\r\n"
        "Cache-Control: no-store\r\n"
        "Connection: close\r\n\r\n";
    if (withBody)
        response += body;
    socket->write(response);
    // Closes only after the pending bytes are written; `disconnected` then leads to `close`, which
    // frees the socket.
    socket->disconnectFromHost();
}
