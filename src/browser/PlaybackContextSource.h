#pragma once

#include "core/WebPlaybackContext.h"

#include <QObject>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>

class BrowserTab;
class QWebEngineCookieStore;
class QWebEnginePage;
class WebCookieMirror;

// What a request made for a page carries so that the media host treats it as the page's own:
// the cookies of the shared store that apply to it (kept in a copy, made with the first page,
// that holds the cookies stored in earlier runs too),
// the page's user agent and the page's address. The browser model owns one. Main thread only.
class PlaybackContextSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Starts the copy of `store`'s cookies, seeded from the engine's cookie file `cookieFile`
    // (none: only what the store reports); later calls keep the first copy.
    void startCookieCopy(QWebEngineCookieStore* store, const QString& cookieFile = {});
    // The copy, once started.
    WebCookieMirror* cookieCopy() const { return m_cookieMirror; }
    // Every cookie of the copy (WebCookieMirror's order); none before the copy.
    HttpCookieList allCookies() const;

    // The context of `tab`'s page for `mediaURL`; none when the tab is gone or there is nothing
    // to carry. With `foreignFrameURL`, the context of that frame of another site: only
    // SameSite=None cookies, and the frame's address (when it is a web address) instead of the
    // page's.
    QCoro::Task<std::optional<WebPlaybackContext>> contextFor(BrowserTab* tab, QUrl mediaURL,
                                                              std::optional<QString> foreignFrameURL = std::nullopt);

    // "navigator.userAgent" of the page (evaluated apart from the page's own scripts, which
    // could change what it reads); none when it gives no text.
    static QCoro::Task<std::optional<QString>> readUserAgent(QWebEnginePage* page);

private:
    WebCookieMirror* m_cookieMirror = nullptr;
};
