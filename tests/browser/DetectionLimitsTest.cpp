// What a page can make detection do: messages in bulk, oversized messages, addresses that are
// not on the web or too long, more playlist candidates than a tab may sniff at once or in one
// load, a flood of large candidates for seconds. Real Qt WebEngine pages on 127.0.0.1 post
// through the same bridge as the detection scripts.
#include "BrowserTestSupport.h"

#include "browser/CoalescedNotifier.h"
#include "browser/MediaDetector.h"
#include "browser/ScriptMessageBridge.h"
#include "browser/SniffSlots.h"
#include "support/PageScript.h"
#include "support/ProcessMemory.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QJsonObject>
#include <QWebEngineScript>

#include <gtest/gtest.h>

#include <iostream>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's own call (its header is not installed with GCC's runtime here).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

using Response = HttpTestServer::Response;

class DetectionLimitsTest : public BrowserTest {
protected:
    // Loads `url` in the tab anew and waits until it has loaded (a load of the address the tab
    // already shows has started only once the engine says so).
    static bool loadAnew(WebBrowserViewModel& vm, BrowserTab* tab, const QUrl& url)
    {
        QSignalSpy started(tab->page(), &QWebEnginePage::loadStarted);
        vm.navigate(url);
        return QTest::qWaitFor([&] { return !started.isEmpty(); }, 20000) && waitForLoad(tab);
    }
};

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

// Runs the event loop for `ms`.
void runFor(int ms)
{
    runUntil([] { return false; }, ms);
}

#if defined(__SANITIZE_ADDRESS__)
// What the process holds, in bytes. Under the address sanitizer freed blocks wait in its
// quarantine (256 MB by default), which the resident size counts: the heap's live bytes are
// what the process holds there.
qint64 heldBytes()
{
    return qint64(__sanitizer_get_current_allocated_bytes());
}
#else
// What the process holds, in bytes: its resident memory.
qint64 heldBytes()
{
    return residentBytes();
}
#endif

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
            + QStringLiteral("videoDetector:{\"top\":true,\"origin\":\"http://127.0.0.1\",\"sameOrigin\":true,\"ancestors\":[],\"url\":\"http://127.0.0.1/\"}\n")
            + QStringLiteral("{\"src\":\"http://127.0.0.1/a.m3u8\",\"pad\":\"")
            + unit.repeated(padding) + QStringLiteral("\"}");
    };
    EXPECT_TRUE(bridge.take(message(60 * 1024, QStringLiteral("x")), ours));
    EXPECT_FALSE(bridge.take(message(1024 * 1024, QStringLiteral("x")), ours)) << "1 MB";
    EXPECT_FALSE(bridge.take(message(65 * 1024, QStringLiteral("x")), ours));
    // Counted in UTF-8 bytes: 30,000 three-byte characters are over the limit.
    EXPECT_FALSE(bridge.take(message(30000, QStringLiteral("\u3042")), ours));
}

