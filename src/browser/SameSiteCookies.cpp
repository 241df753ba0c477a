#include "browser/SameSiteCookies.h"

#include <QHostAddress>

#include <libpsl.h>

namespace SameSiteCookies {

QString site(const QString& input)
{
    QString host = input.toLower();
    while (host.endsWith(QLatin1Char('.')))
        host.chop(1);
    if (host.isEmpty() || QHostAddress().setAddress(host))
        return host;
    static const psl_ctx_t* list = [] {
        const psl_ctx_t* latest = psl_latest(nullptr);
        return latest ? latest : psl_builtin();
    }();
    if (!list)
        return host;
    const QByteArray ace = QUrl::toAce(host);
    if (ace.isEmpty())
        return host;
    const char* registrable = psl_registrable_domain(list, ace.constData());
    // A public suffix itself, or a name the list does not know: the host is its own site.
    return registrable ? QString::fromLatin1(registrable) : QString::fromLatin1(ace);
}

bool isSameSite(const QUrl& a, const QUrl& b)
{
    const QString first = site(a.host());
    return !first.isEmpty() && first == site(b.host());
}

HttpCookieList forPageRequest(const HttpCookieList& cookies, const QUrl& requestURL, const std::optional<QUrl>& pageURL)
{
    const bool crossSite = pageURL && !isSameSite(*pageURL, requestURL);
    HttpCookieList out;
    for (const HttpCookie& cookie : cookies) {
        if (!cookie.appliesTo(requestURL))
            continue;
        if (crossSite && cookie.sameSite != HttpCookie::SameSite::none)
            continue;
        out.append(cookie);
    }
    return out;
}

}  // namespace SameSiteCookies
