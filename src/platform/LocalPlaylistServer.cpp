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
    m_files.insert(path, filePath);
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(m_server->serverPort());
    url.setPath(QString::fromLatin1(path));
    return url;
}

void LocalPlaylistServer::revoke(const QUrl& url)
{
    if (url.port() == port())
        m_files.remove(url.path().toLatin1());
}

bool LocalPlaylistServer::isPublished(const QUrl& url) const
{
    return port() != 0 && url.port() == port() && url.host() == QLatin1String("127.0.0.1")
        && m_files.contains(url.path().toLatin1());
}

int LocalPlaylistServer::connectionCount() const { return int(m_connections.size()); }

void LocalPlaylistServer::acceptConnections()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        makeRoom();
        m_connections.append(socket);
        // Nothing beyond a request head is ever needed from a client.
        socket->setReadBufferSize(kMaxRequestHeadBytes + 1);
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { close(socket); });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequest(socket); });
        // A client that never finishes its request must not hold the socket; one that never
        // takes its answer neither.
        QTimer::singleShot(kIdleTimeoutMs, socket, [this, socket] {
            if (!socket->property(kAnsweredProperty).toBool())
                close(socket);
        });
        QTimer::singleShot(kAnswerTimeoutMs, socket, [this, socket] { close(socket); });
    }
}

void LocalPlaylistServer::makeRoom()
{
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
    if (!m_connections.removeOne(socket))
        return;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void LocalPlaylistServer::readRequest(QTcpSocket* socket)
{
    if (socket->property(kAnsweredProperty).toBool()) {
        socket->readAll();
        return;
    }
    QByteArray head = socket->property(kBufferProperty).toByteArray();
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
    socket->setProperty(kAnsweredProperty, true);

    const QByteArray requestLine = head.left(head.indexOf("\r\n"));
    const QList<QByteArray> parts = requestLine.split(' ');
    if (parts.size() != 3 || !parts[2].startsWith("HTTP/1.")) {
        answer(socket, 404, {}, true);
        return;
    }
    const QByteArray& method = parts[0];
    QByteArray target = parts[1];
    if (const qsizetype query = target.indexOf('?'); query >= 0)
        target.truncate(query);
    const bool isGet = method == "GET";
    if (!isGet && method != "HEAD") {
        answer(socket, 404, {}, true);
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
    response += "Content-Length: " + QByteArray::number(body.size()) + "\r\n"
        "Cache-Control: no-store\r\n"
        "Connection: close\r\n\r\n";
    if (withBody)
        response += body;
    socket->write(response);
    socket->disconnectFromHost();
}
