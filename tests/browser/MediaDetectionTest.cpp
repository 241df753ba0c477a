// Media detection end to end on real Qt WebEngine pages from 127.0.0.1 and 127.0.0.2: what the
// page scripts find in every frame, the message road and its checks, recording per tab and
// globally, and the two-tab case when a tab closes.
#include "BrowserTestSupport.h"

#include "browser/ScriptMessageBridge.h"
#include "support/AwaitBlocking.h"
#include "support/PageScript.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkCookie>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include "platform/WebEngineProfile.h"

#include <gtest/gtest.h>

namespace {

using Response = HttpTestServer::Response;
using Source = DetectedMediaItem::DetectionSource;

class MediaDetectionTest : public BrowserTest {};

// One item a test waits for. Its URL serves as the key for finding the item, and the other fields
// are then compared with what was found.
struct Expected {
    QString url;
    QString type;
    QList<Source> sources;  // any of these (a media element is found by its events or by a scan)
    // In the first test nullopt demands that the item has no poster. The Threads test does not
    // read this field.
    std::optional<QString> poster;
};

TEST_F(MediaDetectionTest, PageFramesAndNetworkGiveExactlyTheExpectedList)
{
    HttpTestServer other;
    ASSERT_TRUE(other.listen(QStringLiteral("127.0.0.2")));
    WebBrowserViewModel& vm = makeModel();
    // The page gets the real prefix for its forged console text, so only the origin of that text
    // can be the reason for refusing it. The text is put in a JSON array and the two brackets are
    // cut off, which leaves one properly escaped JavaScript string.
    const QString prefix = vm.scriptBridge().messagePrefix();
    const QByteArray base = server.url(QStringLiteral("/")).toString().chopped(1).toUtf8();
    const QByteArray otherBase = other.url(QStringLiteral("/")).toString().chopped(1).toUtf8();

    // The og:image is the poster for items whose element has none. The assignment to window.webkit
    // must have no effect, or the body script would find no messageHandlers and could not post its
    // crafted messages. The player gives its first item both as the current item and in its
    // playlist, so "/jw/item.m3u8" is met twice and must be listed once.
    const QByteArray head =
        "<meta property='og:image' content='/og.jpg'>"
        "<script>"
        // The page cannot take the posting object away.
        "try { window.webkit = {}; } catch (e) {}"
        "window.jwplayer = function () { return {"
        "  getPlaylistItem: function () { return { file: '/jw/item.m3u8', type: 'hls', sources: [{ file: '/jw/alt.mp4', type: 'mp4' }] }; },"
        "  getPlaylist: function () { return [this.getPlaylistItem(), { file: '/jw/second.m3u8' }]; } }; };"
        "</script>";
    // The first video gives two items, from src and data-src, which share its poster. live.m3u8 is
    // requested with two tokens but counts as one playlist, so only the first URL is listed. The
    // proxy URL names a playlist only in its escaped query. Of the two crafted messages the one
    // with the number as its type is refused, and the other, which names no source, is recorded as
    // videoTag. The last video is inserted after 300 ms, so a single look at the finished page
    // would miss it.
    const QByteArray body =
        "<video id='v1' src='/media/clip.mp4' poster='/poster.jpg' preload='none' data-src='/media/alt.mp4?x=1'></video>"
        "<video id='v2' preload='none'><source src='/hls/main.m3u8?token=1' type='application/x-mpegURL'></video>"
        "<iframe src='" + otherBase + "/frame.html'></iframe>"
        "<div id='later'></div>"
        "<script>"
        "fetch('/api/stream'); fetch('/api/notes');"
        "function get(url) { var x = new XMLHttpRequest(); x.open('GET', url); x.send(); }"
        "get('/hls/live.m3u8?sig=abc');"
        "setTimeout(function () { get('/hls/live.m3u8?sig=def'); }, 200);"
        "get('/proxy?u=https%3A%2F%2Fcdn.example%2Fx.m3u8');"
        "var post = window.webkit.messageHandlers.videoDetector;"
        "post.postMessage({ src: location.origin + '/crafted/number.m3u8', type: 5 });"
        "post.postMessage({ src: location.origin + '/crafted/plain.m3u8' });"
        // A page's own console text with the right prefix is not one of our scripts' messages.
        "console.log(" + QJsonDocument(QJsonArray{prefix + QStringLiteral("videoDetector:{\"top\":true,\"origin\":\"http://127.0.0.1\",\"sameOrigin\":true,\"ancestors\":[],\"url\":\"\"}\n{\"src\":\"") + QString::fromUtf8(base) + QStringLiteral("/forged/page.m3u8\"}")}).toJson(QJsonDocument::Compact).mid(1).chopped(1) + ");"
        "setTimeout(function () { document.getElementById('later').innerHTML ="
        "  \"<video><source src='/hls/inserted.m3u8' type='application/vnd.apple.mpegurl'></video>\"; }, 300);"
        "</script>";
    server.route("/page.html", Response::text(page("Detection", head + body).replace("<head>", "<head>"), "text/html"));
    // Nothing in this URL names a playlist. Only the first line of the reply shows it, so this
    // item depends on the sniff.
    server.route("/api/stream", Response::text("#EXTM3U\n#EXT-X-VERSION:3\n"));
    // The counterpart of the stream above: it is sniffed as well, but its content is no playlist,
    // so it must not be listed.
    server.route("/api/notes", Response::text("hello\n"));
    server.route("/hls/live.m3u8", Response::text("#EXTM3U\n", "application/vnd.apple.mpegurl"));
    // Neither the body nor the type speaks for a playlist, so this item can be accepted only for
    // the text of its URL.
    server.route("/proxy", Response::text("x", "application/octet-stream"));
    server.route("/hls/nested.m3u8", Response::text("#EXTM3U\n", "application/vnd.apple.mpegurl"));
    // This page has the origin of the top page but no og:image, and the top page's image must not
    // be lent to it. Its item is expected without a poster.
    server.route("/nested.html", Response::text(page("Nested", "<script>fetch('/hls/nested.m3u8');</script>"), "text/html"));
    other.route("/frame.html", Response::text(page("Frame", "<video src='/media/frame.mp4' preload='none'></video>"
                                                            "<iframe src='" + base + "/nested.html'></iframe>"), "text/html"));

    vm.navigate(QUrl(QString::fromUtf8(base + "/page.html")));
    BrowserTab* tab = vm.activeTab();
    ASSERT_TRUE(waitForLoad(tab));

    const QString b = QString::fromUtf8(base);
    const QString og = b + QStringLiteral("/og.jpg");
    // Either source is right for a media element, because it depends on timing whether its events
    // or the scan report it first.
    const QList<Source> element{Source::videoTag, Source::periodicScan};
    // Thirteen rows: eleven from the top page, one from the foreign frame and one from the nested
    // one. Ten of the eleven were reported by the detection scripts and the crafted one was posted
    // by the page itself. The scripts also reported "/api/notes", which the sniff turned down, so
    // the key count checked at the end is eleven and not ten.
    const QList<Expected> expected{
        {b + "/media/clip.mp4", "", element, b + "/poster.jpg"},
        {b + "/media/alt.mp4?x=1", "", element, b + "/poster.jpg"},
        {b + "/hls/main.m3u8?token=1", "application/x-mpegURL", {Source::sourceTag}, og},
        {b + "/api/stream", "application/vnd.apple.mpegurl", {Source::networkFetch}, og},
        {b + "/hls/live.m3u8?sig=abc", "application/vnd.apple.mpegurl", {Source::networkXHR}, og},
        {b + "/proxy?u=https%3A%2F%2Fcdn.example%2Fx.m3u8", "application/octet-stream", {Source::networkXHR}, og},
        {b + "/jw/item.m3u8", "hls", {Source::jwPlayer}, og},
        {b + "/jw/alt.mp4", "mp4", {Source::jwPlayer}, og},
        {b + "/jw/second.m3u8", "", {Source::jwPlayer}, og},
        {b + "/hls/inserted.m3u8", "application/vnd.apple.mpegurl", {Source::sourceTag}, og},
        {b + "/crafted/plain.m3u8", "", {Source::videoTag}, std::nullopt},
        {QString::fromUtf8(otherBase) + "/media/frame.mp4", "", element, std::nullopt},
        {b + "/hls/nested.m3u8", "application/vnd.apple.mpegurl", {Source::networkFetch}, std::nullopt},
    };
    // The wait accepts a larger count too, so that surplus items end it at once and are caught by
    // the exact comparison below.
    EXPECT_TRUE(QTest::qWaitFor([&] { return vm.allDetectedMedia().size() >= expected.size(); }, 20000));
    // Late or repeated reports would show up now.
    QTest::qWait(1500);

    // The keys are fully encoded so that "%3A" and "%2F" in the proxy URL stay as the expected
    // text has them. A map would hide two items with the same URL, so the count is checked on the
    // list itself.
    QMap<QString, DetectedMediaItem> found;
    for (const DetectedMediaItem& item : vm.allDetectedMedia())
        found.insert(item.url.toString(QUrl::FullyEncoded), item);
    EXPECT_EQ(vm.allDetectedMedia().size(), expected.size());
    for (const Expected& e : expected) {
        // The test stops here when a URL is absent. Otherwise value() would hand back a default
        // item and the checks below would report misleading differences.
        ASSERT_TRUE(found.contains(e.url)) << e.url.toStdString();
        const DetectedMediaItem& item = found.value(e.url);
        EXPECT_EQ(item.type, e.type) << e.url.toStdString();
        EXPECT_TRUE(e.sources.contains(item.source)) << e.url.toStdString() << " " << DetectedMediaItem::rawValue(item.source).toStdString();
        // The optional URL becomes an optional text, so that a missing poster equals nullopt and
        // is not confused with an empty text.
        EXPECT_EQ(item.posterURL ? std::optional<QString>(item.posterURL->toString()) : std::nullopt, e.poster) << e.url.toStdString();
        EXPECT_EQ(item.tabID, tab->id());
    }
    // With a single tab its own list and the global one must hold equal items in the same order.
    EXPECT_EQ(tab->detectedMedia(), vm.allDetectedMedia());
    EXPECT_EQ(vm.playlistSniffResults().value(b + "/api/stream"), true);
    // The fallback is true, so a missing entry fails as well: the test proves that the notes were
    // sniffed and found to be no playlist.
    EXPECT_EQ(vm.playlistSniffResults().value(b + "/api/notes", true), false);
    // The sniff went out with the tab's headers; the page's own fetch came first.
    const auto streamRequests = server.requestsTo("/api/stream");
    // One request is the page's own fetch and the other the sniff. A third would mean that the
    // same candidate was sniffed twice.
    ASSERT_EQ(streamRequests.size(), 2);
    EXPECT_EQ(streamRequests.last().header("Referer"), base + "/page.html");
    EXPECT_TRUE(streamRequests.last().header("User-Agent").startsWith("Mozilla/"));
    // The main document posted each key once: the second token of live.m3u8 shares its key.
    EXPECT_EQ(evaluatePageScript(tab->page(), QStringLiteral("Object.keys(window.__reportedMediaKeys).length")).toInt(), 11);
    EXPECT_EQ(evaluatePageScript(tab->page(), QStringLiteral("window.webkit === undefined")).toBool(), false);
}

// Threads pages, on the name itself through the test's proxy: feed links, media hosts and the
// page's video traffic are candidates there and nowhere else, whatever extensions are on.
TEST_F(MediaDetectionTest, ThreadsFeedAndTrafficAreFoundOnlyOnThreads)
{
    // Both host names lead to the same server and the same page, so any difference in the result
    // comes from the name alone.
    NamedHostProxy& proxy = namedHosts();
    ASSERT_GT(proxy.port(), 0);
    proxy.map(QStringLiteral("www.threads.com"), server.port());
    proxy.map(QStringLiteral("elsewhere.test"), server.port());
    // Each part stands for another way of detection: a profile link, a video element, a media
    // address in a data attribute and a request made by a script.
    const QByteArray feed =
        "<article><a href='/@someone'>someone</a><video src='/v/clip.mp4' preload='none'></video>"
        "<div data-video-src='https://scontent.cdninstagram.com/v/x.mp4?tok=1'></div></article>"
        "<script>var x = new XMLHttpRequest(); x.open('GET', '/api/graphql'); x.send();</script>";
    server.route("/feed.html", Response::text(page("Feed", feed), "text/html"));
    // The URL has no extension and the type is video/mp4. With the optional extensions off this is
    // no candidate on an ordinary site, but on Threads it is listed as threadsNetwork.
    server.route("/api/graphql", Response::text("....", "video/mp4"));

    struct Case {
        QString page;
        QList<Expected> found;
    };
    const QList<Source> element{Source::videoTag, Source::periodicScan};
    const QList<Case> cases{
        {QStringLiteral("http://www.threads.com/feed.html"),
         {{QStringLiteral("http://www.threads.com/@someone"), "", {Source::threadsFeed}, std::nullopt},
          {QStringLiteral("http://www.threads.com/v/clip.mp4"), "", element, std::nullopt},
          {QStringLiteral("https://scontent.cdninstagram.com/v/x.mp4?tok=1"), "", {Source::threadsFeed}, std::nullopt},
          {QStringLiteral("http://www.threads.com/api/graphql"), "video/mp4", {Source::threadsNetwork}, std::nullopt}}},
        {QStringLiteral("http://elsewhere.test/feed.html"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page.toStdString());
        WebBrowserViewModel& vm = makeModel();
        // mp4 is switched off as well, so the mp4 items on the Threads page can be accepted only
        // by the rules for Threads.
        vm.setEnabledOptionalExtensions({});
        vm.navigate(QUrl(c.page));
        ASSERT_TRUE(waitForLoad(vm.activeTab()));
        // For elsewhere.test no item is expected, so the first condition holds at once. The
        // request count makes the test wait until the page's script has run.
        EXPECT_TRUE(QTest::qWaitFor([&] { return vm.allDetectedMedia().size() >= c.found.size() && server.requestCount("/api/graphql") > 0; }, 10000));
        // Time for reports that arrive late, which matters most for the page that must give none.
        QTest::qWait(1000);
        QMap<QString, DetectedMediaItem> found;
        for (const DetectedMediaItem& item : vm.allDetectedMedia())
            found.insert(item.url.toString(QUrl::FullyEncoded), item);
        EXPECT_EQ(found.size(), c.found.size()) << QStringList(found.keys()).join(' ').toStdString();
        for (const Expected& e : c.found) {
            ASSERT_TRUE(found.contains(e.url)) << e.url.toStdString();
            EXPECT_EQ(found.value(e.url).type, e.type) << e.url.toStdString();
            EXPECT_TRUE(e.sources.contains(found.value(e.url).source)) << e.url.toStdString();
        }
        // The next case waits for a request count above zero. A request left over from this one
        // would satisfy that before its page had done anything.
        server.clearRequests();
    }
}

// The opener has no media of its own, so whatever is found must come from scripts running in the
// tab the page opened.
TEST_F(MediaDetectionTest, APopupTabDetectsToo)
{
    server.route("/opener.html", Response::text(page("Opener", "<script>window.open('/popup.html');</script>"), "text/html"));
    server.route("/popup.html", Response::text(page("Popup", "<script>fetch('/hls/popup.m3u8');</script>"), "text/html"));
    server.route("/hls/popup.m3u8", Response::text("#EXTM3U\n", "application/vnd.apple.mpegurl"));
    WebBrowserViewModel& vm = makeModel();
    // The page calls window.open by itself, without a click, so popup blocking has to be off for
    // the second tab to appear.
    vm.setIsPopupBlockEnabled(false);
    vm.navigate(server.url(QStringLiteral("/opener.html")));
    // The item can be reported only after the popup has loaded, so once it is there the tabs can
    // be checked without another wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !vm.allDetectedMedia().isEmpty(); }, 20000));
    ASSERT_EQ(vm.tabs().size(), 2);
    BrowserTab* popup = vm.tabs().last();
    EXPECT_TRUE(popup->isPopupTab());
    EXPECT_EQ(vm.allDetectedMedia().first().url, server.url(QStringLiteral("/hls/popup.m3u8")));
    // The item must carry the id of the popup and not that of the tab which opened it.
    EXPECT_EQ(vm.allDetectedMedia().first().tabID, popup->id());
}

// The messages go straight to the handler, past the bridge and without a page, so only the
// handler's own checks of name and body are tested.
TEST_F(MediaDetectionTest, HandlerTakesOnlyNonEmptyDictionariesOfTextsWithSrc)
{
    WebBrowserViewModel& vm = makeModel();
    BrowserTab* tab = vm.activeTab();
    const auto post = [&](const QString& name, const QJsonValue& body) { vm.handleScriptMessage(tab, name, body); };
    const QString m3u8 = QStringLiteral("http://127.0.0.1:9/live.m3u8");

    // Each message down to the check for an empty list has a single fault: a number among the
    // texts, no src, no entries, an array or a plain text in place of an object, a name in other
    // capitals, the name of another handler, an empty src, and a URL with a space in its host.
    post(QStringLiteral("videoDetector"), QJsonObject{{"src", m3u8}, {"type", 5}});
    post(QStringLiteral("videoDetector"), QJsonObject{{"type", "video/mp4"}});
    post(QStringLiteral("videoDetector"), QJsonObject{});
    post(QStringLiteral("videoDetector"), QJsonArray{m3u8});
    post(QStringLiteral("videoDetector"), QJsonValue(m3u8));
    post(QStringLiteral("VideoDetector"), QJsonObject{{"src", m3u8}});
    post(QStringLiteral("videoContextMenu"), QJsonObject{{"src", m3u8}});
    post(QStringLiteral("videoDetector"), QJsonObject{{"src", ""}});
    post(QStringLiteral("videoDetector"), QJsonObject{{"src", "http://exa mple/a.m3u8"}});
    EXPECT_TRUE(vm.allDetectedMedia().isEmpty());

    // Four valid messages give three items. The second differs from the first only in its token
    // and so repeats the same playlist, while the two mp4 URLs differ in their query and count as
    // two.
    post(QStringLiteral("videoDetector"), QJsonObject{{"src", m3u8 + "?token=1"}});
    // As a duplicate this must change nothing: items[0] keeps its first URL and its source
    // videoTag.
    post(QStringLiteral("videoDetector"), QJsonObject{{"src", m3u8 + "?token=2"}, {"source", "jwplayer"}});
    // The source names are matched exactly, so "jwPlayer" with a capital P is unknown and becomes
    // videoTag. An empty poster counts as none.
    post(QStringLiteral("videoDetector"), QJsonObject{{"src", "http://127.0.0.1:9/a.mp4?x=1"}, {"source", "jwPlayer"}, {"poster", ""}});
    post(QStringLiteral("videoDetector"), QJsonObject{{"src", "http://127.0.0.1:9/a.mp4?x=2"}, {"source", "jwplayer"}, {"poster", "http://127.0.0.1:9/p.jpg"}});
    const QList<DetectedMediaItem> items = vm.allDetectedMedia();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].url.toString(), m3u8 + "?token=1");
    EXPECT_EQ(items[0].type, QString());
    EXPECT_EQ(items[0].source, Source::videoTag);
    EXPECT_FALSE(items[0].posterURL);
    EXPECT_EQ(items[1].source, Source::videoTag);
    EXPECT_FALSE(items[1].posterURL);
    EXPECT_EQ(items[2].source, Source::jwPlayer);
    EXPECT_EQ(items[2].posterURL, QUrl(QStringLiteral("http://127.0.0.1:9/p.jpg")));
    EXPECT_EQ(tab->detectedMedia(), items);

