/*
 * Relays HTTP requests from a worker object on its own thread: it reads a client's head, records
 * the request, looks up the target port, then opens a plain TCP connection there and copies the
 * answer back. A CONNECT takes one more round, as the same socket turns into TLS and the next head
 * read from it is handled as https. Callers and the worker share the port map, the certificate and
 * the request list under one mutex. Listen before handing out the proxy's address, since the
 * system picks the port.
 */
#include "NamedHostProxy.h"

#include <QFile>
#include <QMetaObject>
#include <QPointer>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrl>

#include <optional>

namespace {

constexpr qsizetype kMaxHeadBytes = 64 * 1024;

// The first field of that name wins. `found` tells a field present with an empty value from an
// absent one, as both return an empty array.
QByteArray findHeader(const QList<QPair<QByteArray, QByteArray>>& headers, const QByteArray& name, bool* found = nullptr)
{
    for (const auto& [field, value] : headers) {
        if (field.compare(name, Qt::CaseInsensitive) == 0) {
            if (found)
                *found = true;
            return value;
        }
    }
    if (found)
        *found = false;
    return {};
}

// Accepts every connection as a QSslSocket, so a CONNECT tunnel can turn into TLS.
class TlsCapableServer : public QTcpServer {
protected:
    void incomingConnection(qintptr descriptor) override
    {
        // QTcpServer's own version would queue a plain QTcpSocket, and the cast in the worker's
        // accept loop relies on a QSslSocket.
        auto* socket = new QSslSocket(this);
        if (socket->setSocketDescriptor(descriptor))
            addPendingConnection(socket);
        else
            delete socket;
    }
};

}  // namespace

QByteArray NamedHostProxy::Request::header(const QByteArray& name) const { return findHeader(headers, name); }

bool NamedHostProxy::Request::hasHeader(const QByteArray& name) const
{
    bool found = false;
    findHeader(headers, name, &found);
    return found;
}

QByteArray NamedHostProxy::Request::pathOnly() const
{
    const qsizetype q = path.indexOf('?');
    return q < 0 ? path : path.left(q);
}

// Lives on the proxy's thread; owns the listening socket and the connections.
class NamedHostProxy::Worker : public QObject {
public:
    explicit Worker(NamedHostProxy& owner) : m_owner(owner) {}

    bool start(quint16* port)
    {
        // Made here and not in the constructor, which runs on the caller's thread: a socket
        // belongs to the thread that creates it.
        m_server = new TlsCapableServer;
        m_server->setParent(this);
        if (!m_server->listen(QHostAddress::LocalHost, 0))
            return false;
        *port = m_server->serverPort();
        connect(m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server->nextPendingConnection())
                adopt(static_cast<QSslSocket*>(socket));
        });
        return true;
    }

    void stop()
    {
        if (m_server)
            m_server->close();
        // Aborting a connected client also aborts the upstream socket tied to it; clients already
        // deleted have left null pointers.
        for (const auto& socket : std::as_const(m_sockets))
            if (socket)
                socket->abort();
    }