TEST_F(DetectionLimitsTest, AFloodOfLargeCandidatesLeavesMemoryAndTheMainThreadFree)
{
    // 2,000 candidates of 30 KB a second for 10 s: half with an address of 30 KB, half with a
    // short address (text/plain, so each is a sniff) and 30 KB beside it. Each timer turn posts
    // what the time calls for, so throttled timers do not lower the rate.
    const QByteArray script =
        "var post = window.webkit.messageHandlers.videoDetector;"
        "var pad = new Array(30 * 1024).join('x');"
        "var sent = 0, start = Date.now();"
        "var timer = setInterval(function () {"
        "  var elapsed = Date.now() - start;"
        "  if (elapsed >= 10000) { clearInterval(timer); document.title = 'flood over'; return; }"
        "  for (; sent < elapsed * 2; sent++) {"
        "    if (sent % 2) post.postMessage({ src: location.origin + '/flood/' + sent, type: 'text/plain', pad: pad });"
        "    else post.postMessage({ src: location.origin + '/flood/' + sent + '?' + pad, type: 'text/plain' });"
        "  }"
        "}, 10);";
    server.route("/blank.html", Response::text(page("Blank"), "text/html"));
    server.route("/flood.html", Response::text(page("Flood", "<script>" + script + "</script>"), "text/html"));
    server.setFallback([](const HttpTestServer::Request&) { return Response::text("not a playlist\n"); });
    const auto sniffs = [&] {
        int count = 0;
        for (const HttpTestServer::Request& request : server.requests())
            count += request.path.startsWith("/flood/") ? 1 : 0;
        return count;
    };

    WebBrowserViewModel& vm = makeModel();
    BrowserTab* tab = vm.activeTab();
    // The engine's own start is not the flood's: memory is counted from a loaded page on.
    vm.navigate(server.url(QStringLiteral("/blank.html")));
    ASSERT_TRUE(runUntil([&] { return tab->title() == QStringLiteral("Blank") && !tab->isLoading(); }, 20000));
    runFor(500);
    const qint64 before = heldBytes();
    ASSERT_GT(before, 0);

    // How late a 10 ms timer fires is how long the main thread was held.
    qint64 peak = before;
    qint64 longestGap = 0;
    QElapsedTimer sinceTick;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, sinceTick.restart() - 10);
        peak = std::max(peak, heldBytes());
    });
    int messages = 0;
    QObject::connect(tab->page(), &WebPage::consoleMessage, [&](auto, const QString& text, int, const QString&) {
        messages += text.startsWith(vm.scriptBridge().messagePrefix()) ? 1 : 0;
    });
    QElapsedTimer flood;
    flood.start();
    vm.navigate(server.url(QStringLiteral("/flood.html")));
    sinceTick.start();
    tick.start(10);
    ASSERT_TRUE(runUntil([&] { return tab->title() == QStringLiteral("flood over"); }, 40000));
    const double seconds = flood.elapsed() / 1000.0;

    // A playlist posted after the flood is recorded at once.
    runFor(50);
    QElapsedTimer afterFlood;
    afterFlood.start();
    tab->page()->runJavaScript(QStringLiteral("window.webkit.messageHandlers.videoDetector.postMessage({ src: location.origin + '/after.m3u8' });"));
    ASSERT_TRUE(runUntil([&] { return !tab->detectedMedia().isEmpty(); }, 5000));
    EXPECT_LT(afterFlood.elapsed(), 1000);
    EXPECT_EQ(tab->detectedMedia().first().url, server.url(QStringLiteral("/after.m3u8")));
    runFor(1000);
    tick.stop();

    EXPECT_LT(peak - before, 100 * 1024 * 1024) << (peak - before) / (1024 * 1024) << " MB";
    std::cout << "growth " << (peak - before) / (1024 * 1024) << " MB, longest gap " << longestGap << " ms, " << messages
              << " messages, " << sniffs() << " sniffs in " << seconds << " s" << std::endl;
    EXPECT_LT(longestGap, 200) << longestGap << " ms";
    // The page let through what its rate allows, not the 20,000 it posted.
    EXPECT_GE(messages, ScriptMessageBridge::messageBurst);
    EXPECT_LE(messages, ScriptMessageBridge::messageBurst + ScriptMessageBridge::messagesPerSecond * (seconds + 1) + 1);
    // Far more short candidates than the budget came through; no more than it was asked.
    EXPECT_EQ(sniffs(), MediaDetector::sniffBudget);
}

