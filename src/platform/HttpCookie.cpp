/*
 * Turns Qt's cookies into plain HttpCookie values and decides whether one goes with a request.
 * Conversion settles the scope once, as a domain plus the host-only flag; matching later reads
 * that scope, the path and the secure flag, and consults neither expiry nor SameSite. No state is
 * kept, so the answer depends only on the cookie and the URL.
 */
#include "HttpCookie.h"

#include <QHostAddress>

namespace {

bool isIpAddress(const QString& host)
{
    QHostAddress address;
    return address.setAddress(host);
}

// RFC 6265 section 5.1.4.
bool pathMatches(const QString& requestPath, const QString& cookiePath)
{
    if (cookiePath.isEmpty() || requestPath == cookiePath)
        return true;
    if (!requestPath.startsWith(cookiePath))
        return false;
    // A prefix counts only at a path boundary: "/a" covers "/a/b" but not "/ab". The index is in
    // range because the request path starts with the cookie path and differs from it, so it is
    // longer.
    return cookiePath.endsWith(QLatin1Char('/')) || requestPath.at(cookiePath.size()) == QLatin1Char('/');
}

QString stripDots(QString text)
{
    while (text.startsWith(QLatin1Char('.')))
        text.remove(0, 1);
    while (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

}  // namespace

HttpCookie HttpCookie::fromNetworkCookie(const QNetworkCookie& cookie, const QString& requestHost)
{
    HttpCookie out;
    out.name = cookie.name();
    out.value = cookie.value();
    out.path = cookie.path();
    out.secure = cookie.isSecure();
    out.httpOnly = cookie.isHttpOnly();
    out.expires = cookie.expirationDate();
    switch (cookie.sameSitePolicy()) {
    case QNetworkCookie::SameSite::Default: out.sameSite = SameSite::unspecified; break;
    case QNetworkCookie::SameSite::None: out.sameSite = SameSite::none; break;
    case QNetworkCookie::SameSite::Lax: out.sameSite = SameSite::lax; break;
    case QNetworkCookie::SameSite::Strict: out.sameSite = SameSite::strict; break;
    }
    if (cookie.domain().isEmpty()) {
        out.domain = requestHost;
        out.hostOnly = true;
    } else {
        // Qt marks domain cookies with a leading dot; without one the cookie is host-only.
        out.domain = cookie.domain();
        out.hostOnly = !cookie.domain().startsWith(QLatin1Char('.'));
    }
    return out;
}

bool HttpCookie::appliesTo(const QUrl& url) const
{
    const QString host = url.host().toLower();
    if (host.isEmpty())
        return false;
    const QString cookieDomain = stripDots(domain.toLower());
    if (cookieDomain.isEmpty())
        return false;
    bool domainOk = host == cookieDomain;
    if (!domainOk && !hostOnly)
        domainOk = host.endsWith(QLatin1Char('.') + cookieDomain) && !isIpAddress(host);
    if (!domainOk)
        return false;

    QString requestPath = url.path(QUrl::FullyEncoded);
    // A URL with just a host has an empty path, which would fail to match a cookie whose path is
    // "/".
    if (requestPath.isEmpty())
        requestPath = QStringLiteral("/");
    if (!pathMatches(requestPath, path))
        return false;

    return !secure || url.scheme().toLower() == QLatin1String("https");
}
