#include "platform/NetworkSession.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>

namespace {

// Stores nothing and offers nothing, so no response's cookie reaches a later request.
class NoCookieJar : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

}  // namespace

namespace NetworkSession {

QNetworkAccessManager* makeManager(QObject* parent)
{
    auto* m = new QNetworkAccessManager(parent);
    m->setCookieJar(new NoCookieJar(m));
    m->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    return m;
}

QNetworkAccessManager& shared()
{
    static QNetworkAccessManager* manager = makeManager(QCoreApplication::instance());
    return *manager;
}

}  // namespace NetworkSession
