// The deep scan on real pages served from 127.0.0.1 (and 127.0.0.2 as another origin).
#include "BrowserTestSupport.h"

#include "browser/DeepScan.h"

#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using Type = DeepScanItem::SourceType;

class DeepScanTest : public BrowserTest {
protected:
    // runDeepScan() returns before the page has answered, so the end is seen by the scanning flag.
    // True means only that the scan ended, not that it found something.
    bool scanAndWait(WebBrowserViewModel& browser)
    {
        browser.runDeepScan();
        return QTest::qWaitFor([&] { return !browser.isDeepScanning(); }, 20000);
    }
    // Compares only the end of the address, so callers need not repeat the server's origin. The
    // pointer leads into `items`, which must outlive it unchanged; null means no match.
    static const DeepScanItem* find(const QList<DeepScanItem>& items, Type type, const QString& urlEnd, int depth)
    {
        for (const DeepScanItem& item : items) {
            if (item.sourceType == type && item.url.endsWith(urlEnd) && item.depth == depth)
                return &item;
        }
        return nullptr;
    }
};

TEST_F(DeepScanTest, APageAndItsFramesGiveTheirMediaOncePerDepth)
{
    // Another host address makes another origin, so the browser keeps the page's scripts out of
    // this frame.
    HttpTestServer other;
    ASSERT_TRUE(other.listen(QStringLiteral("127.0.0.2")));
    other.route("/cross.html", HttpTestServer::Response::text(page("Cross", "<video src='/hidden.mp4'></video>"), "text/html"));
    // The frame repeats /live.m3u8 from the outer page, to show that findings are told apart by
    // depth as well as by address.
    server.route("/frame.html", HttpTestServer::Response::text(
                                    page("Frame", "<video src='/inner.mp4'></video><div data-hls='/live.m3u8'></div>"), "text/html"));
    const QByteArray body = "<video id='main' class='player big' src='/movie.mp4'></video>"
                            "<video><source src='/alt.webm' type='video/x-unplayable'></video>"
                            "<audio src='/song.mp3'></audio>"
                            "<div data-mp4='/CLIP.MP4'></div>"
                            "<div data-hls='/live.m3u8' data-src='/live.m3u8'></div>"
                            "<iframe src='/frame.html'></iframe>"
                            "<iframe src='" + other.url("/cross.html").toEncoded() + "' id='ad'></iframe>";
    server.route("/media.html", HttpTestServer::Response::text(page("Media", body), "text/html"));

    WebBrowserViewModel& browser = makeModel();
    browser.navigate(server.url("/media.html"));
    ASSERT_TRUE(waitForLoad(browser.activeTab()));
    QTest::qWait(300);  // the frames finish too
    // Stands for a playlist that was detected earlier in this tab. It is put in place before the
    // scan, which marks findings whose address is already known.
    DetectedMediaItem known{QUuid::createUuid(), browser.activeTab()->id(), server.url("/live.m3u8"), QString(),
                            DetectedMediaItem::DetectionSource::networkFetch, QDateTime::currentDateTimeUtc(), std::nullopt};
    browser.setAllDetectedMedia({known});

    ASSERT_TRUE(scanAndWait(browser));
    EXPECT_TRUE(browser.isDeepScanVisible());
    // A local list keeps the pointers returned by find() valid for the rest of the test.
    const QList<DeepScanItem> items = browser.activeTab()->deepScanResults();

    const DeepScanItem* movie = find(items, Type::videoTag, QStringLiteral("/movie.mp4"), 0);
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->tagName, QStringLiteral("VIDEO"));
    EXPECT_EQ(movie->attributes.value(QStringLiteral("id")), QStringLiteral("main"));
    EXPECT_EQ(movie->attributes.value(QStringLiteral("class")), QStringLiteral("player big"));
    // At depth 0 the parent frame is the page itself; for the video at depth 1 below it is the
    // frame's own address.
    EXPECT_EQ(movie->parentFrameURL, server.url("/media.html").toString());
    const DeepScanItem* source = find(items, Type::sourceTag, QStringLiteral("/alt.webm"), 0);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->tagName, QStringLiteral("SOURCE"));
    EXPECT_EQ(source->attributes.value(QStringLiteral("type")), QStringLiteral("video/x-unplayable"));
    const DeepScanItem* song = find(items, Type::audioTag, QStringLiteral("/song.mp3"), 0);
    ASSERT_NE(song, nullptr);
    // The audio tag sets no size, yet both values are present, as the text "0".
    EXPECT_EQ(song->attributes.value(QStringLiteral("width")), QStringLiteral("0"));
    EXPECT_EQ(song->attributes.value(QStringLiteral("height")), QStringLiteral("0"));

    // A data attribute in capitals is not found; one URL twice at one depth is one finding.
    EXPECT_EQ(find(items, Type::dataAttribute, QStringLiteral("/CLIP.MP4"), 0), nullptr);
    const DeepScanItem* live = find(items, Type::dataAttribute, QStringLiteral("/live.m3u8"), 0);
    ASSERT_NE(live, nullptr);
    EXPECT_TRUE(live->isAlreadyDetected);
    // One element carries the address in both data-hls and data-src, so without the merging this
    // count would be 2.
    int liveAtZero = 0;
    for (const DeepScanItem& item : items)
        liveAtZero += item.url.endsWith(QStringLiteral("/live.m3u8")) && item.depth == 0;
    EXPECT_EQ(liveAtZero, 1);

    // The same-origin frame is listed and scanned; the other origin's only listed.
    EXPECT_NE(find(items, Type::iframeSrc, QStringLiteral("/frame.html"), 0), nullptr);
    const DeepScanItem* inner = find(items, Type::videoTag, QStringLiteral("/inner.mp4"), 1);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->parentFrameURL, server.url("/frame.html").toString());
    const DeepScanItem* innerLive = find(items, Type::dataAttribute, QStringLiteral("/live.m3u8"), 1);
    ASSERT_NE(innerLive, nullptr);  // the same URL at another depth is another finding
    // A frame of another origin gets a type of its own, iframeCrossOrigin, in place of iframeSrc.
    const DeepScanItem* cross = find(items, Type::iframeCrossOrigin, QStringLiteral("/cross.html"), 0);
    ASSERT_NE(cross, nullptr);
    EXPECT_EQ(cross->attributes.value(QStringLiteral("id")), QStringLiteral("ad"));
    EXPECT_EQ(find(items, Type::videoTag, QStringLiteral("/hidden.mp4"), 1), nullptr);
    // Only /live.m3u8 was put in the detected list, so the movie must not be marked.
    EXPECT_FALSE(movie->isAlreadyDetected);
}

