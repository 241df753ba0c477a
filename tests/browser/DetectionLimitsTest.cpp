// What a page can make detection do: messages in bulk, oversized messages, addresses that are
// not on the web, more playlist candidates than a tab may sniff at once. Real Qt WebEngine
// pages on 127.0.0.1 post through the same bridge as the detection scripts.
#include "BrowserTestSupport.h"

#include "browser/CoalescedNotifier.h"
#include "browser/ScriptMessageBridge.h"
#include "browser/SniffSlots.h"

#include <QEventLoop>
#include <QTimer>
#include <QJsonObject>
#include <QWebEngineScript>

#include <gtest/gtest.h>

namespace {

using Response = HttpTestServer::Response;

class DetectionLimitsTest : public BrowserTest {};

// Runs the event loop as the application does, without the pauses of QTest::qWaitFor, which
// would let one engine message through per pause.
bool runUntil(const std::function<bool()>& done, int timeoutMs)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(5);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    if (!done())
        loop.exec();
    return done();
}

QStringList recordedURLs(const QList<DetectedMediaItem>& items)
{
    QStringList urls;
    for (const DetectedMediaItem& item : items)
        urls.append(item.url.toString(QUrl::FullyEncoded));
    return urls;
}

TEST_F(DetectionLimitsTest, ABurstKeepsTheCapAndOnlyWebAndBlobAddressesAndDropsOversizedMessages)
{
    // The page posts first what must be refused, then one blob, then 20,000 distinct playlists.
    const QByteArray script =
        "var post = window.webkit.messageHandlers.videoDetector;"
        "post.postMessage({ src: 'file:///etc/hostname.m3u8' });"
        "post.postMessage({ src: 'javascript:alert(1)//.m3u8' });"
        "post.postMessage({ src: 'data:application/x-mpegURL;base64,I0VYVE0zVQ==', type: 'application/x-mpegURL' });"
        "post.postMessage({ src: 'ftp://127.0.0.1/live.m3u8' });"
        "post.postMessage({ src: location.origin + '/huge.m3u8', pad: new Array(1024 * 1024).join('x') });"
        "post.postMessage({ src: 'blob:' + location.origin + '/5d4e', type: 'application/x-mpegURL' });"
        "for (var i = 0; i < 20000; i++) post.postMessage({ src: location.origin + '/burst/' + i + '.m3u8' });"
        "document.title = 'posted';";
    server.route("/burst.html", Response::text(page("Burst", "<script>" + script + "</script>"), "text/html"));
    WebBrowserViewModel& vm = makeModel();
    QSignalSpy listChanged(&vm, &WebBrowserViewModel::allDetectedMediaChanged);
    vm.navigate(server.url(QStringLiteral("/burst.html")));
    BrowserTab* tab = vm.activeTab();
    // The title changes after the last message: every message has been handled by then.
    ASSERT_TRUE(runUntil([&] { return tab->title() == QStringLiteral("posted"); }, 60000));

    const QStringList urls = recordedURLs(tab->detectedMedia());
    EXPECT_EQ(urls.size(), BrowserTab::maxDetectedMedia);
    EXPECT_EQ(vm.allDetectedMedia().size(), BrowserTab::maxDetectedMedia);
    const QString origin = server.url(QStringLiteral("/")).toString().chopped(1);
    ASSERT_FALSE(urls.isEmpty());
    EXPECT_EQ(urls.first(), QStringLiteral("blob:") + origin + QStringLiteral("/5d4e"));
    EXPECT_EQ(urls.at(1), origin + QStringLiteral("/burst/0.m3u8"));
    EXPECT_EQ(urls.last(), origin + QStringLiteral("/burst/498.m3u8"));
    for (const QString& url : urls) {
        EXPECT_TRUE(url.startsWith(QLatin1String("http://")) || url.startsWith(QLatin1String("blob:"))) << url.toStdString();
        EXPECT_FALSE(url.contains(QLatin1String("huge"))) << "an oversized message is not read";
    }
    // The blob stays recorded but is never listed.
    EXPECT_EQ(vm.visibleDetectedMedia().size(), BrowserTab::maxDetectedMedia - 1);
    // The list told its watchers a few times, not once per item.
    EXPECT_LT(listChanged.count(), 50) << listChanged.count();
}

