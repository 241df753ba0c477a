#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QNetworkCookie>
#include <QString>
#include <QUrl>

// One HTTP cookie as the web view's cookie store hands it over. Immutable once made.
//
// `domain` is as the store gives it: for a domain cookie usually with a leading ".", for a
// host-only cookie the host itself with `hostOnly` set (RFC 6265 section 5.3 step 6).
struct HttpCookie {
    QByteArray name;
    QByteArray value;
    QString domain;
    QString path;
    bool secure = false;
    bool hostOnly = false;
    bool httpOnly = false;
    QDateTime expires;  // invalid: a session cookie
    // The SameSite attribute as the store reports it; unspecified counts as lax, as the web
    // engine treats a cookie without the attribute.
    enum class SameSite { unspecified, none, lax, strict };
    SameSite sameSite = SameSite::unspecified;

    bool operator==(const HttpCookie&) const = default;

    // From Qt's cookie: an empty domain cannot be scoped, so callers give `requestHost` for it
    // and the cookie becomes host-only on that host, as the store itself would record it.
    static HttpCookie fromNetworkCookie(const QNetworkCookie& cookie, const QString& requestHost = {});

    // Whether this cookie goes with a request to `url` (RFC 6265): the domain matches (a
    // host-only cookie only its own host; a domain cookie that domain and the hosts below it,
    // never an IP address's "subdomains"), the path matches (section 5.1.4; an empty cookie
    // path matches every path), and a secure cookie only goes over https. The one matcher of
    // the program: WebPlaybackContext and the media relay both decide with it.
    bool appliesTo(const QUrl& url) const;
};

using HttpCookieList = QList<HttpCookie>;
