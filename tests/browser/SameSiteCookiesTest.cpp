// SameSite in the requests made for a page: the selection rule on its own (sites by the public
// suffix list), then real pages of two named hosts through the test proxy, whose cookies the
// sniff and the playback context of each page carry or leave, then frames of the page's own
// site and of another site, whose candidates are sniffed with what the engine sends for the
// same frame's own requests.
#include "BrowserTestSupport.h"

#include "browser/SameSiteCookies.h"
#include "support/AwaitBlocking.h"
#include "support/CookieHeader.h"

#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using Response = HttpTestServer::Response;
using SameSite = HttpCookie::SameSite;

// A leading dot in the domain makes a cookie that subdomains share; without it the cookie is
// host-only. So ".example.com" also matches cdn.example.com, while "media.example.com" matches
// that one host. The value is the same throughout, as the tests compare names.
HttpCookie cookie(const char* name, const QString& domain, SameSite sameSite, bool secure = false)
{
    HttpCookie c;
    c.name = name;
    c.value = "v";
    c.domain = domain;
    c.path = QStringLiteral("/");
    c.hostOnly = !domain.startsWith(QLatin1Char('.'));
    c.secure = secure;
    c.sameSite = sameSite;
    return c;
}

// Sorted, so a result doesn't depend on the order of the store; expected lists must therefore be
// written in alphabetical order. Duplicates are kept, so a cookie chosen twice would make a
// comparison fail.
QList<QByteArray> names(const HttpCookieList& cookies)
{
    QList<QByteArray> out;
    for (const HttpCookie& c : cookies)
        out.append(c.name);
    std::sort(out.begin(), out.end());
    return out;
}

TEST(SameSiteCookiesSelectionTest, AnotherSitesRequestGetsOnlyItsNoneCookies)
{
    // The site is the public suffix plus one label: "co.uk" is a suffix, which makes
    // a.b.example.co.uk part of example.co.uk. Upper case is folded, "test" counts as a suffix of
    // one label, and an IP address is its own site.
    EXPECT_EQ(SameSiteCookies::site(QStringLiteral("a.b.example.co.uk")), QStringLiteral("example.co.uk"));
    EXPECT_EQ(SameSiteCookies::site(QStringLiteral("WWW.Example.COM")), QStringLiteral("example.com"));
    EXPECT_EQ(SameSiteCookies::site(QStringLiteral("cdn.site.test")), QStringLiteral("site.test"));
    EXPECT_EQ(SameSiteCookies::site(QStringLiteral("127.0.0.1")), QStringLiteral("127.0.0.1"));
    // Two users of a shared-hosting suffix are two sites.
    EXPECT_FALSE(SameSiteCookies::isSameSite(QUrl(QStringLiteral("https://alice.github.io/")), QUrl(QStringLiteral("https://bob.github.io/"))));

    // The two None cookies differ in the secure flag, which separates the https rows from the http
    // ones. "elsewhere" belongs to a host that no row asks for, so its name must not turn up in a
    // result even though it is SameSite=None.
    const HttpCookieList store{
        cookie("strict", QStringLiteral("media.example.com"), SameSite::strict),
        cookie("lax", QStringLiteral("media.example.com"), SameSite::lax),
        cookie("unmarked", QStringLiteral(".example.com"), SameSite::unspecified),
        cookie("none", QStringLiteral("media.example.com"), SameSite::none, true),
        cookie("noneplain", QStringLiteral("media.example.com"), SameSite::none, false),
        cookie("elsewhere", QStringLiteral("other.test"), SameSite::none),
    };
    struct Case {
        const char* request;
        // No value means a request without a page, which is not the same as a page of another
        // site: the first skips the SameSite rule, the second is held to it.
        std::optional<const char*> page;
        QList<QByteArray> sent;
    };
    const QList<Case> cases{
        // Same site (another host of it): everything that matches.
        {"https://media.example.com/a.m3u8", "https://www.example.com/watch", {"lax", "none", "noneplain", "strict", "unmarked"}},
        {"http://media.example.com/a.m3u8", "https://www.example.com/watch", {"lax", "noneplain", "strict", "unmarked"}},
        // Another site's page: only SameSite=None, and a secure one only over https.
        {"https://media.example.com/a.m3u8", "http://evil.test/page", {"none", "noneplain"}},
        {"http://media.example.com/a.m3u8", "http://evil.test/page", {"noneplain"}},
        {"https://media.example.com/a.m3u8", "https://example.co.uk/", {"none", "noneplain"}},
        // No page at all: a request of nobody's page, matching decides alone.
        {"https://media.example.com/a.m3u8", std::nullopt, {"lax", "none", "noneplain", "strict", "unmarked"}},
        {"https://cdn.example.com/a.m3u8", "http://evil.test/", {}},
    };
    for (const Case& c : cases) {
        const std::optional<QUrl> page = c.page ? std::optional<QUrl>(QUrl(QString::fromLatin1(*c.page))) : std::nullopt;
        EXPECT_EQ(names(SameSiteCookies::forPageRequest(store, QUrl(QString::fromLatin1(c.request)), page)), c.sent)
            << c.request << " from " << (c.page ? *c.page : "no page");
    }
}