TEST_F(DetectionLimitsTest, AnAddressOver8KiBIsDroppedAndEachLoadSniffsAtMostItsBudget)
{
    server.route("/page.html", Response::text(page("Budget"), "text/html"));
    server.setFallback([](const HttpTestServer::Request&) { return Response::text("not a playlist\n"); });
    WebBrowserViewModel& vm = makeModel();
    BrowserTab* tab = vm.activeTab();
    vm.navigate(server.url(QStringLiteral("/page.html")));
    ASSERT_TRUE(waitForLoad(tab));
    const QString origin = server.url(QStringLiteral("/")).toString().chopped(1);
    const auto asked = [&](const QByteArray& path) { return server.requestCount(path); };
    const auto post = [&](const QString& src) {
        vm.handleScriptMessage(tab, QStringLiteral("videoDetector"), QJsonObject{{"src", src}, {"type", "text/plain"}});
    };

    // Counted in UTF-8 bytes of the address as posted.
    struct Length {
        const char* path;
        QString unit;
        qsizetype bytes;
        bool sniffed;
    };
    const QList<Length> lengths{
        {"/len/ascii-fits", QStringLiteral("x"), MediaDetector::maxCandidateAddressBytes, true},
        {"/len/ascii-over", QStringLiteral("x"), MediaDetector::maxCandidateAddressBytes + 1, false},
        {"/len/wide-fits", QStringLiteral("\u3042"), MediaDetector::maxCandidateAddressBytes - 2, true},
        {"/len/wide-over", QStringLiteral("\u3042"), MediaDetector::maxCandidateAddressBytes + 1, false},
    };
    for (const Length& l : lengths) {
        QString src = origin + QString::fromLatin1(l.path) + QLatin1Char('?');
        while (src.toUtf8().size() + l.unit.toUtf8().size() <= l.bytes)
            src += l.unit;
        while (src.toUtf8().size() < l.bytes)
            src += QLatin1Char('y');
        ASSERT_EQ(src.toUtf8().size(), l.bytes) << l.path;
        post(src);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked("/len/ascii-fits") == 1 && asked("/len/wide-fits") == 1; }, 10000));
    for (const Length& l : lengths)
        EXPECT_EQ(asked(l.path), l.sniffed ? 1 : 0) << l.path;

    // The load has sent 2 of its sniffs; 520 more candidates get 498 more.
    const auto budgetSniffs = [&] {
        int count = 0;
        for (const HttpTestServer::Request& request : server.requests())
            count += request.path.startsWith("/budget/") ? 1 : 0;
        return count;
    };
    for (int i = 0; i < 520; ++i)
        post(origin + QStringLiteral("/budget/%1").arg(i));
    const int left = MediaDetector::sniffBudget - 2;
    ASSERT_TRUE(QTest::qWaitFor([&] { return budgetSniffs() >= left; }, 30000)) << budgetSniffs();
    QTest::qWait(500);
    EXPECT_EQ(budgetSniffs(), left);
    EXPECT_EQ(vm.playlistSniffResults().size(), MediaDetector::sniffBudget);

    // A move inside the document is no new load; a new load is.
    evaluatePageScript(tab->page(), QStringLiteral("location.hash = 'moved'; history.pushState({}, '', '/pushed.html'); 1"));
    QTest::qWait(300);
    post(origin + QStringLiteral("/budget/same-document"));
    QTest::qWait(500);
    EXPECT_EQ(asked("/budget/same-document"), 0);
    ASSERT_TRUE(loadAnew(vm, tab, server.url(QStringLiteral("/page.html"))));
    post(origin + QStringLiteral("/budget/next-load"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return asked("/budget/next-load") == 1; }, 10000));
    // The sniff ends with its answer recorded, not with the request on its way.
    const QString nextLoad = server.url(QStringLiteral("/budget/next-load")).toString(QUrl::FullyEncoded);
    EXPECT_TRUE(QTest::qWaitFor([&] { return vm.playlistSniffResults().contains(nextLoad); }, 10000));
}

TEST_F(DetectionLimitsTest, TheSniffAnswersKeptAreTheOnesUsedLast)
{
    server.route("/page.html", Response::text(page("Answers"), "text/html"));
    server.setFallback([](const HttpTestServer::Request&) { return Response::text("not a playlist\n"); });
    WebBrowserViewModel& vm = makeModel();
    BrowserTab* tab = vm.activeTab();
    const QString origin = server.url(QStringLiteral("/")).toString().chopped(1);
    const auto path = [](int i) { return "/answer/" + QByteArray::number(i); };
    const auto post = [&](int i) {
        vm.handleScriptMessage(tab, QStringLiteral("videoDetector"),
                               QJsonObject{{"src", origin + QString::fromLatin1(path(i))}, {"type", "text/plain"}});
    };
    const auto settled = [&](int answers) {
        return QTest::qWaitFor([&] { return vm.playlistSniffResults().size() == answers; }, 30000);
    };
    // Each load sniffs at most its budget: the answers are gathered over loads.
    const int loads = MediaDetector::maxSniffResults / MediaDetector::sniffBudget;
    for (int load = 0; load < loads; ++load) {
        ASSERT_TRUE(loadAnew(vm, tab, server.url(QStringLiteral("/page.html"))));
        for (int i = load * MediaDetector::sniffBudget; i < (load + 1) * MediaDetector::sniffBudget; ++i)
            post(i);
        ASSERT_TRUE(settled((load + 1) * MediaDetector::sniffBudget)) << vm.playlistSniffResults().size();
    }
    ASSERT_EQ(vm.playlistSniffResults().size(), MediaDetector::maxSniffResults);
    ASSERT_TRUE(loadAnew(vm, tab, server.url(QStringLiteral("/page.html"))));
    // The oldest answer is used again; the next one in age is the one that makes room.
    post(0);
    post(MediaDetector::maxSniffResults);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requestCount(path(MediaDetector::maxSniffResults)) == 1; }, 10000));
    QTest::qWait(200);
    EXPECT_EQ(vm.playlistSniffResults().size(), MediaDetector::maxSniffResults);
    post(0);
    post(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requestCount(path(1)) == 2; }, 10000));
    // Its answer is recorded again before the test ends (no sniff left on its way).
    const QString again = origin + QString::fromLatin1(path(1));
    EXPECT_TRUE(QTest::qWaitFor([&] { return vm.playlistSniffResults().contains(again); }, 10000));
    EXPECT_EQ(server.requestCount(path(0)), 1);
}

}  // namespace