TEST_F(DeepScanTest, AResultForAnotherTabOrNotJSONStillOpensTheSheetAndChangesNoFindings)
{
    server.route("/one.html", HttpTestServer::Response::text(page("One", "<video src='/one.mp4'></video>"), "text/html"));
    // The page replaces JSON.stringify, so what the scan gets back from it is not JSON.
    server.route("/liar.html", HttpTestServer::Response::text(
                                   page("Liar", "<script>JSON.stringify = function () { return 'not json'; };</script>"), "text/html"));
    WebBrowserViewModel& browser = makeModel();
    BrowserTab* first = browser.activeTab();
    browser.navigate(server.url("/one.html"));
    ASSERT_TRUE(waitForLoad(first));
    ASSERT_TRUE(scanAndWait(browser));
    ASSERT_EQ(first->deepScanResults().size(), 1);
    // The sheet is hidden again before the next scan, so that finding it visible afterwards is
    // that scan's doing.
    browser.setIsDeepScanVisible(false);

    // Switched away before the answer came: the findings are dropped.
    BrowserTab* second = browser.addTab();
    // The first tab is made active so that the scan starts on it. The switch to the second follows
    // with no event loop run between, so the answer cannot have been handled yet.
    browser.selectTab(first);
    browser.runDeepScan();
    browser.selectTab(second);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !browser.isDeepScanning(); }, 20000));
    EXPECT_TRUE(browser.isDeepScanVisible());
    EXPECT_TRUE(second->deepScanResults().isEmpty());
    // The one finding is from the completed scan above; the dropped answer neither cleared nor
    // doubled it.
    EXPECT_EQ(first->deepScanResults().size(), 1);

    browser.setIsDeepScanVisible(false);
    browser.selectTab(first);
    browser.navigate(server.url("/liar.html"));
    // The tab still shows the finished first page when navigate() returns, so the wait is for the
    // new title and not just for a loaded state.
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->title() == QStringLiteral("Liar") && !first->isLoading(); }, 20000));
    ASSERT_TRUE(scanAndWait(browser));
    EXPECT_TRUE(browser.isDeepScanVisible());
    EXPECT_EQ(first->deepScanResults().size(), 1);  // the earlier findings stay
}