private:
    struct Connection {
        QByteArray buffer;
        QByteArray tunnelHost;  // set once a CONNECT turned into TLS
        bool forwarding = false;
    };

    void adopt(QSslSocket* client)
    {
        m_sockets.append(client);
        // Held by the readyRead handler below, so it is freed along with the client's connections.
        auto state = std::make_shared<Connection>();
        connect(client, &QSslSocket::disconnected, client, &QObject::deleteLater);
        connect(client, &QSslSocket::readyRead, this, [this, client, state] {
            if (state->forwarding) {
                client->readAll();
                return;
            }
            state->buffer += client->readAll();
            // Tested before the end of the head is looked for, so more than 65536 buffered bytes
            // drop the connection even when they hold a complete head.
            if (state->buffer.size() > kMaxHeadBytes) {
                client->abort();
                return;
            }
            const qsizetype end = state->buffer.indexOf("\r\n\r\n");
            if (end >= 0)
                handleHead(client, state, state->buffer.left(end));
        });
    }

    static void refuse(QSslSocket* client)
    {
        client->write("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        client->disconnectFromHost();
    }

    void handleHead(QSslSocket* client, const std::shared_ptr<Connection>& state, const QByteArray& head)
    {
        // Emptied so that, after a CONNECT, the first request inside the tunnel starts from
        // nothing.
        state->buffer.clear();
        const QList<QByteArray> lines = head.split('\n');
        // "CONNECT site.test:443 HTTP/1.1" gives the method "CONNECT" and the target
        // "site.test:443"; trimming takes off the carriage return left by the split.
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        Request request;
        request.method = first.value(0);
        const QByteArray target = first.value(1);
        for (int i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }

        if (request.method == "CONNECT") {
            const qsizetype colon = target.lastIndexOf(':');
            const QByteArray host = target.left(colon).toLower();
            const Certificate certificate = m_owner.certificate();
            // A refused CONNECT is recorded here because no request will follow inside it; for an
            // accepted one only the requests read from the tunnel are recorded.
            if (certificate.isNull() || !m_owner.target(host)) {
                request.scheme = "https";
                request.host = host;
                m_owner.record(request);
                refuse(client);
                return;
            }
            // Written before encryption starts, so the client reads it in clear and then begins
            // its handshake.
            client->write("HTTP/1.1 200 Connection established\r\n\r\n");
            state->tunnelHost = host;
            client->setLocalCertificate(certificate.certificate);
            client->setPrivateKey(certificate.key);
            client->startServerEncryption();
            return;
        }

        QByteArray path = target;
        // Inside a tunnel the target is already in origin form and the CONNECT gave the host.
        // Otherwise both come from the absolute URL; one with an empty path and the query x=1 is
        // passed on as "/?x=1".
        if (!state->tunnelHost.isEmpty()) {
            request.scheme = "https";
            request.host = state->tunnelHost;
        } else {
            const QUrl url = QUrl::fromEncoded(target);
            request.scheme = url.scheme().toLatin1();
            request.host = url.host().toLatin1().toLower();
            path = url.path(QUrl::FullyEncoded).toLatin1();
            if (path.isEmpty())
                path = "/";
            if (url.hasQuery())
                path += '?' + url.query(QUrl::FullyEncoded).toLatin1();
        }
        request.path = path;
        m_owner.record(request);
        std::optional<quint16> port = m_owner.target(request.host);
        QHostAddress address = QHostAddress::LocalHost;
        if (!port && state->tunnelHost.isEmpty()) {
            // A loopback address goes where it says (a client may send those through a proxy too).
            const QUrl url = QUrl::fromEncoded(target);
            // setAddress takes only literal addresses, so an unmapped "localhost" is refused, as
            // is an address without an explicit port, for which port() is -1.
            if (address.setAddress(url.host()) && address.isLoopback() && url.port() > 0)
                port = quint16(url.port());
        }
        if (!port) {
            refuse(client);
            return;
        }
        forward(client, state, request, address, *port);
    }

    void forward(QSslSocket* client, const std::shared_ptr<Connection>& state, const Request& request,
                 const QHostAddress& address, quint16 port)
    {
        // From here on the readyRead handler drops whatever else the client sends.
        state->forwarding = true;
        QByteArray head = request.method + ' ' + request.path + " HTTP/1.1\r\n";
        for (const auto& [name, value] : request.headers) {
            // These fields concern the hop between client and proxy. The Connection field added
            // below replaces the client's and asks the server to close after its answer, which is
            // what ends the relay.
            if (name.compare("Proxy-Connection", Qt::CaseInsensitive) == 0
                || name.compare("Connection", Qt::CaseInsensitive) == 0
                || name.compare("Proxy-Authorization", Qt::CaseInsensitive) == 0)
                continue;
            head += name + ": " + value + "\r\n";
        }
        head += "Connection: close\r\n\r\n";

        auto* upstream = new QTcpSocket(this);
        // The client may be deleted before the upstream socket, so the handlers check this pointer
        // first.
        QPointer<QSslSocket> guardedClient(client);
        connect(upstream, &QTcpSocket::connected, upstream, [upstream, head] { upstream->write(head); });
        connect(upstream, &QTcpSocket::readyRead, upstream, [upstream, guardedClient] {
            if (guardedClient)
                guardedClient->write(upstream->readAll());
        });
        // Passes on what is still unread before closing the client, or the tail of an answer could
        // be lost.
        const auto close = [upstream, guardedClient] {
            if (guardedClient) {
                guardedClient->write(upstream->readAll());
                guardedClient->disconnectFromHost();
            }
            upstream->deleteLater();
        };
        connect(upstream, &QTcpSocket::disconnected, upstream, close);
        // A connection that never came up, such as a refused one, emits no disconnected signal, so
        // the client is closed from here.
        connect(upstream, &QTcpSocket::errorOccurred, upstream, [upstream, close](QAbstractSocket::SocketError) {
            if (upstream->state() == QAbstractSocket::UnconnectedState)
                close();
        });
        connect(client, &QSslSocket::disconnected, upstream, [upstream] { upstream->abort(); });
        upstream->connectToHost(address, port);
    }

    NamedHostProxy& m_owner;
    QTcpServer* m_server = nullptr;
    QList<QPointer<QSslSocket>> m_sockets;
};