TEST_F(DetectionLimitsTest, ListSignalsAreFoldedWhileTheStateIsCurrentAtOnce)
{
    WebBrowserViewModel& vm = makeModel();
    BrowserTab* tab = vm.activeTab();
    QSignalSpy listChanged(&vm, &WebBrowserViewModel::allDetectedMediaChanged);
    QSignalSpy tabChanged(&vm, &WebBrowserViewModel::tabChanged);
    for (int i = 0; i < 3; ++i)
        vm.handleScriptMessage(tab, QStringLiteral("videoDetector"),
                               QJsonObject{{"src", QStringLiteral("http://127.0.0.1:9/turn/%1.m3u8").arg(i)}});
    EXPECT_EQ(vm.allDetectedMedia().size(), 3);
    EXPECT_EQ(tab->detectedMedia().size(), 3);
    EXPECT_EQ(listChanged.count(), 0);
    EXPECT_EQ(tabChanged.count(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(listChanged.count(), 0);  // not in the next turn either
    ASSERT_TRUE(listChanged.wait(2000));
    QTest::qWait(CoalescedNotifier::defaultIntervalMs * 2);
    EXPECT_EQ(listChanged.count(), 1);
    EXPECT_EQ(tabChanged.count(), 1);
    // A duplicate changes nothing and tells nobody.
    vm.handleScriptMessage(tab, QStringLiteral("videoDetector"), QJsonObject{{"src", QStringLiteral("http://127.0.0.1:9/turn/0.m3u8?t=2")}});
    QTest::qWait(CoalescedNotifier::defaultIntervalMs * 2);
    EXPECT_EQ(listChanged.count(), 1);
    EXPECT_EQ(vm.allDetectedMedia().size(), 3);
}

TEST_F(DetectionLimitsTest, ATabSniffsAtMostFourCandidatesAtOnceAndTheRestInTurn)
{
    constexpr int candidates = 10;
    for (int i = 0; i < candidates; ++i) {
        Response slow = Response::text("#EXTM3U\n");
        slow.delayMs = 600;
        server.route("/slow" + QByteArray::number(i), slow);
    }
    server.route("/page.html", Response::text(page("Sniffing"), "text/html"));
    WebBrowserViewModel& vm = makeModel();
    vm.navigate(server.url(QStringLiteral("/page.html")));
    BrowserTab* tab = vm.activeTab();
    ASSERT_TRUE(waitForLoad(tab));
    BrowserTab* other = vm.addTab(server.url(QStringLiteral("/page.html")));
    ASSERT_TRUE(waitForLoad(other));
    const auto asked = [&] {
        int count = 0;
        for (int i = 0; i < candidates; ++i)
            count += server.requestCount("/slow" + QByteArray::number(i));
        return count;
    };
    for (int i = 0; i < candidates; ++i)
        vm.handleScriptMessage(tab, QStringLiteral("videoDetector"),
                               QJsonObject{{"src", server.url(QStringLiteral("/slow%1").arg(i)).toString()}, {"type", "text/plain"}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked() == SniffSlots::maxRunning; }, 5000)) << asked();
    QTest::qWait(300);
    EXPECT_EQ(asked(), SniffSlots::maxRunning);  // the others wait while the first four run
    // Another tab's candidate does not wait for this tab's queue.
    Response quick = Response::text("#EXTM3U\n");
    server.route("/quick", quick);
    vm.handleScriptMessage(other, QStringLiteral("videoDetector"),
                           QJsonObject{{"src", server.url(QStringLiteral("/quick")).toString()}, {"type", "text/plain"}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return other->detectedMedia().size() == 1; }, 5000));
    EXPECT_EQ(asked(), SniffSlots::maxRunning);

    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->detectedMedia().size() == candidates; }, 20000)) << tab->detectedMedia().size();
    EXPECT_EQ(asked(), candidates);  // each once
}

TEST(ScriptMessageBridgeLimitTest, AMessageOver64KiBIsDroppedUnread)
{
    ScriptMessageBridge bridge(QStringList{QStringLiteral("videoDetector")});
    QWebEnginePage page;
    bridge.install(&page, QStringLiteral("ours"), QStringLiteral("void 0;"), QWebEngineScript::DocumentCreation);
    const QString ours = ScriptMessageBridge::scriptSourceID(QStringLiteral("ours"));
    const auto message = [&](qsizetype padding, const QString& unit) {
        return bridge.messagePrefix()
            + QStringLiteral("videoDetector:{\"top\":true,\"sameOrigin\":true,\"ancestors\":[],\"url\":\"http://127.0.0.1/\"}\n")
            + QStringLiteral("{\"src\":\"http://127.0.0.1/a.m3u8\",\"pad\":\"")
            + unit.repeated(padding) + QStringLiteral("\"}");
    };
    EXPECT_TRUE(bridge.take(message(60 * 1024, QStringLiteral("x")), ours));
    EXPECT_FALSE(bridge.take(message(1024 * 1024, QStringLiteral("x")), ours)) << "1 MB";
    EXPECT_FALSE(bridge.take(message(65 * 1024, QStringLiteral("x")), ours));
    // Counted in UTF-8 bytes: 30,000 three-byte characters are over the limit.
    EXPECT_FALSE(bridge.take(message(30000, QStringLiteral("\u3042")), ours));
}

}  // namespace
