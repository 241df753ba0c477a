#include "ui/browser/MediaThumbnailLoader.h"

#include "platform/CappedBodyReader.h"
#include "platform/NetworkSession.h"
#include "platform/SignalWait.h"
#include "platform/WebAddress.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <chrono>

// One fetch that several callers may wait for: `done` is emitted once, when `result` is set.
class ThumbnailFetchSignal : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void done();
};

struct MediaThumbnailLoader::Fetch {
    std::unique_ptr<ThumbnailFetchSignal> signal = std::make_unique<ThumbnailFetchSignal>();
    bool finished = false;
    std::optional<QImage> result;
};

namespace {

QString keyOf(const QUrl& url) { return url.toString(QUrl::FullyEncoded); }

}  // namespace

MediaThumbnailLoader& MediaThumbnailLoader::shared()
{
    static MediaThumbnailLoader* loader = new MediaThumbnailLoader(nullptr, nullptr);
    return *loader;
}

MediaThumbnailLoader::MediaThumbnailLoader(QNetworkAccessManager* network, QObject* parent)
    : QObject(parent), m_network(network), m_cache(kCacheLimit)
{
}

MediaThumbnailLoader::~MediaThumbnailLoader() = default;

std::optional<QImage> MediaThumbnailLoader::cachedImage(const QUrl& url) const
{
    if (const QImage* image = m_cache.object(keyOf(url)))
        return *image;
    return std::nullopt;
}

QCoro::Task<std::optional<QImage>> MediaThumbnailLoader::image(QUrl url)
{
    const QString key = keyOf(url);
    if (auto cached = cachedImage(url))
        co_return cached;
    if (!WebAddress::isWeb(url) || m_failed.contains(key))
        co_return std::nullopt;

    if (const std::shared_ptr<Fetch> running = m_inFlight.value(key)) {
        // Wait for the fetch already under way and share its outcome.
        const std::shared_ptr<Fetch> fetch = running;
        if (!fetch->finished) {
            SignalWait wait(fetch->signal.get(), &ThumbnailFetchSignal::done, std::chrono::minutes(5));
            co_await std::move(wait);
        }
        co_return fetch->result;
    }

    auto fetch = std::make_shared<Fetch>();
    m_inFlight.insert(key, fetch);
    QPointer<MediaThumbnailLoader> self(this);
    QNetworkAccessManager& network = m_network ? *m_network : NetworkSession::shared();
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = network.get(request);
    CappedBodyReader body(reply, kMaxImageBytes);
    SignalWait wait(reply, &QNetworkReply::finished, std::chrono::minutes(2));
    if (!reply->isFinished())
        co_await std::move(wait);
    body.drain();

    std::optional<QImage> result;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (reply->isFinished() && status.isValid() && !body.overCap()) {
        const int code = status.toInt();
        if (code >= 200 && code <= 299) {
            const QImage decoded = QImage::fromData(body.body());
            if (!decoded.isNull())
                result = decoded;
        }
    }
    reply->abort();
    reply->deleteLater();
    fetch->result = result;
    fetch->finished = true;
    if (self) {
        m_inFlight.remove(key);
        if (result)
            m_cache.insert(key, new QImage(*result));
        else
            m_failed.insert(key);
    }
    emit fetch->signal->done();
    co_return result;
}

#include "MediaThumbnailLoader.moc"
