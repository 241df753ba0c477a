/*
 * Turns a poster URL into a small decoded image, going to the network only when neither the cache
 * nor the set of failed URLs settles the answer. The first caller of image() for a key registers a
 * Fetch, downloads, decodes and files the outcome; later callers for that key wait on the same
 * Fetch. When the request ends, the key moves from m_inFlight to m_cache or m_failed, so an
 * evicted image can be fetched again but a failed one cannot. The loader may be destroyed while a
 * fetch is suspended, so code after a co_await must not touch members unchecked.
 */
#include "ui/browser/MediaThumbnailLoader.h"

#include "platform/CappedBodyReader.h"
#include "platform/NetworkSession.h"
#include "platform/SignalWait.h"
#include "platform/WebAddress.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <algorithm>
#include <chrono>

// One fetch that several callers may wait for: `done` is emitted once, when `result` is set.
class ThumbnailFetchSignal : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void done();
};

// Shared by the coroutine that downloads and those that wait, so the signal and the result can
// outlive both the m_inFlight entry and the loader. A failure also leaves `result` empty, so only
// `finished` tells that the fetch is over.
struct MediaThumbnailLoader::Fetch {
    std::unique_ptr<ThumbnailFetchSignal> signal = std::make_unique<ThumbnailFetchSignal>();
    bool finished = false;
    std::optional<QImage> result;
};

namespace {

QString keyOf(const QUrl& url) { return url.toString(QUrl::FullyEncoded); }

// Every image counts at least a whole thumbnail, so the byte limit also keeps the count.
qint64 costOf(const QImage& image)
{
    // The floor is 128 × 72 × 4 = 36864 bytes: a 64 × 36 image at 4 bytes a pixel (9216) is
    // charged four times its size, and 200 entries fill the cache.
    return std::max<qint64>(image.sizeInBytes(), MediaThumbnailLoader::kMaxThumbnailBytes);
}

}  // namespace

MediaThumbnailLoader& MediaThumbnailLoader::shared()
{
    // Never deleted, so its images and signals are not torn down by static destructors at exit.
    static MediaThumbnailLoader* loader = new MediaThumbnailLoader(nullptr, nullptr);
    return *loader;
}

MediaThumbnailLoader::MediaThumbnailLoader(QNetworkAccessManager* network, QObject* parent)
    : QObject(parent), m_network(network), m_cache(kCacheLimit * kMaxThumbnailBytes)
{
}

MediaThumbnailLoader::~MediaThumbnailLoader() = default;

QSize MediaThumbnailLoader::decodedSizeLimit()
{
    const bool dense = qGuiApp && qGuiApp->devicePixelRatio() > 1.0;
    return dense ? kThumbnailSize * 2 : kThumbnailSize;
}

std::optional<QImage> MediaThumbnailLoader::decodeThumbnail(const QByteArray& data, const QSize& limit)
{
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly))
        return std::nullopt;
    QImageReader reader(&buffer);
    // The size the header declares, read before any pixel is: a few bytes can declare an image
    // of gigabytes.
    const QSize declared = reader.size();
    if (!declared.isValid() || declared.isEmpty() || declared.width() > kMaxDeclaredSide
        || declared.height() > kMaxDeclaredSide)
        return std::nullopt;
    if (declared.width() > limit.width() || declared.height() > limit.height()) {
        QSize fitted = declared.scaled(limit, Qt::KeepAspectRatio);
        // A declared 4000 × 10 fitted to 128 × 72 gives 128 × 0, because 10 × 128 / 4000 rounds
        // down; this makes it 128 × 1, so the scaled size is never empty.
        fitted = fitted.expandedTo(QSize(1, 1));
        reader.setScaledSize(fitted);
    }
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    // Some formats ignore the scaled size, and 16-bit ones decode at 8 bytes a pixel.
    if (image.width() > limit.width() || image.height() > limit.height())
        image = image.scaled(limit, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // At 8 bytes a pixel, 128 × 72 takes 73728 bytes, twice kMaxThumbnailBytes; at 32 bits it fits
    // again.
    if (image.depth() > 32)
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    return image;
}

std::optional<QImage> MediaThumbnailLoader::cachedImage(const QUrl& url) const
{
    // The lookup also marks the entry as recently used. The returned copy shares its pixels by
    // reference count, so it stays valid after the entry is evicted.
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
    // Becomes null if the loader is destroyed during the wait below; the members are used after it
    // only when this is still set.
    QPointer<MediaThumbnailLoader> self(this);
    QNetworkAccessManager& network = m_network ? *m_network : NetworkSession::shared();
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = network.get(request);
    CappedBodyReader body(reply, kMaxImageBytes);
    SignalWait wait(reply, &QNetworkReply::finished, std::chrono::minutes(2));
    // A reply that has already finished does not emit the signal again, so it must not be waited
    // for.
    if (!reply->isFinished())
        co_await std::move(wait);
    body.drain();

    std::optional<QImage> result;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // The wait can end with the reply still running, and a reply that got no HTTP answer has no
    // status; both leave `result` empty and count as failures.
    if (reply->isFinished() && status.isValid() && !body.overCap()) {
        const int code = status.toInt();
        if (code >= 200 && code <= 299) {
            result = decodeThumbnail(body.body(), decodedSizeLimit());
        }
    }
    reply->abort();
    reply->deleteLater();
    // Set before `done` is emitted, because resumed callers read the outcome from `fetch`. The key
    // leaves m_inFlight before that too, so a caller that asks again finds the cache or m_failed.
    fetch->result = result;
    fetch->finished = true;
    if (self) {
        m_inFlight.remove(key);
        if (result)
            m_cache.insert(key, new QImage(*result), costOf(*result));
        else
            m_failed.insert(key);
    }
    emit fetch->signal->done();
    co_return result;
}

#include "MediaThumbnailLoader.moc"