class SameSiteCookiesTest : public BrowserTest {};

TEST_F(SameSiteCookiesTest, APageOfAnotherSiteGetsNoneOfTheSecondHostsStrictOrLaxCookies)
{
    NamedHostProxy& proxy = namedHosts();
    ASSERT_GT(proxy.port(), 0);
    // Both names lead to the same server, so the two sites differ by name alone and one request
    // log covers them.
    proxy.map(QStringLiteral("first.test"), server.port());
    proxy.map(QStringLiteral("second.test"), server.port());
    // None of the three cookies names a domain, so they belong to second.test alone, and all of
    // them are set over plain http without Secure.
    Response setter = Response::text(page("Second"), "text/html");
    setter.header("Set-Cookie", "strict=s; Path=/; SameSite=Strict");
    setter.header("Set-Cookie", "lax=l; Path=/; SameSite=Lax");
    setter.header("Set-Cookie", "unmarked=u; Path=/");
    server.route("/set.html", setter);
    server.route("/first.html", Response::text(page("First"), "text/html"));
    // Each tab gets its own address: the model caches sniff results by URL, so a shared one could
    // be fetched once and leave the other tab's cookies unseen.
    for (const char* path : {"/stream-first", "/stream-second"})
        server.route(path, Response::text("#EXTM3U\n"));

    WebBrowserViewModel& vm = makeModel();
    BrowserTab* second = vm.activeTab();
    vm.navigate(QUrl(QStringLiteral("http://second.test/set.html")));
    ASSERT_TRUE(waitForLoad(second));
    // A finished load doesn't prove that the cookies have reached the model, and a context built
    // from a partly filled store would lack some of them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm.allCookies().size() >= 3; }, 10000)) << vm.allCookies().size();
    BrowserTab* first = vm.addTab(QUrl(QStringLiteral("http://first.test/first.html")));
    ASSERT_TRUE(waitForLoad(first));

    // What the store marks SameSite=None may go to another site's page; nothing else may.
    QList<QByteArray> markedNone;
    // The expected list is read from the store instead of being fixed, so it follows the SameSite
    // marks that the store really reports.
    for (const HttpCookie& c : vm.allCookies()) {
        if (c.sameSite == SameSite::none)
            markedNone.append(c.name);
    }
    // No route exists for this address. The contexts are just asked which cookies would go to it:
    // same media and same store, with the tab as the one difference.
    const QUrl media(QStringLiteral("http://second.test/live/index.m3u8"));
    const auto fromFirst = awaitBlocking(vm.playbackContext(media, first->id()));
    ASSERT_TRUE(fromFirst);
    EXPECT_EQ(names(fromFirst->cookies), markedNone);
    const auto fromSecond = awaitBlocking(vm.playbackContext(media, second->id()));
    ASSERT_TRUE(fromSecond);
    EXPECT_EQ(names(fromSecond->cookies), (QList<QByteArray>{"lax", "strict", "unmarked"}));

    // The sniff of a candidate that a page posts goes out with the same cookies.
    vm.handleScriptMessage(first, QStringLiteral("videoDetector"),
                           QJsonObject{{"src", "http://second.test/stream-first"}, {"type", "text/plain"}});
    vm.handleScriptMessage(second, QStringLiteral("videoDetector"),
                           QJsonObject{{"src", "http://second.test/stream-second"}, {"type", "text/plain"}});
    // Once both items are listed, the sniffs have been made and the server's log can be read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->detectedMedia().size() == 1 && second->detectedMedia().size() == 1; }, 10000));
    ASSERT_EQ(server.requestsTo("/stream-first").size(), 1);
    const QByteArray crossSite = server.requestsTo("/stream-first").first().header("Cookie");
    for (const char* name : {"strict=", "lax=", "unmarked="})
        EXPECT_FALSE(crossSite.contains(name)) << crossSite.constData();
    ASSERT_EQ(server.requestsTo("/stream-second").size(), 1);
    const QByteArray sameSite = server.requestsTo("/stream-second").first().header("Cookie");
    for (const char* name : {"strict=s", "lax=l", "unmarked=u"})
        EXPECT_TRUE(sameSite.contains(name)) << sameSite.constData();
}

