// SameSite in the requests made for a page: the selection rule on its own (sites by the public
// suffix list), then real pages of two named hosts through the test proxy, whose cookies the
// sniff and the playback context of each page carry or leave.
#include "BrowserTestSupport.h"

#include "browser/SameSiteCookies.h"
#include "support/AwaitBlocking.h"

#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using Response = HttpTestServer::Response;
using SameSite = HttpCookie::SameSite;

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
    EXPECT_EQ(SameSiteCookies::site(QStringLiteral("a.b.example.co.uk")), QStringLiteral("example.co.uk"));
    EXPECT_EQ(SameSiteCookies::site(QStringLiteral("WWW.Example.COM")), QStringLiteral("example.com"));
    EXPECT_EQ(SameSiteCookies::site(QStringLiteral("cdn.site.test")), QStringLiteral("site.test"));
    EXPECT_EQ(SameSiteCookies::site(QStringLiteral("127.0.0.1")), QStringLiteral("127.0.0.1"));
    // Two users of a shared-hosting suffix are two sites.
    EXPECT_FALSE(SameSiteCookies::isSameSite(QUrl(QStringLiteral("https://alice.github.io/")), QUrl(QStringLiteral("https://bob.github.io/"))));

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
    proxy.map(QStringLiteral("first.test"), server.port());
    proxy.map(QStringLiteral("second.test"), server.port());
    Response setter = Response::text(page("Second"), "text/html");
    setter.header("Set-Cookie", "strict=s; Path=/; SameSite=Strict");
    setter.header("Set-Cookie", "lax=l; Path=/; SameSite=Lax");
    setter.header("Set-Cookie", "unmarked=u; Path=/");
    server.route("/set.html", setter);
    server.route("/first.html", Response::text(page("First"), "text/html"));
    for (const char* path : {"/stream-first", "/stream-second"})
        server.route(path, Response::text("#EXTM3U\n"));

    WebBrowserViewModel& vm = makeModel();
    BrowserTab* second = vm.activeTab();
    vm.navigate(QUrl(QStringLiteral("http://second.test/set.html")));
    ASSERT_TRUE(waitForLoad(second));
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm.allCookies().size() >= 3; }, 10000)) << vm.allCookies().size();
    BrowserTab* first = vm.addTab(QUrl(QStringLiteral("http://first.test/first.html")));
    ASSERT_TRUE(waitForLoad(first));

    // What the store marks SameSite=None may go to another site's page; nothing else may.
    QList<QByteArray> markedNone;
    for (const HttpCookie& c : vm.allCookies()) {
        if (c.sameSite == SameSite::none)
            markedNone.append(c.name);
    }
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

}  // namespace
