/*
 * Fetches a stream's playlist level by level until it reaches a media playlist, then describes the
 * asset that plays the rewritten copy. Each body goes through decoding, the web-address check and
 * the scan in that order, and the first step that fails ends the task with its Failure. The scan
 * travels inside MediaPlaylist to makeAsset, which picks cookies by its addresses.
 */
#include "playback/HLSRecovery.h"

#include <QDeadlineTimer>
#include <QStringDecoder>

namespace HLSRecovery {

namespace {

constexpr std::chrono::milliseconds kPlaylistTimeout{60000};

std::optional<QString> utf8Text(const QByteArray& body)
{
    // Stateless makes a sequence cut off at the end of the body an error instead of state kept for
    // a next call. The decoding itself runs when the result is converted to QString, so hasError
    // has to be read after that.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(body);
    if (decoder.hasError() || text.isEmpty())
        return std::nullopt;
    return text;
}

FetchResult failed(Failure failure) { return FetchResult{std::nullopt, failure}; }

}  // namespace

// The manager is held by reference across each co_await, so it must outlive the task; the other
// arguments are the coroutine's own copies.
QCoro::Task<FetchResult> fetchMediaPlaylist(QNetworkAccessManager& manager, QUrl url,
                                            std::optional<WebPlaybackContext> context,
                                            std::shared_ptr<WebContextFetch::Cancellation> cancellation,
                                            std::chrono::milliseconds deadline)
{
    const QDeadlineTimer end(deadline);
    for (int level = 0; level <= kMaxNestedMasterPlaylists; ++level) {
        // One clock covers all levels: if the first fetch takes 50 s of 120 s, the second gets at
        // most 70 s.
        const qint64 remaining = end.remainingTime();
        if (remaining <= 0)
            co_return failed(Failure::transport);
        WebContextFetch::Request request;
        request.url = url;
        request.context = context;
        request.timeout = kPlaylistTimeout;
        request.deadline = std::chrono::milliseconds(remaining);
        request.failAboveBodyBytes = kMaxPlaylistBytes;
        request.cancellation = cancellation;
        const WebContextFetch::Result reply = co_await WebContextFetch::fetch(manager, request);
        if (reply.error)
            co_return failed(Failure::transport);
        const std::optional<QString> text = utf8Text(reply.body);
        if (!text)
            co_return failed(Failure::invalidEncoding);
        // Checked before a variant is followed: a variant may name a local file.
        if (!hlsPlaylistNamesOnlyWebURLs(*text, url))
            co_return failed(Failure::notWebOnly);
        const HLSPlaylistScan scan = scanHLSPlaylist(*text, url);
        if (scan.isMasterPlaylist) {
            if (scan.variantURLs.isEmpty())
                co_return failed(Failure::noSegments);
            // The variant's address also becomes the base for the next level's relative addresses.
            // The loop covers levels 0 to 5, so a sixth master still sets url here, but its
            // variant is not fetched and the task ends in noSegments.
            url = scan.variantURLs.first();
            continue;
        }
        if (scan.segmentURLs.isEmpty())
            co_return failed(Failure::noSegments);
        const std::optional<QString> rewritten = rewriteHLSMediaPlaylist(*text, url);
        if (!rewritten)
            co_return failed(Failure::notWebOnly);
        co_return FetchResult{MediaPlaylist{url, *rewritten, scan}, std::nullopt};
    }
    co_return failed(Failure::noSegments);
}

MediaAsset makeAsset(const QUrl& servedURL, const MediaPlaylist& playlist,
                     const std::optional<WebPlaybackContext>& context)
{
    MediaAssetOptions options;
    options.isHLSPlaylist = true;
    if (context && !context->httpHeaders(playlist.url).isEmpty()) {
        // The page's fields for every request; the Cookie field is left out (below).
        QList<QPair<QByteArray, QByteArray>> fields;
        // HTTP field names ignore case, so "cookie" is left out as well.
        for (const auto& field : context->httpHeaders(playlist.url))
            if (field.first.compare("Cookie", Qt::CaseInsensitive) != 0)
                fields << field;
        if (!fields.isEmpty())
            options.httpHeaderFields = fields;
        // The cookies of the addresses the player will fetch; the player decides again for
        // each request which of them it carries (MediaRelay).
        QList<QUrl> fetched = playlist.scan.segmentURLs;
        fetched << playlist.scan.keyURLs << playlist.scan.mapURLs;
        // Cookies are looked up per address, since segments, keys and maps may sit on other hosts
        // than the playlist; one that matches several addresses is added once.
        HttpCookieList cookies;
        for (const QUrl& url : std::as_const(fetched))
            for (const HttpCookie& cookie : context->cookiesFor(url))
                if (!cookies.contains(cookie))
                    cookies << cookie;
        if (!cookies.isEmpty())
            options.httpCookies = cookies;
    }
    return MediaAsset{servedURL, options};
}

}  // namespace HLSRecovery
