#include "platform/NetworkSession.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>

#include <utility>

namespace {

// Stores nothing and offers nothing, so no response's cookie reaches a later request.
class NoCookieJar : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

QNetworkAccessManager* sharedManager = nullptr;

void deleteSharedManager()
{
    delete std::exchange(sharedManager, nullptr);
}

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
    if (!sharedManager) {
        sharedManager = makeManager(QCoreApplication::instance());
        // Deleted while the application is still whole: a manager deleted later, among the
        // application's children, leaves the objects of its HTTP thread behind for every exchange
        // still running or just aborted (its thread no longer deletes them once the application
        // counts as closing).
        qAddPostRoutine(deleteSharedManager);
    }
    return *sharedManager;
}

}  // namespace NetworkSession
