#pragma once

#include "platform/HttpCookie.h"

#include <QString>
#include <QUrl>

#include <optional>

// Which of the store's cookies a request that we make for a page may carry: the cookies that
// match the request's URL (domain, path, secure; RFC 6265), and, when the request goes to
// another site than the page's, only those marked SameSite=None. Strict, Lax and cookies
// without the attribute stay with their own site, as in the browser's own requests; without
// that, any page could post another site's address and have us send that site's session.
//
// A site is the registrable domain (the public suffix list, via libpsl: "a.example.co.uk" and
// "b.example.co.uk" are one site); an IP address or a name under no listed suffix is its own
// site. A request without a page (a tab that never loaded one) is no page's request: every
// matching cookie goes.
namespace SameSiteCookies {

QString site(const QString& host);
bool isSameSite(const QUrl& a, const QUrl& b);

HttpCookieList forPageRequest(const HttpCookieList& cookies, const QUrl& requestURL, const std::optional<QUrl>& pageURL);
// A request of a frame of another site: whatever its URL, only SameSite=None cookies (the
// engine's own requests from such a frame carry no Strict or Lax cookie, even to the frame's
// site).
HttpCookieList forCrossSiteRequest(const HttpCookieList& cookies, const QUrl& requestURL);

// Whether a frame of the page at `pageURL` makes the page's own requests, as the engine decides
// for the frame's own: its origin and each ancestor's (nearest first, the top's last) have the
// page's scheme and site. An opaque origin ("null": a sandboxed frame, a data: document) in the
// chain, the frame's own included, makes another site's requests.
bool isFrameOfPageSite(const QString& frameOrigin, const QStringList& ancestorOrigins, const QUrl& pageURL);

}  // namespace SameSiteCookies
