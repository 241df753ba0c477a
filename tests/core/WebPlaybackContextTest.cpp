/*
 * Checks how a playback context decides what a media request may carry: which cookies apply to a
 * URL, which origin a page has, and which headers follow from both. The static cookie and origin
 * rules are tested first with tables. Later tests use them through httpHeaders(), which builds the
 * list for one URL, and apply(), which puts the fields on a network request. The last test covers
 * the conversion from Qt's cookies that gives the matching rules their host-only flag.
 */
#include "core/WebPlaybackContext.h"

#include <gtest/gtest.h>

namespace {

// The value is derived from the name, so a Cookie header shows which cookies were chosen: a cookie
// named page is sent as page=page-v. The defaults give a cookie for the whole site, sent over http
// too, that also reaches subdomains.
HttpCookie makeCookie(const char* name, const QString& domain, const QString& path = "/", bool secure = false,
                      bool hostOnly = false)
{
    HttpCookie c;
    c.name = name;
    c.value = QByteArray(name) + "-v";
    c.domain = domain;
    c.path = path;
    c.secure = secure;
    c.hostOnly = hostOnly;
    return c;
}

TEST(WebPlaybackContextTest, CookieMatchingTable)
{
    struct Case {
        HttpCookie cookie;
        const char* url;
        bool applies;
    };
    const Case cases[] = {
        // Domain cookies, written with a leading dot and upper case, reach the host and below.
        {makeCookie("a", ".Example.COM"), "http://example.com/x", true},
        {makeCookie("a", ".Example.COM"), "https://cdn.example.com/x", true},
        {makeCookie("a", ".example.com"), "http://badexample.com/x", false},
        {makeCookie("a", "example.com."), "http://example.com/", true},
        // Host-only cookies reach their own host only.
        {makeCookie("h", "example.com", "/", false, true), "http://example.com/a", true},
        {makeCookie("h", "example.com", "/", false, true), "http://cdn.example.com/a", false},
        {makeCookie("h", "127.0.0.1", "/", false, true), "http://127.0.0.1:8080/a", true},
        {makeCookie("h", "127.0.0.1", "/", false, true), "http://127.0.0.2:8080/a", false},
        // An IP address has no subdomains.
        {makeCookie("ip", ".0.0.1"), "http://127.0.0.1/", false},
        // Ports do not take part in matching.
        {makeCookie("p", ".example.com"), "http://example.com:8443/", true},
        // Paths match on segment boundaries.
        {makeCookie("v", ".example.com", "/video"), "http://example.com/video/1.ts", true},
        {makeCookie("v", ".example.com", "/video"), "http://example.com/videos/1.ts", false},
        {makeCookie("v", ".example.com", "/video/"), "http://example.com/video/1.ts", true},
        {makeCookie("v", ".example.com", "/video"), "http://example.com/video", true},
        {makeCookie("v", ".example.com", ""), "http://example.com/any/where", true},
        {makeCookie("r", ".example.com", "/"), "http://example.com", true},
        {makeCookie("r", ".example.com", "/a"), "http://example.com", false},
        // Secure cookies only over https, whatever the scheme's case.
        {makeCookie("s", ".example.com", "/", true), "http://example.com/", false},
        {makeCookie("s", ".example.com", "/", true), "HTTPS://example.com/", true},
        // Without a host nothing applies.
        {makeCookie("n", ".example.com"), "about:blank", false},
        {makeCookie("e", ""), "http://example.com/", false},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the message
    // prints name, domain, path and URL because many rows share a cookie name.
    for (const auto& c : cases) {
        EXPECT_EQ(WebPlaybackContext::cookie(c.cookie, QUrl(c.url)), c.applies)
            << c.cookie.name.constData() << " " << c.cookie.domain.toStdString() << c.cookie.path.toStdString()
            << " -> " << c.url;
    }
}

TEST(WebPlaybackContextTest, OriginTable)
{
    // An origin is scheme, host and any port that is not the scheme's default, with user name and
    // password left out. Letters stay as the page wrote them. The default port is dropped for
    // lower-case schemes, so https with 443 loses it, while http with 443 and the upper-case HTTPS
    // row keep it. Without a host there is no origin, even when a scheme is present, as with file.
    struct Case {
        const char* url;
        std::optional<QString> origin;
    };
    const Case cases[] = {
        {"https://Example.com/page?q=1", QStringLiteral("https://Example.com")},
        {"https://example.com:443/", QStringLiteral("https://example.com")},
        {"https://example.com:8443/", QStringLiteral("https://example.com:8443")},
        {"http://example.com:80/", QStringLiteral("http://example.com")},
        {"http://example.com:443/", QStringLiteral("http://example.com:443")},
        {"HTTPS://example.com:443/", QStringLiteral("HTTPS://example.com:443")},
        {"http://user:pw@host.tld:8080/x", QStringLiteral("http://host.tld:8080")},
        {"http://[::1]:9000/", QStringLiteral("http://[::1]:9000")},
        {"about:blank", std::nullopt},
        {"file:///tmp/a.mp4", std::nullopt},
        {"no scheme", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WebPlaybackContext::origin(c.url), c.origin) << c.url;
}

// The name is compared byte for byte, so it must be spelled as httpHeaders() writes it. The first
// match wins.
QByteArray headerValue(const HeaderList& headers, const QByteArray& name)
{
    for (const auto& h : headers)
        if (h.first == name)
            return h.second;
    // A missing header and one with an empty value look the same to the caller.
    return {};
}

TEST(WebPlaybackContextTest, HeadersCarryOnlyTheCookiesOfEachRequest)
{
    WebPlaybackContext context;
    context.userAgent = QStringLiteral("TestAgent/1.0");
    context.pageURL = QStringLiteral("https://Site.example/watch?v=1#t");
    // The three cookies differ in what limits them: page is bound to one host, cdn to a path below
    // its domain, and sec to https.
    context.cookies = {makeCookie("page", "site.example", "/", false, true),
                       makeCookie("cdn", ".cdn.example", "/hls"),
                       makeCookie("sec", ".cdn.example", "/", true)};

    const HeaderList onPage = context.httpHeaders(QUrl("https://site.example/a.m3u8"));
    // Must hold before the list is indexed below. The order is part of what is checked: user
    // agent, cookies, page address, origin.
    ASSERT_EQ(onPage.size(), 4);
    EXPECT_EQ(onPage[0], qMakePair(QByteArray("User-Agent"), QByteArray("TestAgent/1.0")));
    EXPECT_EQ(onPage[1], qMakePair(QByteArray("Cookie"), QByteArray("page=page-v")));
    // The page address goes out as it was set, with its query, its fragment and its upper-case
    // letter.
    EXPECT_EQ(onPage[2].second, QByteArray("https://Site.example/watch?v=1#t"));
    EXPECT_EQ(onPage[3], qMakePair(QByteArray("Origin"), QByteArray("https://Site.example")));

    // Over https both CDN cookies apply, joined by "; " in the order of the context's list. The
    // same address over http loses sec, and a foreign host gets neither.
    EXPECT_EQ(headerValue(context.httpHeaders(QUrl("https://a.cdn.example/hls/1.ts")), "Cookie"),
              QByteArray("cdn=cdn-v; sec=sec-v"));
    EXPECT_EQ(headerValue(context.httpHeaders(QUrl("http://a.cdn.example/hls/1.ts")), "Cookie"), QByteArray("cdn=cdn-v"));
    EXPECT_TRUE(headerValue(context.httpHeaders(QUrl("http://other.example/hls/1.ts")), "Cookie").isEmpty());
}

TEST(WebPlaybackContextTest, EmptyContextGivesNoHeaders)
{
    WebPlaybackContext context;
    // With no user agent, page or cookies the list is empty, rather than holding headers with
    // empty values.
    context.userAgent = QString();
    EXPECT_TRUE(context.httpHeaders(QUrl("http://example.com/")).isEmpty());
}

TEST(WebPlaybackContextTest, PageWithoutHostGivesRefererButNoOrigin)
{
    WebPlaybackContext context;
    // The page address is passed on as it stands, but about:blank has no host, so no origin can be
    // formed and that header is left out.
    context.pageURL = QStringLiteral("about:blank");
    const HeaderList headers = context.httpHeaders(QUrl("http://example.com/"));
    ASSERT_EQ(headers.size(), 1);
    EXPECT_EQ(headers[0], qMakePair(QByteArray("Referer"), QByteArray("about:blank")));
}

TEST(WebPlaybackContextTest, ApplyReplacesSameNamedFieldsAndKeepsOthers)
{
    WebPlaybackContext context;
    context.userAgent = QStringLiteral("Page/2");
    QNetworkRequest request(QUrl("http://example.com/v.m3u8"));
    // Raw header names in QNetworkRequest are matched without regard to case, so the lower-case
    // field set here is the one that User-Agent from the context must replace. Range has no
    // counterpart in the context and must survive, or a partial request would turn into one for
    // the whole file.
    request.setRawHeader("user-agent", "Old/1");
    request.setRawHeader("Range", "bytes=0-1023");
    const QNetworkRequest applied = context.apply(request);
    EXPECT_EQ(applied.rawHeader("User-Agent"), QByteArray("Page/2"));
    EXPECT_EQ(applied.rawHeader("Range"), QByteArray("bytes=0-1023"));

    // A request without a URL has no host to match cookies against. It comes back without even the
    // user agent, although the context has one.
    QNetworkRequest noUrl;
    noUrl.setRawHeader("X", "1");
    const QNetworkRequest unchanged = context.apply(noUrl);
    EXPECT_FALSE(unchanged.hasRawHeader("User-Agent"));
    EXPECT_EQ(unchanged.rawHeader("X"), QByteArray("1"));
}

TEST(WebPlaybackContextTest, CookiesFromQtKeepHostOnlyScope)
{
    // No domain is set, which in Qt's cookies means the cookie belongs to the host that sent it.
    // That host has to be passed as the second argument, since the cookie does not hold it.
    QNetworkCookie hostOnly("a", "1");
    hostOnly.setPath("/");
    const HttpCookie fromEmptyDomain = HttpCookie::fromNetworkCookie(hostOnly, "example.com");
    EXPECT_TRUE(fromEmptyDomain.hostOnly);
    EXPECT_FALSE(WebPlaybackContext::cookie(fromEmptyDomain, QUrl("http://sub.example.com/")));

    // A domain that was written out reaches subdomains, and no host needs to be given for the
    // conversion.
    QNetworkCookie domain("b", "2");
    domain.setDomain(".example.com");
    domain.setPath("/");
    EXPECT_TRUE(WebPlaybackContext::cookie(HttpCookie::fromNetworkCookie(domain), QUrl("http://sub.example.com/")));
}

}  // namespace
