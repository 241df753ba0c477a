#pragma once

#include "platform/HttpCookie.h"

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QPair>
#include <QString>
#include <QUrl>

#include <optional>

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// What a web stream needs to be fetched the way its page fetched it: the page's user agent, the
// page's cookies for the stream, and the page's address. Made by the browser, never stored.
struct WebPlaybackContext {
    std::optional<QString> userAgent;
    HttpCookieList cookies;
    // The page's address as written: Referer and Origin need its exact text (QUrl normalises).
    std::optional<QString> pageURL;

    // Whether `cookie` goes with a request to `url` (RFC 6265): the domain matches (a host-only
    // cookie only its own host; a domain cookie that domain and the hosts below it, never an IP
    // address's "subdomains"), the path matches (section 5.1.4; an empty cookie path matches
    // every path), and a secure cookie only goes over https.
    // The same rule as `HttpCookie::appliesTo`, which the media engine's requests use too.
    static bool cookie(const HttpCookie& cookie, const QUrl& url);

    // "scheme://host[:port]" as written in `urlText`, the port dropped when it is 80 with
    // exactly "http" or 443 with exactly "https"; nothing without a scheme or a host.
    static std::optional<QString> origin(const QString& urlText);

    // The cookies of this context that go with a request to `url`, in list order.
    HttpCookieList cookiesFor(const QUrl& url) const;

    // Header fields for a request to `url`, in this order: User-Agent (when not empty), Cookie
    // (the applying cookies as "name=value" joined by "; "), Referer (the page URL as written)
    // and Origin (when the page URL has one).
    HeaderList httpHeaders(const QUrl& url) const;

    // A copy of `request` with every header of `httpHeaders` set, replacing same-named fields;
    // other fields stay. A request without URL is returned unchanged.
    QNetworkRequest apply(QNetworkRequest request) const;
};
