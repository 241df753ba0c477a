#include "HttpCookie.h"

HttpCookie HttpCookie::fromNetworkCookie(const QNetworkCookie& cookie, const QString& requestHost)
{
    HttpCookie out;
    out.name = cookie.name();
    out.value = cookie.value();
    out.path = cookie.path();
    out.secure = cookie.isSecure();
    out.httpOnly = cookie.isHttpOnly();
    out.expires = cookie.expirationDate();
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
