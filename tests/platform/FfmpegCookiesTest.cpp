/*
 * Checks the text that hands cookies to ffmpeg: one line per cookie with its value, domain and
 * path, ended by a line break. A single table of cases passes cookies and the URLs they may be
 * sent to through one function and compares the bytes, so the order of lines counts as well.
 */
#include "platform/FfmpegCookies.h"

#include <gtest/gtest.h>

namespace {

TEST(FfmpegCookieTextTest, ScopesEachCookieToTheHostOfItsUrl)
{
    // Shortens the table: the last two arguments separate secure cookies from plain ones and
    // host-only cookies from those shared with subdomains.
    const auto cookie = [](const char* name, const char* value, const char* domain, const char* path, bool secure,
                           bool hostOnly) {
        return HttpCookie{name, value, QString::fromLatin1(domain), QString::fromLatin1(path), secure, hostOnly, false, {}};
    };
    struct Case {
        const char* what;
        HttpCookieList cookies;
        QList<const char*> urls;
        QByteArray expected;
    };
    // With several URLs, their order decides the line. In the last case neither cookie fits
    // other.test; a takes the second URL and with it port 8080, while the secure s has to skip
    // that http address and takes the https one, which names no port. Where two cookies share a
    // name, only the first listed is written. Line breaks and semicolons separate cookies and
    // attributes in this format, so a value holding one gives no line at all.
    const Case cases[] = {
        {"host-only", {cookie("a", "1", "video.example.com", "/", false, true)}, {"https://video.example.com/v.mp4"},
         "a=1; domain=video.example.com; path=/\n"},
        {"domain cookie loses its dot", {cookie("a", "1", ".example.com", "/hls", false, false)},
         {"https://cdn.example.com/v.mp4"}, "a=1; domain=example.com; path=/hls\n"},
        {"port only when the URL has one", {cookie("a", "1", ".example.com", "/", false, false)},
         {"http://cdn.example.com:8080/v.mp4"}, "a=1; domain=example.com:8080; path=/\n"},
        {"empty path becomes root", {cookie("a", "1", "h.test", "", false, true)}, {"http://h.test/"}, "a=1; domain=h.test; path=/\n"},
        {"secure left out on http", {cookie("s", "1", "h.test", "/", true, true)}, {"http://h.test/"}, ""},
        {"secure kept on https", {cookie("s", "1", "h.test", "/", true, true)}, {"https://h.test/"}, "s=1; domain=h.test; path=/\n"},
        {"one line per name",
         {cookie("a", "1", "h.test", "/long", false, true), cookie("a", "2", "h.test", "/", false, true)},
         {"http://h.test/long/x"}, "a=1; domain=h.test; path=/long\n"},
        {"a value that would add a line or attribute is dropped",
         {cookie("a", "1\nb=2; domain=evil.test; path=/", "h.test", "/", false, true),
          cookie("c", "3; domain=evil.test", "h.test", "/", false, true)},
         {"http://h.test/"}, ""},
        {"empty domain falls back to the host", {cookie("a", "1", "", "/", false, false)}, {"http://h.test/"},
         "a=1; domain=h.test; path=/\n"},
        {"a cookie of none of the hosts is left out",
         {cookie("a", "1", ".example.com", "/", false, false), cookie("b", "2", "other.test", "/", false, true)},
         {"http://h.test/"}, ""},
        {"each cookie is written for the first URL it may go to",
         {cookie("a", "1", ".example.com", "/", false, false), cookie("s", "2", ".example.com", "/", true, false)},
         {"http://other.test/", "http://a.example.com:8080/", "https://b.example.com/"},
         "a=1; domain=example.com:8080; path=/\ns=2; domain=example.com; path=/\n"},
    };
    // An empty expected text means that no cookie at all was written for the given URLs.
    for (const Case& c : cases) {
        QList<QUrl> urls;
        for (const char* url : c.urls)
            urls.append(QUrl(QString::fromLatin1(url)));
        EXPECT_EQ(ffmpegCookieText(c.cookies, urls), c.expected) << c.what;
    }
}

}  // namespace
