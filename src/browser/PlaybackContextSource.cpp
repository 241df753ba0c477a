/*
 * Collects what a media request carries in a fixed order: the cookies from the mirror, then the
 * user agent from the page, then the address. The user agent needs an asynchronous script run,
 * during which this object and the tab can both be destroyed, so QPointers watch them and are
 * tested after it. Until startCookieCopy has run, the cookie list is empty and a context holds
 * only the other two.
 */
#include "browser/PlaybackContextSource.h"

#include "browser/BrowserTab.h"
#include "browser/PageEvaluation.h"
#include "browser/SameSiteCookies.h"
#include "browser/WebCookieMirror.h"
#include "platform/WebAddress.h"
#include "platform/WebPage.h"

#include <QPointer>
#include <QWebEngineScript>

void PlaybackContextSource::startCookieCopy(QWebEngineCookieStore* store, const QString& cookieFile)
{
    if (!m_cookieMirror)
        m_cookieMirror = new WebCookieMirror(store, cookieFile, this);
}

HttpCookieList PlaybackContextSource::allCookies() const
{
    return m_cookieMirror ? m_cookieMirror->cookies() : HttpCookieList();
}

QCoro::Task<std::optional<QString>> PlaybackContextSource::readUserAgent(QWebEnginePage* page)
{
    const std::optional<QVariant> value = co_await PageEvaluation::evaluate(
        page, QStringLiteral("navigator.userAgent"), QWebEngineScript::ApplicationWorld, std::chrono::seconds(10));
    if (!value || value->typeId() != QMetaType::QString)
        co_return std::nullopt;
    co_return value->toString();
}

QCoro::Task<std::optional<WebPlaybackContext>> PlaybackContextSource::contextFor(BrowserTab* tab, QUrl mediaURL,
                                                                                 std::optional<QString> foreignFrameURL)
{
    if (!tab)
        co_return std::nullopt;
    QPointer<PlaybackContextSource> self(this);
    QPointer<BrowserTab> weakTab(tab);
    // Decides here which cookies go, and remains the page's address if the tab is gone after the
    // wait.
    std::optional<QUrl> pageURL = tab->currentURL();

    WebPlaybackContext context;
    // The request is the page's: another site's cookies go only when marked SameSite=None. A
    // frame of another site makes another site's requests, wherever they go.
    context.cookies = foreignFrameURL ? SameSiteCookies::forCrossSiteRequest(allCookies(), mediaURL)
                                      : SameSiteCookies::forPageRequest(allCookies(), mediaURL, pageURL);
    context.userAgent = co_await readUserAgent(tab->page());
    if (!self)
        co_return std::nullopt;
    if (foreignFrameURL) {
        // A frame address that is not http or https, such as an opaque origin's "null", leaves the
        // context without a page address; the cookies keep their cross-site choice.
        if (WebAddress::isWeb(QUrl(*foreignFrameURL, QUrl::StrictMode)))
            context.pageURL = *foreignFrameURL;
    } else {
        // Read after the wait: the page may have moved on meanwhile. A tab closed meanwhile
        // keeps the address it had.
        if (weakTab)
            pageURL = weakTab->currentURL();
        if (pageURL)
            context.pageURL = pageURL->toString(QUrl::FullyEncoded);
    }
    // An empty user agent counts as missing here, so it does not make a context on its own.
    if (context.cookies.isEmpty() && (!context.userAgent || context.userAgent->isEmpty()) && !context.pageURL)
        co_return std::nullopt;
    co_return context;
}
