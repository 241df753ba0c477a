/*
 * Turns a cookie list into newline-ended lines, in list order. Each cookie is tried against the
 * URLs in turn and gives at most one line, from the first URL that passes the secure and domain
 * tests.
 */
#include "platform/FfmpegCookies.h"

#include <QSet>
#include <QString>

namespace {

bool isSafeCookieToken(const QByteArray& text)
{
    // A ";" or a line break would add attributes or lines of our choosing to FFmpeg's cookie
    // text (a second domain, for instance): such a cookie is not passed on.
    for (char c : text)
        if (c == ';' || c == '\n' || c == '\r' || c == '\0')
            return false;
    return true;
}

}  // namespace

QByteArray ffmpegCookieText(const HttpCookieList& cookies, const QList<QUrl>& urls)
{
    QByteArray text;
    QSet<QByteArray> names;
    for (const HttpCookie& cookie : cookies) {
        // A "=" inside the name would move the point where the value begins.
        if (cookie.name.isEmpty() || cookie.name.contains('=') || !isSafeCookieToken(cookie.name)
            || !isSafeCookieToken(cookie.value) || names.contains(cookie.name))
            continue;
        QString cookieDomain = cookie.domain.toLower();
        while (cookieDomain.startsWith(QLatin1Char('.')))
            cookieDomain.remove(0, 1);
        for (const QUrl& url : urls) {
            const QString host = url.host(QUrl::FullyEncoded).toLower();
            if (host.isEmpty())
                continue;
            const bool https = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
            if (cookie.secure && !https)
                continue;
            QString domain = cookieDomain;
            if (cookie.hostOnly || domain.isEmpty()) {
                if (!domain.isEmpty() && domain != host)
                    continue;
                domain = host;
            } else if (domain != host && !host.endsWith(QLatin1Char('.') + domain)) {
                continue;
            }
            // port() is -1 when the URL names none.
            const QString port = url.port() >= 0 ? QStringLiteral(":%1").arg(url.port()) : QString();
            const QString path = cookie.path.isEmpty() ? QStringLiteral("/") : cookie.path;
            // Unsafe text ends the search for this cookie; its name is not recorded, so a later
            // cookie of that name can still be written.
            if (!isSafeCookieToken(domain.toUtf8()) || !isSafeCookieToken(path.toUtf8()))
                break;
            names.insert(cookie.name);
            text += cookie.name + '=' + cookie.value + "; domain=" + (domain + port).toUtf8()
                + "; path=" + path.toUtf8() + '\n';
            break;
        }
    }
    return text;
}