TEST_F(DeepScanTest, APageClosedMidScanAndAPageThatNeverAnswersBothEndTheScan)
{
    // The endless loop starts 200 ms late, which leaves the page time to load and report its title
    // first.
    server.route("/hang.html", HttpTestServer::Response::text(
                                   page("Hang", "<script>setTimeout(function () { for (;;) {} }, 200);</script>"), "text/html"));
    server.route("/calm.html", HttpTestServer::Response::text(page("Calm"), "text/html"));
    WebBrowserViewModel& browser = makeModel();
    // Shorter than the 5000 ms waits below, so a page that never answers is given up well before
    // they run out.
    browser.setDeepScanTimeout(std::chrono::milliseconds(1500));

    BrowserTab* closing = browser.addTab(server.url("/calm.html"));
    ASSERT_TRUE(waitForLoad(closing));
    browser.runDeepScan();
    // Closed directly after the start, while the scan is still waiting for this page's answer.
    browser.closeTab(closing);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !browser.isDeepScanning(); }, 5000));
    EXPECT_TRUE(browser.isDeepScanVisible());

    browser.setIsDeepScanVisible(false);
    BrowserTab* hung = browser.activeTab();
    browser.navigate(server.url("/hang.html"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return hung->title() == QStringLiteral("Hang"); }, 20000));
    QTest::qWait(500);  // the page's script is spinning now
    browser.runDeepScan();
    // The spinning page cannot answer, so the scan stays open until its timeout of 1500 ms ends
    // it.
    EXPECT_TRUE(browser.isDeepScanning());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !browser.isDeepScanning(); }, 5000));
    EXPECT_TRUE(browser.isDeepScanVisible());
}

// Parsing works on plain text, so this test needs neither the fixture nor a page.
TEST(DeepScanParseTest, ObjectsWithoutARequiredKeyAreSkipped)
{
    // Four entries, of which two survive: the third has its depth as a text and the fourth has no
    // url. The second is kept despite its unknown type and its numeric attribute.
    const QString text = QStringLiteral(
        R"([{"sourceType":"jwPlayer","url":"https://a.test/x.m3u8","depth":0,"parentFrameURL":"https://a.test/","tagName":"JWPLAYER","attributes":{"type":"hls"}},)"
        R"({"sourceType":"unknown","url":"https://a.test/y.mp4","depth":2,"parentFrameURL":"p","tagName":"DIV","attributes":{"n":1}},)"
        R"({"sourceType":"videoTag","url":"https://a.test/z.mp4","depth":"0","parentFrameURL":"p","tagName":"VIDEO"},)"
        R"({"sourceType":"videoTag","depth":0,"parentFrameURL":"p","tagName":"VIDEO"}])");
    // The second argument lists the addresses already detected; the first entry's is among them,
    // so it comes back marked.
    const auto items = DeepScan::parseResult(text, {QStringLiteral("https://a.test/x.m3u8")});
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 2);
    EXPECT_EQ(items->at(0).sourceType, Type::jwPlayer);
    EXPECT_TRUE(items->at(0).isAlreadyDetected);
    EXPECT_EQ(items->at(0).attributes, (QMap<QString, QString>{{QStringLiteral("type"), QStringLiteral("hls")}}));
    EXPECT_EQ(items->at(1).sourceType, Type::videoTag);  // an unknown type reads as a video tag
    EXPECT_TRUE(items->at(1).attributes.isEmpty());      // a value that is not a text drops them all
    EXPECT_EQ(items->at(1).depth, 2);

    // No value means the whole answer is unusable: no text at all, not an array, or an array of
    // things that are not objects. An empty array is a valid answer with no findings, so callers
    // can tell the two apart.
    EXPECT_FALSE(DeepScan::parseResult(QVariant(), {}));
    EXPECT_FALSE(DeepScan::parseResult(QStringLiteral("{}"), {}));
    EXPECT_FALSE(DeepScan::parseResult(QStringLiteral("[1,2]"), {}));
    EXPECT_TRUE(DeepScan::parseResult(QStringLiteral("[]"), {})->isEmpty());
}

}  // namespace