    // Clearing must reach the tab's list too, not only the global one.
    vm.clearDetectedMedia();
    EXPECT_TRUE(vm.allDetectedMedia().isEmpty());
    EXPECT_TRUE(tab->detectedMedia().isEmpty());
}

TEST_F(MediaDetectionTest, StreamOfTwoTabsStaysListedWhenTheFirstCloses)
{
    WebBrowserViewModel& vm = makeModel();
    // With this setting a closing tab takes its items out of the global list, unless another tab
    // has reported the same media.
    vm.setClearDetectedMediaOnTabClose(true);
    BrowserTab* a = vm.activeTab();
    BrowserTab* b = vm.addTab();
    const QJsonObject shared{{"src", "http://127.0.0.1:9/shared.m3u8?t=1"}};
    const QJsonObject onlyA{{"src", "http://127.0.0.1:9/a.mp4"}};
    vm.handleScriptMessage(a, QStringLiteral("videoDetector"), shared);
    vm.handleScriptMessage(a, QStringLiteral("videoDetector"), onlyA);
    // Another token but the same playlist. Tab b gets an item of its own, while the global list
    // keeps the one from tab a, so it still has two entries.
    vm.handleScriptMessage(b, QStringLiteral("videoDetector"), QJsonObject{{"src", "http://127.0.0.1:9/shared.m3u8?t=2"}});
    ASSERT_EQ(vm.allDetectedMedia().size(), 2);
    EXPECT_EQ(vm.allDetectedMedia()[0].tabID, a->id());
    ASSERT_EQ(b->detectedMedia().size(), 1);

    const QUuid bID = b->id();
    // Two things happen at once: a.mp4 was known to tab a only and goes, and the shared playlist
    // stays but passes to tab b.
    vm.closeTab(a);
    ASSERT_EQ(vm.allDetectedMedia().size(), 1);
    // The whole item of tab b takes the place, with its own id and the URL with t=2, and not
    // merely the old item under a new tab id.
    EXPECT_EQ(vm.allDetectedMedia()[0], b->detectedMedia()[0]);
    EXPECT_EQ(vm.allDetectedMedia()[0].tabID, bID);
    // B's later report is a duplicate in B and changes nothing.
    vm.handleScriptMessage(b, QStringLiteral("videoDetector"), shared);
    EXPECT_EQ(vm.allDetectedMedia().size(), 1);
}

