#pragma once

#include "platform/HttpCookie.h"

#include <QObject>
#include <QPointer>

class QNetworkCookie;
class QWebEngineCookieStore;

// A copy of the browser profile's cookies, kept in the order in which the store handed them
// over: filled by the store's `loadAllCookies()` at construction and kept up to date by its
// added and removed signals. A cookie added again with the name, domain and path of one held
// replaces it and moves to the end (the store reports a change as removal and addition).
// Main thread only.
class WebCookieMirror : public QObject {
    Q_OBJECT
public:
    explicit WebCookieMirror(QWebEngineCookieStore* store, QObject* parent = nullptr);

    const HttpCookieList& cookies() const { return m_cookies; }

signals:
    void changed();

private:
    void add(const QNetworkCookie& cookie);
    void remove(const QNetworkCookie& cookie);

    QPointer<QWebEngineCookieStore> m_store;
    HttpCookieList m_cookies;
};
