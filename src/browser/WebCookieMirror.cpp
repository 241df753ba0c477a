#include "browser/WebCookieMirror.h"

#include <QNetworkCookie>
#include <QWebEngineCookieStore>

namespace {

bool sameCookie(const HttpCookie& held, const HttpCookie& other)
{
    return held.name == other.name && held.domain == other.domain && held.path == other.path;
}

}  // namespace

WebCookieMirror::WebCookieMirror(QWebEngineCookieStore* store, QObject* parent) : QObject(parent), m_store(store)
{
    if (!store)
        return;
    connect(store, &QWebEngineCookieStore::cookieAdded, this, &WebCookieMirror::add);
    connect(store, &QWebEngineCookieStore::cookieRemoved, this, &WebCookieMirror::remove);
    store->loadAllCookies();
}

void WebCookieMirror::add(const QNetworkCookie& cookie)
{
    const HttpCookie added = HttpCookie::fromNetworkCookie(cookie);
    m_cookies.removeIf([&](const HttpCookie& held) { return sameCookie(held, added); });
    m_cookies.append(added);
    emit changed();
}

void WebCookieMirror::remove(const QNetworkCookie& cookie)
{
    const HttpCookie removed = HttpCookie::fromNetworkCookie(cookie);
    if (m_cookies.removeIf([&](const HttpCookie& held) { return sameCookie(held, removed); }) > 0)
        emit changed();
}