// A tab closed while its candidate is sniffed still gets the item into the global list.
TEST_F(MediaDetectionTest, CandidateOfATabClosedDuringItsSniffIsStillRecorded)
{
    Response slow = Response::text("#EXTM3U\n");
    // The delay holds the sniff's answer back until well after the tab has been closed.
    slow.delayMs = 700;
    server.route("/slow", slow);
    server.route("/page.html", Response::text(page("Closing"), "text/html"));
    WebBrowserViewModel& vm = makeModel();
    BrowserTab* closing = vm.addTab(server.url(QStringLiteral("/page.html")));
    ASSERT_TRUE(waitForLoad(closing));
    // The id is copied now because the tab object will be gone when it is compared.
    const QUuid closedID = closing->id();
    // A URL without an extension and the type text/plain are not enough to accept the candidate,
    // but they do start a sniff.
    vm.handleScriptMessage(closing, QStringLiteral("videoDetector"),
                           QJsonObject{{"src", server.url(QStringLiteral("/slow")).toString()}, {"type", "text/plain"}});
    // A QPointer turns null when its object is destroyed, so the wait below covers the real end of
    // the tab and not just its removal from the list.
    QPointer<BrowserTab> watched(closing);
    vm.closeTab(closing);
    ASSERT_TRUE(QTest::qWaitFor([&] { return watched.isNull(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !vm.allDetectedMedia().isEmpty(); }, 10000));
    EXPECT_EQ(vm.allDetectedMedia().first().tabID, closedID);
    // The type is the one found by the sniff and replaces the reported text/plain.
    EXPECT_EQ(vm.allDetectedMedia().first().type, QStringLiteral("application/vnd.apple.mpegurl"));
    // The page itself never asks for "/slow", so the one request is the sniff.
    ASSERT_EQ(server.requestsTo("/slow").size(), 1);
    EXPECT_EQ(server.requestsTo("/slow").first().header("Referer"), server.url(QStringLiteral("/page.html")).toString().toUtf8());
}

// The test sets five cookies that differ in host, path or the secure mark, then asks for the
// playback context of several media URLs and compares the names of the cookies that come with
// each.
TEST_F(MediaDetectionTest, PlaybackContextCarriesTheCookiesOfTheMediaHostTheAgentAndThePage)
{
    // The page is on the media hosts' own site, so that only matching decides here (another
    // site's page gets fewer cookies: SameSiteCookiesTest).
    namedHosts().map(QStringLiteral("www.ctx.test"), server.port());
    server.route("/page.html", Response::text(page("Context"), "text/html"));
    WebBrowserViewModel& vm = makeModel();
    const QString pageURL = QStringLiteral("http://www.ctx.test/page.html");
    vm.navigate(QUrl(pageURL));
    BrowserTab* tab = vm.activeTab();
    ASSERT_TRUE(waitForLoad(tab));

    QWebEngineCookieStore* store = WebEngineProfile::shared()->cookieStore();
    // An empty domain ties the cookie to the exact host of the origin given, while a domain with a
    // leading dot also covers the hosts below it.
    const auto set = [&](const QByteArray& name, const QString& domain, const QString& path, bool secure, const QString& origin) {
        QNetworkCookie cookie(name, "v-" + name);
        cookie.setDomain(domain);
        cookie.setPath(path);
        cookie.setSecure(secure);
        store->setCookie(cookie, QUrl(origin));
    };
    set("hostonly", QString(), QStringLiteral("/"), false, QStringLiteral("http://media.ctx.test/"));
    set("domain", QStringLiteral(".example.ctx.test"), QStringLiteral("/"), false, QStringLiteral("http://example.ctx.test/"));
    set("pathed", QString(), QStringLiteral("/media"), false, QStringLiteral("http://media.ctx.test/media/"));
    set("secure", QString(), QStringLiteral("/"), true, QStringLiteral("https://secure.ctx.test/"));
    set("pagehost", QString(), QStringLiteral("/"), false, QStringLiteral("http://www.ctx.test/"));
    // The names are collected in a set, so a cookie that is present twice cannot stand in for one
    // that has not arrived.
    const auto names = [&] {
        QSet<QByteArray> held;
        for (const HttpCookie& cookie : vm.allCookies())
            held.insert(cookie.name);
        return held;
    };
    // The store takes cookies asynchronously, so the cases may start only when the model knows
    // them. More than five is accepted too, since only the five set here matter.
    ASSERT_TRUE(QTest::qWaitFor([&] { return names().size() >= 5; }, 10000)) << names().size();

    struct Case {
        QString media;
        QList<QByteArray> cookies;
    };
    // The path "/media" covers "/media/a.m3u8" but not "/mediafiles/a.m3u8", because the match
    // must end at a slash. A URL without a path is treated like "/". The host-only cookie does not
    // reach sub.media.ctx.test, whereas the domain cookie reaches cdn.example.ctx.test. The secure
    // cookie goes with https only.
    const QList<Case> cases{
        {QStringLiteral("http://media.ctx.test/live.m3u8"), {"hostonly"}},
        {QStringLiteral("http://media.ctx.test"), {"hostonly"}},
        {QStringLiteral("http://media.ctx.test/media/a.m3u8"), {"hostonly", "pathed"}},
        {QStringLiteral("http://media.ctx.test/mediafiles/a.m3u8"), {"hostonly"}},
        {QStringLiteral("http://sub.media.ctx.test/a.m3u8"), {}},
        {QStringLiteral("http://example.ctx.test/a.m3u8"), {"domain"}},
        {QStringLiteral("http://cdn.example.ctx.test/a.m3u8"), {"domain"}},
        {QStringLiteral("http://other.ctx.test/a.m3u8"), {}},
        {QStringLiteral("https://secure.ctx.test/a.m3u8"), {"secure"}},
        {QStringLiteral("http://secure.ctx.test/a.m3u8"), {}},
    };
    for (const Case& c : cases) {
        const auto context = awaitBlocking(vm.playbackContext(QUrl(c.media), tab->id()));
        ASSERT_TRUE(context) << c.media.toStdString();
        QList<QByteArray> got;
        for (const HttpCookie& cookie : context->cookies)
            got.append(cookie.name);
        // Both lists are sorted before the comparison, because the order of the cookies is not
        // part of what is tested.
        std::sort(got.begin(), got.end());
        QList<QByteArray> want = c.cookies;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << c.media.toStdString();
        ASSERT_TRUE(context->userAgent) << c.media.toStdString();
        EXPECT_TRUE(context->userAgent->contains(QStringLiteral("Mozilla"))) << context->userAgent->toStdString();
        EXPECT_EQ(context->pageURL, pageURL);
    }
    // The page's own cookie goes with media on the page's host only.
    const auto onPageHost = awaitBlocking(vm.playbackContext(QUrl(QStringLiteral("http://www.ctx.test/hls/a.m3u8"))));
    // This call names no tab, so it uses the active one, which is still the loaded page at this
    // point.
    ASSERT_TRUE(onPageHost);
    ASSERT_EQ(onPageHost->cookies.size(), 1);
    EXPECT_EQ(onPageHost->cookies.first().name, QByteArray("pagehost"));

    // An id that belongs to no tab gives no context at all. It must not fall back to the active
    // tab, whose page has nothing to do with the request.
    EXPECT_FALSE(awaitBlocking(vm.playbackContext(QUrl(QStringLiteral("http://media.ctx.test/a.m3u8")), QUuid::createUuid())));
    // A tab that never loaded a page still has the engine's user agent, and nothing else.
    BrowserTab* fresh = vm.addTab();
    const auto agentOnly = awaitBlocking(vm.playbackContext(QUrl(QStringLiteral("http://other.ctx.test/a.m3u8")), fresh->id()));
    ASSERT_TRUE(agentOnly);
    // No cookie was set for other.ctx.test, so the list is empty because of the media host and not
    // because the tab is new.
    EXPECT_TRUE(agentOnly->cookies.isEmpty());
    EXPECT_FALSE(agentOnly->pageURL);
    EXPECT_TRUE(agentOnly->userAgent && !agentOnly->userAgent->isEmpty());
    // No tab id: the active tab, now the fresh one.
    const auto active = awaitBlocking(vm.playbackContext(QUrl(QStringLiteral("http://media.ctx.test/a.m3u8"))));
    ASSERT_TRUE(active);
    EXPECT_FALSE(active->pageURL);
    // The cookie is the host-only one for media.ctx.test; "pathed" does not fit "/a.m3u8". Cookies
    // follow the media host even when the tab has no page URL.
    ASSERT_EQ(active->cookies.size(), 1);
}

// Nothing is loaded here: the rules are called directly with a URL, a type, a source and a page,
// and the second rule, whether to sniff, is asked only about rejected candidates.
TEST_F(MediaDetectionTest, CandidatesAreAcceptedByExtensionURLTextOrType)
{
    WebBrowserViewModel& vm = makeModel();
    const std::optional<QUrl> anyPage = QUrl(QStringLiteral("http://site.test/watch"));
    const std::optional<QUrl> threadsPage = QUrl(QStringLiteral("https://www.threads.com/@someone"));
    const std::optional<QUrl> cdnPage = QUrl(QStringLiteral("https://scontent.cdninstagram.com/page"));
    struct Case {
        QString url;
        QString type;
        Source source;
        std::optional<QUrl> page;
        QSet<QString> optional;  // the switched-on optional extensions
        bool accepted;
        // For accepted rows this value is not compared.
        bool sniffed;  // would be sniffed when rejected
    };
    const QSet<QString> mp4{QStringLiteral("mp4")};
    const QSet<QString> none;
    // ".m3u8x" must not pass as ".m3u8". dash needs "mpd" and video/mp2t needs "ts"; when rejected
    // they are not sniffed, unlike text/plain, which may hide a playlist. The source threadsFeed
    // alone is not enough: the page must be on Threads, and a page on the media host does not
    // count. Media hosts of Threads are accepted with every option off, provided the extension or
    // the type points to video.
    const QList<Case> cases{
        {"http://a.test/live.m3u8?token=1", "", Source::videoTag, anyPage, mp4, true, false},
        {"http://a.test/LIVE.M3U8", "", Source::videoTag, anyPage, none, true, false},
        {"http://a.test/play?u=x.m3u8&b=1", "", Source::networkXHR, anyPage, none, true, false},
        {"http://a.test/live.m3u8x", "", Source::videoTag, anyPage, mp4, false, false},
        {"http://a.test/clip.mp4", "video/mp4", Source::videoTag, anyPage, mp4, true, false},
        {"http://a.test/clip.mp4", "video/mp4", Source::videoTag, anyPage, none, false, false},
        {"http://a.test/stream", "Application/X-MpegURL", Source::networkFetch, anyPage, none, true, false},
        {"http://a.test/stream", "application/dash+xml", Source::networkFetch, anyPage, mp4, false, false},
        {"http://a.test/stream", "application/dash+xml", Source::networkFetch, anyPage, {"mpd"}, true, false},
        {"http://a.test/seg", "video/mp2t", Source::networkFetch, anyPage, mp4, false, false},
        {"http://a.test/seg", "video/mp2t", Source::networkFetch, anyPage, {"ts"}, true, false},
        {"http://a.test/stream", "text/plain; charset=utf-8", Source::networkFetch, anyPage, mp4, false, true},
        {"http://a.test/stream.m3u", "text/plain", Source::networkFetch, anyPage, none, true, false},
        {"http://a.test/anything", "", Source::threadsFeed, threadsPage, none, true, false},
        {"http://a.test/anything", "", Source::threadsFeed, cdnPage, none, false, false},
        {"https://video.fbcdn.net/v/clip.mp4?x=1", "", Source::networkFetch, anyPage, none, true, false},
        {"https://scontent.cdninstagram.com/v/stream", "video/quicktime", Source::networkXHR, anyPage, none, true, false},
        {"https://scontent.cdninstagram.com/v/stream", "", Source::networkXHR, anyPage, none, false, false},
    };
    for (const Case& c : cases) {
        // All rows share one model, so the switches must be set anew before each question or the
        // previous row would decide.
        vm.setEnabledOptionalExtensions(c.optional);
        const QUrl url(c.url);
        const bool accepted = vm.acceptsMediaCandidate(url, c.type, c.source, c.page);
        EXPECT_EQ(accepted, c.accepted) << c.url.toStdString() << " " << c.type.toStdString();
        if (!accepted) {
            EXPECT_EQ(WebBrowserViewModel::shouldSniffPlaylist(url, c.type), c.sniffed) << c.url.toStdString();
        }
    }
}

// Two URLs with equal keys count as the same media, so the key decides which reports are
// duplicates.
TEST(WebBrowserMediaKeyTest, PlaylistsCountWithoutQueryOtherMediaByTheirWholeText)
{
    struct Case {
        QString a;
        QString b;
        bool same;
    };
    // A token or a fragment does not make a new playlist, whatever the capitals of its extension.
    // An mp4 keeps its query, since x=1 and x=2 may be different clips. "/play?u=x.m3u8" is a
    // playlist only by its query, so the whole text counts there too. The port is part of the key.
    const QList<Case> cases{
        {"http://a.test/live.m3u8?token=1", "http://a.test/live.m3u8?token=2#t", true},
        {"http://a.test/LIVE.M3U8?token=1", "http://a.test/LIVE.M3U8", true},
        {"http://a.test/list.m3u?x", "http://a.test/list.m3u", true},
        {"http://a.test/clip.mp4?x=1", "http://a.test/clip.mp4?x=2", false},
        {"http://a.test/play?u=x.m3u8&t=1", "http://a.test/play?u=x.m3u8&t=2", false},
        {"http://a.test:8080/live.m3u8", "http://a.test/live.m3u8", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WebBrowserViewModel::mediaKey(QUrl(c.a)) == WebBrowserViewModel::mediaKey(QUrl(c.b)), c.same)
            << c.a.toStdString() << " " << c.b.toStdString();
}

// A message is taken only if its prefix, the script it comes from, its frame part and its body all
// pass. The refused cases each break one of these and keep the others valid.
TEST(ScriptMessageBridgeTest, TakesOnlyMarkedMessagesOfOurScripts)
{
    ScriptMessageBridge bridge(QStringList{QStringLiteral("videoDetector")});
    // A second bridge with the same handler name, needed to show that each bridge has a prefix of
    // its own.
    ScriptMessageBridge another(QStringList{QStringLiteral("videoDetector")});
    QWebEnginePage page;
    // Installing is what makes the name "ours" known to the bridge. The script does nothing,
    // because the messages are handed to take() directly and no page is loaded.
    bridge.install(&page, QStringLiteral("ours"), QStringLiteral("void 0;"), QWebEngineScript::DocumentCreation);
    const QString ours = ScriptMessageBridge::scriptSourceID(QStringLiteral("ours"));
    // The frame part is one JSON object in front of the body, with the keys top, origin,
    // sameOrigin, ancestors and url. The loop near the end shows that a missing key, a text for
    // top or a number among the ancestors is enough to refuse the message.
    const QString frame = QStringLiteral("{\"top\":false,\"origin\":\"http://127.0.0.2\",\"sameOrigin\":false,\"ancestors\":[\"http://127.0.0.1\"],\"url\":\"http://127.0.0.2/f.html\"}");
    // The form after the prefix is the handler name, a colon, the frame as JSON, a line break and
    // the body as JSON.
    const QString body = QStringLiteral("videoDetector:") + frame + QStringLiteral("\n{\"src\":\"http://127.0.0.1/a.m3u8\"}");

    const auto taken = bridge.take(bridge.messagePrefix() + body, ours);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->name, QStringLiteral("videoDetector"));
    EXPECT_EQ(taken->body.toObject().value(QStringLiteral("src")).toString(), QStringLiteral("http://127.0.0.1/a.m3u8"));
    // The frame values must arrive unchanged. The first false says that this is not the top frame,
    // the second that its origin differs from the top one.
    EXPECT_EQ(taken->frame, (ScriptMessageBridge::Frame{false, QStringLiteral("http://127.0.0.2"), false, QStringList{QStringLiteral("http://127.0.0.1")},
                                                        QStringLiteral("http://127.0.0.2/f.html")}));

    EXPECT_FALSE(bridge.take(another.messagePrefix() + body, ours)) << "another nonce";
    EXPECT_FALSE(bridge.take(bridge.messagePrefix() + body, QStringLiteral("http://127.0.0.1/page.html"))) << "the page's own script";
    // The id has the right form, but no script named "theirs" was installed in this bridge, so the
    // form alone does not count.
    EXPECT_FALSE(bridge.take(bridge.messagePrefix() + body, ScriptMessageBridge::scriptSourceID(QStringLiteral("theirs"))));
    EXPECT_FALSE(bridge.take(body, ours)) << "no marker";
    // Set between brackets, this body would read as two arrays in a row. The body must be exactly
    // one JSON value, with nothing behind it.
    EXPECT_FALSE(bridge.take(bridge.messagePrefix() + QStringLiteral("videoDetector:") + frame + QStringLiteral("\n{\"src\":1}],[2"), ours)) << "two values";
    EXPECT_FALSE(bridge.take(bridge.messagePrefix() + QStringLiteral("videoDetector:") + frame + QStringLiteral("\n{"), ours)) << "not JSON";
    // The frame's part is the prelude's: without it, or not of its form, nothing is taken.
    for (const QString& badFrame : {QString(), QStringLiteral("{\"top\":true}"), QStringLiteral("[true]"),
                                    QStringLiteral("{\"top\":true,\"sameOrigin\":true,\"ancestors\":null,\"url\":\"\"}"),
                                    QStringLiteral("{\"top\":\"yes\",\"origin\":\"null\",\"sameOrigin\":true,\"ancestors\":null,\"url\":\"\"}"),
                                    QStringLiteral("{\"top\":true,\"origin\":\"null\",\"sameOrigin\":true,\"ancestors\":[1],\"url\":\"\"}")})
        EXPECT_FALSE(bridge.take(bridge.messagePrefix() + QStringLiteral("videoDetector:") + badFrame + QStringLiteral("\n{\"src\":\"http://127.0.0.1/a.m3u8\"}"), ours))
            << badFrame.toStdString();
    // Here the body stands where the frame belongs and there is no line break. It must not be
    // taken as a message whose frame is simply unknown.
    EXPECT_FALSE(bridge.take(bridge.messagePrefix() + QStringLiteral("videoDetector:{\"src\":\"http://127.0.0.1/a.m3u8\"}"), ours)) << "no frame";
}

}  // namespace
