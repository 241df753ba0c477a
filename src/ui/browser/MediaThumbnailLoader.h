#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QNetworkAccessManager;

// The poster images of detected media, fetched once and kept for the run: up to 200 images in
// memory, keyed by the whole URL.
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

private:
    struct Fetch;
    QNetworkAccessManager* m_network;
    QCache<QString, QImage> m_cache;
    QHash<QString, std::shared_ptr<Fetch>> m_inFlight;
    QSet<QString> m_failed;
};
