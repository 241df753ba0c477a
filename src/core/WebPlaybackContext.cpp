/*
 * Derives the HTTP headers of a web media request from a user agent, cookies and a page address.
 * apply asks httpHeaders for the headers of the request's URL, which filters the cookies through
 * cookiesFor and cuts the Origin value out with origin. Cookies depend on the requested URL while
 * Referer and Origin come from the page, so headers built for one URL must not be reused for
 * another.
 */
#include "WebPlaybackContext.h"

#include <QRegularExpression>

bool WebPlaybackContext::cookie(const HttpCookie& cookie, const QUrl& url)
{
    return cookie.appliesTo(url);
}

std::optional<QString> WebPlaybackContext::origin(const QString& urlText)
{
    // The second group ends at the first slash, question mark or hash, which keeps path, query and
    // fragment out of the authority.
    static const QRegularExpression pattern(
        QStringLiteral("^([A-Za-z][A-Za-z0-9+.\\-]*)://([^/?#]*)"));
    const auto match = pattern.match(urlText);
    if (!match.hasMatch())
        return std::nullopt;
    const QString scheme = match.captured(1);
    QString authority = match.captured(2);
    // Drops user information. Searching for the last @ keeps one inside a password from being
    // taken for the separator.
    const int at = authority.lastIndexOf(QLatin1Char('@'));
    if (at >= 0)
        authority = authority.mid(at + 1);

    QString host;
    QString port;
    // A bracketed IPv6 host contains colons itself, so the port is looked for only after the
    // closing bracket.
    if (authority.startsWith(QLatin1Char('['))) {
        const int close = authority.indexOf(QLatin1Char(']'));
        if (close < 0)
            return std::nullopt;
        host = authority.left(close + 1);
        const QString rest = authority.mid(close + 1);
        if (rest.startsWith(QLatin1Char(':')))
            port = rest.mid(1);
    } else {
        const int colon = authority.lastIndexOf(QLatin1Char(':'));
        host = colon >= 0 ? authority.left(colon) : authority;
        port = colon >= 0 ? authority.mid(colon + 1) : QString();
    }
    if (host.isEmpty())
        return std::nullopt;
    QString result = scheme + QStringLiteral("://") + host;
    // Covers both no colon and a colon with nothing after it.
    if (port.isEmpty())
        return result;
    bool ok = false;
    const int number = port.toInt(&ok);
    if (!ok)
        return std::nullopt;
    // A default port is omitted: https with 443 gives the same origin as https without a port,
    // while https with 8443 keeps it.
    if ((scheme == QLatin1String("http") && number == 80) || (scheme == QLatin1String("https") && number == 443))
        return result;
    return result + QLatin1Char(':') + QString::number(number);
}

HttpCookieList WebPlaybackContext::cookiesFor(const QUrl& url) const
{
    HttpCookieList out;
    for (const auto& c : cookies)
        if (cookie(c, url))
            out.append(c);
    return out;
}

HeaderList WebPlaybackContext::httpHeaders(const QUrl& url) const
{
    HeaderList headers;
    // Overwrites an entry whose name matches in any letter case, so no header appears twice.
    const auto set = [&headers](const QByteArray& name, const QByteArray& value) {
        for (auto& h : headers) {
            if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
                h.second = value;
                return;
            }
        }
        headers.append({name, value});
    };
    if (userAgent && !userAgent->isEmpty())
        set("User-Agent", userAgent->toUtf8());
    const HttpCookieList applying = cookiesFor(url);
    if (!applying.isEmpty()) {
        QByteArray value;
        for (const auto& c : applying) {
            // Two cookies a=1 and b=2 give "a=1; b=2".
            if (!value.isEmpty())
                value += "; ";
            value += c.name + '=' + c.value;
        }
        set("Cookie", value);
    }
    if (pageURL) {
        set("Referer", pageURL->toUtf8());
        if (auto o = origin(*pageURL))
            set("Origin", o->toUtf8());
    }
    return headers;
}

QNetworkRequest WebPlaybackContext::apply(QNetworkRequest request) const
{
    if (request.url().isEmpty())
        return request;
    // setRawHeader replaces a header of the same name that the request already has; its other
    // headers stay.
    for (const auto& [name, value] : httpHeaders(request.url()))
        request.setRawHeader(name, value);
    return request;
}
