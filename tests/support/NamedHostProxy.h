#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QNetworkProxy>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QStringList>
#include <QThread>

#include <memory>
#include <optional>

// An HTTP proxy on 127.0.0.1 that gives tests host names: a request in absolute form ("GET
// http://site.test/a HTTP/1.1") for a mapped name is sent on, in origin form with its Host
// field as it was, to the local server the name is mapped to, so one HttpTestServer can act as
// several named hosts and no test needs a resolver or reaches beyond 127.0.0.1.
//
// - Runs on its own thread, like HttpTestServer.
// - `installAsApplicationProxy()` makes it Qt's application proxy (QNetworkProxy::
//   setApplicationProxy) until the proxy is destroyed, so every QNetworkAccessManager of the
//   process (and Qt WebEngine, which follows the application proxy) goes through it.
// - https: with `useTls` a CONNECT to a mapped name on port 443 is answered by the proxy itself,
//   which speaks TLS with the given certificate (see `makeCertificate`) and reads the requests
//   inside; trust the certificate in the client (`trustInDefaultConfiguration`).
// - A request for a loopback address (127.0.0.0/8 with a port) goes to that address unmapped.
// - Every request seen is recorded with its scheme and host before it is passed on; names that
//   are not mapped get 502 (and are recorded too). One request per connection.
class NamedHostProxy {
public:
    struct Request {
        QByteArray scheme;  // "http" or "https"
        QByteArray host;    // as the client named it, without the port
        QByteArray method;
        QByteArray path;    // path and query
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray header(const QByteArray& name) const;  // case-insensitive; empty when absent
        bool hasHeader(const QByteArray& name) const;
        QByteArray pathOnly() const;
    };

    struct Certificate {
        QSslCertificate certificate;
        QSslKey key;
        bool isNull() const { return certificate.isNull() || key.isNull(); }
    };

    NamedHostProxy();
    ~NamedHostProxy();
    NamedHostProxy(const NamedHostProxy&) = delete;
    NamedHostProxy& operator=(const NamedHostProxy&) = delete;

    bool listen();
    quint16 port() const { return m_port; }
    QNetworkProxy proxy() const;
    void installAsApplicationProxy();

    // Requests for `host` (any port) go to 127.0.0.1:`port`.
    void map(const QString& host, quint16 port);
    void useTls(const Certificate& certificate);

    QList<Request> requests() const;
    void clearRequests();

    // A self-signed certificate for `hosts` (made with the openssl tool); null when it failed.
    static Certificate makeCertificate(const QStringList& hosts);
    // Adds the certificate to the CA certificates of Qt's default TLS configuration.
    static void trustInDefaultConfiguration(const QSslCertificate& certificate);

    // Internal: called on the proxy's thread.
    std::optional<quint16> target(const QByteArray& host) const;
    void record(const Request& request);
    Certificate certificate() const;

private:
    class Worker;
    std::unique_ptr<QThread> m_thread;
    Worker* m_worker = nullptr;
    quint16 m_port = 0;
    bool m_installed = false;
    QNetworkProxy m_previousProxy;

    mutable QMutex m_mutex;
    QHash<QByteArray, quint16> m_targets;
    Certificate m_certificate;
    QList<Request> m_requests;
};
