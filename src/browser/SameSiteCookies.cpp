/*
 * Reduces hosts to their sites and filters cookies by comparing them. Both public selectors go
 * through select, which first applies the cookie's own match with the URL and then, for a
 * cross-site request, keeps only SameSite=None. The cookie choice compares hosts alone, while the
 * frame test also demands equal schemes, so http and https on one host are one site for cookies
 * but not for frames.
 */
#include "browser/SameSiteCookies.h"

#include "platform/WebAddress.h"

#include <QHostAddress>

#include <libpsl.h>

namespace SameSiteCookies {

QString site(const QString& input)
{
    QString host = input.toLower();
    // A fully qualified name with a trailing dot must give the same site as the name without it.
    while (host.endsWith(QLatin1Char('.')))
        host.chop(1);
    if (host.isEmpty() || QHostAddress().setAddress(host))
        return host;
    // Loaded once, at the first call that needs it, and kept for the run; the list built into
    // libpsl serves when psl_latest gives none.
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
    // Two URLs without a host are not one site, though their empty sites are equal.
    return !first.isEmpty() && first == site(b.host());
}

namespace {

HttpCookieList select(const HttpCookieList& cookies, const QUrl& requestURL, bool crossSite)
{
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

bool isSameSchemefulSite(const QUrl& a, const QUrl& b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 && isSameSite(a, b);
}

}  // namespace

HttpCookieList forPageRequest(const HttpCookieList& cookies, const QUrl& requestURL, const std::optional<QUrl>& pageURL)
{
    return select(cookies, requestURL, pageURL && !isSameSite(*pageURL, requestURL));
}

HttpCookieList forCrossSiteRequest(const HttpCookieList& cookies, const QUrl& requestURL)
{
    return select(cookies, requestURL, true);
}

bool isFrameOfPageSite(const QString& frameOrigin, const QStringList& ancestorOrigins, const QUrl& pageURL)
{
    if (ancestorOrigins.isEmpty() || !WebAddress::isWeb(pageURL))
        return false;
    // One foreign link fails the whole chain: a frame of the page's own site nested inside another
    // site's frame gives false.
    for (const QString& text : QStringList{frameOrigin} + ancestorOrigins) {
        const QUrl origin(text, QUrl::StrictMode);
        if (!WebAddress::isWeb(origin) || !isSameSchemefulSite(origin, pageURL))
            return false;
    }
    return true;
}

}  // namespace SameSiteCookies