NamedHostProxy::NamedHostProxy()
    : m_thread(std::make_unique<QThread>())
{
    m_thread->setObjectName(QStringLiteral("NamedHostProxy"));
    m_thread->start();
    m_worker = new Worker(*this);
    m_worker->moveToThread(m_thread.get());
}

NamedHostProxy::~NamedHostProxy()
{
    // Put back before the worker stops, so that new requests no longer head for a port about to
    // close.
    if (m_installed)
        QNetworkProxy::setApplicationProxy(m_previousProxy);
    // The sockets must be closed and deleted on their own thread. Blocking keeps this object's
    // members valid until that is done; only then may the event loop end.
    QMetaObject::invokeMethod(m_worker, [this] { m_worker->stop(); delete m_worker; }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
}

bool NamedHostProxy::listen()
{
    bool ok = false;
    // Blocks until the worker has run, so `ok` and `m_port` are written before the caller reads
    // them. Called on the proxy's own thread, this would deadlock.
    QMetaObject::invokeMethod(m_worker, [this, &ok] { ok = m_worker->start(&m_port); }, Qt::BlockingQueuedConnection);
    return ok;
}

QNetworkProxy NamedHostProxy::proxy() const
{
    return QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), m_port);
}

void NamedHostProxy::installAsApplicationProxy()
{
    // Only the first call saves the old proxy; a second would save this one, and the destructor
    // would then restore it.
    if (!m_installed)
        m_previousProxy = QNetworkProxy::applicationProxy();
    m_installed = true;
    QNetworkProxy::setApplicationProxy(proxy());
}

void NamedHostProxy::map(const QString& host, quint16 port)
{
    QMutexLocker lock(&m_mutex);
    // Lookups lower their argument too, so "Site.Test" and "site.test" are one entry; mapping a
    // name again replaces its port.
    m_targets.insert(host.toLower().toLatin1(), port);
}

void NamedHostProxy::useTls(const Certificate& certificate)
{
    QMutexLocker lock(&m_mutex);
    m_certificate = certificate;
}

QList<NamedHostProxy::Request> NamedHostProxy::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

void NamedHostProxy::clearRequests()
{
    QMutexLocker lock(&m_mutex);
    m_requests.clear();
}

std::optional<quint16> NamedHostProxy::target(const QByteArray& host) const
{
    QMutexLocker lock(&m_mutex);
    const auto found = m_targets.constFind(host.toLower());
    if (found == m_targets.constEnd())
        return std::nullopt;
    return found.value();
}

void NamedHostProxy::record(const Request& request)
{
    QMutexLocker lock(&m_mutex);
    m_requests.append(request);
}

NamedHostProxy::Certificate NamedHostProxy::certificate() const
{
    QMutexLocker lock(&m_mutex);
    return m_certificate;
}

NamedHostProxy::Certificate NamedHostProxy::makeCertificate(const QStringList& hosts)
{
    QTemporaryDir dir;
    if (!dir.isValid() || hosts.isEmpty())
        return Certificate();
    // For a.test and b.test the joined list is "DNS:a.test,DNS:b.test"; the subject holds only the
    // first, so the second is matched through this list.
    QStringList names;
    for (const QString& host : hosts)
        names << QStringLiteral("DNS:") + host;
    const QString keyPath = dir.filePath(QStringLiteral("key.pem"));
    const QString certificatePath = dir.filePath(QStringLiteral("certificate.pem"));
    QProcess openssl;
    // With -nodes the key is written without a passphrase, so it can be read back below.
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                   QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=") + hosts.first(), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=") + names.join(QLatin1Char(',')), QStringLiteral("-keyout"), keyPath,
                   QStringLiteral("-out"), certificatePath});
    if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0)
        return Certificate();
    QFile keyFile(keyPath);
    QFile certificateFile(certificatePath);
    if (!keyFile.open(QIODevice::ReadOnly) || !certificateFile.open(QIODevice::ReadOnly))
        return Certificate();
    Certificate out;
    // Both files are read into memory now, as the temporary folder is removed on return. PEM that
    // cannot be parsed leaves a null part, which isNull() reports.
    out.key = QSslKey(keyFile.readAll(), QSsl::Rsa, QSsl::Pem);
    const QList<QSslCertificate> certificates = QSslCertificate::fromData(certificateFile.readAll(), QSsl::Pem);
    if (!certificates.isEmpty())
        out.certificate = certificates.first();
    return out;
}

void NamedHostProxy::trustInDefaultConfiguration(const QSslCertificate& certificate)
{
    // This is a copy, so the addition counts only once it is set back; connections made earlier
    // keep what they had.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificate(certificate);
    QSslConfiguration::setDefaultConfiguration(configuration);
}
