#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QNetworkAccessManager;

// The poster images of detected media, fetched once and kept for the run: up to 200 images in
// memory, keyed by the whole URL.
//
// - An image is kept at the size a row shows it (`kThumbnailSize`, twice that on a high-density
//   screen), decoded straight to that size: a page picks its posters, and one 8000 × 4000 PNG
//   would otherwise hold 122 MB. A poster that declares a side above `kMaxDeclaredSide` (or no
//   size at all) is not decoded and counts as a failure. The cache is costed in bytes, each
//   image at least one thumbnail's worth, so it stays within a few MB and 200 images.
//
// - Posters come from pages, so only http and https addresses are fetched (a file or data URL is
//   never read); the request is a plain GET without the page's cookies, user agent or referrer.
// - Only a 2xx answer whose body decodes as an image counts. A body above kMaxImageBytes is cut
//   off there and counts as a failure (a page picks the URL). A URL that failed once is not
//   fetched again in this run: rows are rebuilt at every detection, and a page's poster that
//   is not an image would otherwise be downloaded again each time.
// - A URL is fetched at most once at a time: every caller that asks while its fetch runs waits
//   for that fetch and gets its image (all the rows of a page often share one poster).
// Main thread only.
class MediaThumbnailLoader : public QObject {
    Q_OBJECT
public:
    static MediaThumbnailLoader& shared();
    // A loader of its own (tests); `network` null: the application's shared manager.
    explicit MediaThumbnailLoader(QNetworkAccessManager* network = nullptr, QObject* parent = nullptr);
    ~MediaThumbnailLoader() override;

    std::optional<QImage> cachedImage(const QUrl& url) const;
    // The image at `url`, or none; never throws.
    QCoro::Task<std::optional<QImage>> image(QUrl url);

    static constexpr int kCacheLimit = 200;
    static constexpr qint64 kMaxImageBytes = qint64(20) << 20;
    // The thumbnail of a detected-media row, in device-independent pixels.
    static constexpr QSize kThumbnailSize{64, 36};
    static constexpr int kMaxDeclaredSide = 4096;
    // What one cached image may cost at most: a high-density thumbnail at 4 bytes a pixel.
    static constexpr qint64 kMaxThumbnailBytes = qint64(kThumbnailSize.width()) * 2 * kThumbnailSize.height() * 2 * 4;

    // The largest image kept: the thumbnail in the screens' device pixels (twice its size when
    // any screen has a device pixel ratio above 1).
    static QSize decodedSizeLimit();
    // `data` decoded to fit within `limit` (never enlarged); none when it is not an image, or
    // declares no size or a side above kMaxDeclaredSide.
    static std::optional<QImage> decodeThumbnail(const QByteArray& data, const QSize& limit);

private:
    struct Fetch;
    QNetworkAccessManager* m_network;
    QCache<QString, QImage> m_cache;
    QHash<QString, std::shared_ptr<Fetch>> m_inFlight;
    QSet<QString> m_failed;
};
