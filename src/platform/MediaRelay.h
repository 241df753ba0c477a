#pragma once

#include "platform/HttpCookie.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QTcpSocket>
#include <QUrl>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class LocalPlaylistServer;
class QNetworkAccessManager;
class QNetworkCookieJar;

// Makes every request of one web media item on the media engine's behalf, so that each request
// carries exactly the cookies that belong to its own URL.
//
// Why: FFmpeg's own cookie handling cannot be trusted with a page's cookies. It matches a
// cookie's domain as a plain suffix of "host[:port]" (a cookie of example.com also goes to
// evilexample.com), matches paths by prefix, ignores the secure flag, and applies all that
// again on every redirect, segment and key request an item makes. So the engine is given no
// cookie at all: it opens a URL on this machine, and everything it asks for comes back through
// here, fetched by us.
//
// Which items: every web item that carries cookies, HLS and progressive media alike (a
// progressive file is fetched again on every seek and redirected like any other request), in
// the player (MediaPlayer) and the frame grabber (FrameGrabber). Items without cookies are
// opened by the engine directly: they have nothing to leak.
//
// How:
// - `relayURL(upstream)` names a web address by a loopback URL
//   "http://127.0.0.1:<port>/relay/<token>/<n>/<name>", served by LocalPlaylistServer under a
//   prefix with a 128-bit random token (127.0.0.1 only; every other path is refused). <n> is
//   this relay's number for the address; <name> repeats the address's file name, so the
//   engine's checks of segment extensions see what they would have seen.
// - Each request that arrives is fetched from its web address through the shared network
//   access manager: the user agent and header fields of the relay (Referer, Origin, ...),
//   the engine's Range, and a Cookie header built from the relay's cookies that
//   `HttpCookie::appliesTo` that URL (domain, path, secure; RFC 6265). Redirects are followed
//   here, by hand, to http and https addresses only, at most ten hops, and every hop gets its
//   header fields and cookies rebuilt for its own URL. The engine sees the final answer only.
// - An answer whose body starts with "#EXTM3U" is an HLS playlist: it is read whole (at most
//   `kMaxPlaylistBytes`), every URI in it (segment and variant lines, and the URI attribute of
//   every tag: keys, maps, renditions, parts) is resolved against the final URL and replaced
//   by its relay URL, and the rewritten text is served. A URI that is not http or https is
//   replaced by a relay URL that is always refused, so the engine never opens it. A playlist
//   holding a NUL byte is refused (the engine's line reader breaks at NUL, ours would not).
// - Any other answer is streamed as it arrives, never held whole: status, Content-Type,
//   Content-Length, Content-Range and Accept-Ranges are passed on, so seeking in progressive
//   media (Range requests) works as it does directly. Reading from the web (over HTTP/1.1)
//   stops while the engine's socket has a few hundred kilobytes unsent, so a paused player
//   holds little; a pause is not counted as the web's silence.
// - HTTP errors pass on with their status and reason (the engine reports them as it would
//   have); a request that gets no answer at all is answered 502, and the failure is kept in
//   `lastTransportError` so the player can say what happened. With no data for `timeout`
//   (while the engine is still reading) the request fails as timed out.
// - Cookies that answers set (Set-Cookie, on any hop) are kept for this relay's later requests
//   after Qt's cookie jar has checked them against the URL that set them (a host may not set a
//   cookie for another host), and then go by the same rule; a cookie set again replaces the
//   one given. They are never passed on to the engine, and never stored beyond the relay.
//
// Threads and ownership: main thread only (the manager and the server live there); the engine
// reads from its own threads, so the main thread's event loop must run while it plays. The
// owner (the media player, one relay per item) destroys the relay when the item is replaced:
// the prefix is revoked, requests in flight are aborted and the engine's sockets closed.
class MediaRelay : public QObject {
    Q_OBJECT
public:
    struct Settings {
        std::optional<QString> userAgent;  // none or empty: the engine's own user agent
        QList<QPair<QByteArray, QByteArray>> headerFields;  // a Cookie field is ignored
        HttpCookieList cookies;
        std::chrono::milliseconds timeout{30000};
    };

    static constexpr qint64 kMaxPlaylistBytes = 32 * 1024 * 1024;
    static constexpr int kMaxRedirects = 10;

    MediaRelay(Settings settings, QNetworkAccessManager& manager, LocalPlaylistServer& server,
               QObject* parent = nullptr);
    ~MediaRelay() override;

    // The loopback URL standing for `upstream`; the same one when asked again. Empty when
    // `upstream` is not an http or https URL with a host, or the server cannot listen.
    QUrl relayURL(const QUrl& upstream);

    // The last request of this relay that failed without an HTTP answer (refused, timed out,
    // host not found, TLS, ...); none while every request got one.
    std::optional<QNetworkReply::NetworkError> lastTransportError() const { return m_lastTransportError; }

    // The Cookie header value for a request to `url`: the cookies that apply to it, in list
    // order, "name=value" joined by "; ", one per name; cookies whose name or value would add
    // a cookie or a header of their own are left out. Empty when none applies.
    static QByteArray cookieHeader(const HttpCookieList& cookies, const QUrl& url);

    // `playlist` with every URI resolved against `base` and replaced by `map(uri)` (see above);
    // none when it holds a NUL byte. Pure.
    static std::optional<QByteArray> rewritePlaylist(const QByteArray& playlist, const QUrl& base,
                                                     const std::function<QUrl(const QUrl&)>& map);

private:
    class Exchange;
    friend class Exchange;

    // The relay's cookies now: those set by answers (newest first), then those it was given.
    HttpCookieList cookies() const;
    void adoptCookies(const QVariant& setCookieHeader, const QUrl& url);
    void handle(const QByteArray& method, const QByteArray& path, const QByteArray& range,
                const QByteArray& engineUserAgent, QTcpSocket* socket);
    std::optional<QUrl> upstreamFor(const QByteArray& path) const;

    Settings m_settings;
    QNetworkAccessManager& m_manager;
    LocalPlaylistServer& m_server;
    QUrl m_prefix;  // empty until the first relayURL
    quint64 m_nextId = 0;
    std::map<quint64, QUrl> m_upstream;     // number -> web address, oldest first
    QHash<QUrl, quint64> m_ids;              // web address -> number
    std::optional<QNetworkReply::NetworkError> m_lastTransportError;
    std::unique_ptr<QNetworkCookieJar> m_setCookies;  // cookies set by answers
    QList<QPointer<QTcpSocket>> m_sockets;  // the engine's connections handed to this relay
};