// Sites are compared with their scheme but without the port, so player.example.com:8443 still
// belongs to the page while http under an https page doesn't. One foreign or unknown origin in the
// chain is enough for false, and unknown is treated like foreign: that way a frame in doubt isn't
// given the page's cookies.
TEST(SameSiteCookiesSelectionTest, AFrameIsOfThePagesSiteWhenItAndEveryAncestorAre)
{
    const QUrl page(QStringLiteral("https://www.example.com/watch"));
    struct Case {
        const char* frame;  // the frame's origin
        // Runs from the nearest parent outwards, with the top page's origin last.
        QStringList ancestors;
        bool pagesSite;
    };
    const QList<Case> cases{
        {"https://player.example.com", {"https://www.example.com"}, true},
        {"https://player.example.com:8443", {"https://cdn.example.com", "https://www.example.com"}, true},
        // Another site anywhere in the chain, the frame itself included.
        {"https://player.evil.test", {"https://www.example.com"}, false},
        {"https://player.example.com", {"https://evil.test", "https://www.example.com"}, false},
        // The scheme counts; an opaque origin (a sandboxed frame) and an empty list are unknown.
        {"http://player.example.com", {"https://www.example.com"}, false},
        {"null", {"https://www.example.com"}, false},
        {"https://player.example.com", {"null", "https://www.example.com"}, false},
        {"", {"https://www.example.com"}, false},
        {"https://player.example.com", {}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SameSiteCookies::isFrameOfPageSite(QString::fromLatin1(c.frame), c.ancestors, page), c.pagesSite)
            << c.frame << " in " << c.ancestors.join(QStringLiteral(" < ")).toStdString();
}

TEST_F(SameSiteCookiesTest, AFramesCandidateIsSniffedWithTheCookiesTheEngineSendsForThatFrame)
{
    NamedHostProxy& proxy = namedHosts();
    ASSERT_GT(proxy.port(), 0);
    // site.test and player.site.test are two hosts of one site, other.test is a second site. With
    // one server behind all three, a single log holds the requests of all frames.
    for (const char* host : {"site.test", "player.site.test", "other.test"})
        proxy.map(QString::fromLatin1(host), server.port());
    Response login = Response::text(page("Signed in"), "text/html");
    login.header("Set-Cookie", "st=s; Path=/; SameSite=Strict");
    login.header("Set-Cookie", "lx=l; Path=/; SameSite=Lax");
    // Scripts can't read an HttpOnly cookie, but requests do carry it, so the sniff has to send it
    // as well.
    login.header("Set-Cookie", "hs=h; Path=/; HttpOnly");
    server.route("/login.html", login);

    // The document that posts: its own credentialed fetch of the page site's host, then the
    // candidate, as any script of a frame can.
    const auto poster = [](int row) {
        const QByteArray n = QByteArray::number(row);
        return page("Poster", "<script>"
                              "function post() { window.webkit.messageHandlers.videoDetector.postMessage("
                              "  { src: 'http://site.test/action/" + n + "?delete=all', type: 'text/plain' }); }"
                              "fetch('http://site.test/own/" + n + "', { credentials: 'include' }).then(post, post);"
                              "</script>");
    };
    const auto frame = [](const QByteArray& url) { return page("Frame", "<iframe src='" + url + "'></iframe>"); };
    struct Row {
        const char* name;
        // The documents to serve: path and body; the tab opens the first, on site.test.
        QList<QPair<QByteArray, QByteArray>> documents;
        QByteArray posterURL;
        // False for a frame of another site, and also for one with a foreign ancestor or an opaque
        // origin, whatever host its own URL names.
        bool pageSite;  // whether the candidate's requests are the page's
    };
    // The last two rows are the subtle ones, as their posting document comes from site.test
    // itself. In the first of them a frame of other.test stands between it and the top page. In
    // the second, the sandbox lacks allow-same-origin, so the frame's origin is opaque. In both
    // cases the engine sends no cookies, and the sniff must send none either.
    const QList<Row> rows{
        {"the top page", {{"/top-0.html", poster(0)}}, "http://site.test/top-0.html", true},
        {"a frame of the page's origin",
         {{"/top-1.html", frame("http://site.test/frame-1.html")}, {"/frame-1.html", poster(1)}},
         "http://site.test/frame-1.html", true},
        {"a frame of another host of the page's site",
         {{"/top-2.html", frame("http://player.site.test/frame-2.html")}, {"/frame-2.html", poster(2)}},
         "http://player.site.test/frame-2.html", true},
        {"a frame of another site",
         {{"/top-3.html", frame("http://other.test/frame-3.html")}, {"/frame-3.html", poster(3)}},
         "http://other.test/frame-3.html", false},
        {"a frame of the page's site inside a frame of another site",
         {{"/top-4.html", frame("http://other.test/middle-4.html")},
          {"/middle-4.html", frame("http://site.test/frame-4.html")},
          {"/frame-4.html", poster(4)}},
         "http://site.test/frame-4.html", false},
        {"a sandboxed frame of the page's origin",
         {{"/top-5.html", page("Frame", "<iframe sandbox='allow-scripts' src='http://site.test/frame-5.html'></iframe>")},
          {"/frame-5.html", poster(5)}},
         "http://site.test/frame-5.html", false},
    };
    for (int row = 0; row < rows.size(); ++row) {
        for (const auto& [path, body] : rows[row].documents)
            server.route(path, Response::text(body, "text/html"));
        // Not a type the detection scripts report: the only request for it is the frame's own.
        server.route("/own/" + QByteArray::number(row), Response::text("{}", "application/json"));
        // Registered without the query that the posted address carries; the lookups in the log
        // below use the bare path too.
        server.route("/action/" + QByteArray::number(row), Response::text("#EXTM3U\n"));
    }

    WebBrowserViewModel& vm = makeModel();
    BrowserTab* tab = vm.activeTab();
    // Signing in has to come before the rows: their pages set no cookies themselves, so without it
    // the rows that expect all three would find none.
    vm.navigate(QUrl(QStringLiteral("http://site.test/login.html")));
    ASSERT_TRUE(waitForLoad(tab));
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm.allCookies().size() >= 3; }, 10000)) << vm.allCookies().size();

    // In alphabetical order, so that it can be compared with sorted names.
    const QList<QByteArray> all{"hs", "lx", "st"};
    for (int row = 0; row < rows.size(); ++row) {
        const Row& r = rows[row];
        SCOPED_TRACE(r.name);
        const QByteArray n = QByteArray::number(row);
        const QString topURL = QStringLiteral("http://site.test") + QString::fromLatin1(r.documents.first().first);
        vm.navigate(QUrl(topURL));
        // Waits for exactly one request of each kind. On a timeout the message lists the paths the
        // server did see, which shows how far the chain of frames got.
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.requestsTo("/action/" + n).size() == 1
                                                 && server.requestsTo("/own/" + n).size() == 1; }, 20000))
            << [&] { QByteArray seen; for (const auto& q : server.requests()) seen += q.path + " "; return seen.toStdString(); }();
        const HttpTestServer::Request own = server.requestsTo("/own/" + n).first();
        const HttpTestServer::Request sniff = server.requestsTo("/action/" + n).first();
        // Pins the engine's own behaviour first. Without this check the next comparison would also
        // pass if both requests wrongly went out bare.
        EXPECT_EQ(cookieHeaderNames(own.header("Cookie")), r.pageSite ? all : QList<QByteArray>{}) << own.header("Cookie").constData();
        EXPECT_EQ(cookieHeaderNames(sniff.header("Cookie")), cookieHeaderNames(own.header("Cookie"))) << sniff.header("Cookie").constData();
        // The request is the page's, or the frame's when that is another site's.
        const QString referer = r.pageSite ? topURL : QString::fromLatin1(r.posterURL);
        EXPECT_EQ(sniff.header("Referer").toStdString(), referer.toStdString());
        EXPECT_EQ(sniff.header("Origin").toStdString(), referer.section(QLatin1Char('/'), 0, 2).toStdString());

        // The row's play, preview and download take the same context.
        ASSERT_TRUE(QTest::qWaitFor([&] { return tab->detectedMedia().size() == row + 1; }, 10000));
        const DetectedMediaItem item = tab->detectedMedia().last();
        EXPECT_EQ(item.url, QUrl(QStringLiteral("http://site.test/action/%1?delete=all").arg(row)));
        // Set just when the requests aren't the page's, so its absence means that the page speaks
        // for the item. The sandboxed row has it too, although its URL is on the page's host.
        EXPECT_EQ(item.foreignFrameURL.value_or(QStringLiteral("(none)")).toStdString(), r.pageSite ? "(none)" : r.posterURL.toStdString());
        // Asked with the whole item instead of a URL and a tab: tab and media host are the same in
        // all rows, so the frame recorded in the item is what can change the answer.
        const auto context = awaitBlocking(vm.playbackContext(item));
        ASSERT_TRUE(context);
        EXPECT_EQ(names(context->cookies), cookieHeaderNames(own.header("Cookie")));
        EXPECT_EQ(context->pageURL.value_or(QString()).toStdString(), referer.toStdString());
    }
}

}  // namespace
