// The detected-media sidebar over a real browser model: each row's media-information sheet (with
// the playlist of an HLS stream read from a local server with the page's context), and the list
// coming back to its first row after the number of rows changes.
#include "ui/browser/BrowserMediaSidebar.h"

#include "BrowserSheetsTestSupport.h"
#include "browser/BrowserTab.h"
#include "core/LocalizationManager.h"
#include "support/HttpTestServer.h"
#include "ui/browser/MediaInfoSheet.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using Source = DetectedMediaItem::DetectionSource;

// Builds a find that is secondsAgo old, with a fresh id on each call, so two finds of one address
// still count as different items. The type is that of an HLS playlist by default; tests that need
// another type, a tab or a poster set those fields on the result.
DetectedMediaItem found(const QString& url, int secondsAgo, Source source = Source::videoTag)
{
    return DetectedMediaItem{QUuid::createUuid(), std::nullopt, QUrl(url), QStringLiteral("application/vnd.apple.mpegurl"),
                             source, QDateTime::currentDateTimeUtc().addSecs(-secondsAgo), std::nullopt};
}

class BrowserMediaSidebarTest : public BrowserSheetTest {
protected:
    // The base fixture runs first because the sidebar is built on its browser. The language is set
    // before the sidebar exists, so its first texts are already English.
    void SetUp() override
    {
        BrowserSheetTest::SetUp();
        ASSERT_TRUE(server.listen());
        LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
        sidebar = std::make_unique<BrowserMediaSidebar>(browser.get());
        sidebar->resize(300, 500);
        sidebar->show();
        // The tests read scroll ranges and widget positions, which mean little until the window is
        // really on screen and laid out.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sidebar.get()));
    }
    void TearDown() override
    {
        // The sidebar was given a plain pointer to the browser, so it has to go before the base
        // fixture tears its own state down.
        sidebar.reset();
        // The language is shared by the whole process, and tests here end in Korean or Japanese;
        // without this reset they would leak into whatever runs next.
        LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
        BrowserSheetTest::TearDown();
    }
    // Item i is 100 + i seconds old, so manyFinds(30) spans ages 100 to 129. A test can then add a
    // find younger than 100 seconds and know it is newer than all of these.
    QList<DetectedMediaItem> manyFinds(int count)
    {
        QList<DetectedMediaItem> items;
        for (int i = 0; i < count; ++i)
            items.append(found(QStringLiteral("https://a.test/stream%1.m3u8").arg(i), 100 + i));
        return items;
    }
    QScrollBar* bar() const { return sidebar->listScrollArea()->verticalScrollBar(); }
    // Whether the top of the list's first row is in view.
    bool firstRowAtTop() const
    {
        const QList<DetectedMediaRow*> rows = sidebar->rows();
        if (rows.isEmpty())
            return false;
        // The position is taken relative to the viewport, so it turns negative as soon as the list
        // is scrolled past the row's top edge. Up to 19 pixels of space above the row still count
        // as being at the top.
        const int top = rows.first()->mapTo(sidebar->listScrollArea()->viewport(), QPoint(0, 0)).y();
        return top >= 0 && top < 20;
    }

    HttpTestServer server;
    std::unique_ptr<BrowserMediaSidebar> sidebar;
};

TEST_F(BrowserMediaSidebarTest, TheInformationSheetNamesHowTheStreamWasFoundAndGoesWithItsState)
{
    // The sheet reads an HLS stream's playlist: this one is on the local server (and missing).
    const QString stream = server.url(QStringLiteral("/live/master.m3u8")).toString() + QStringLiteral("?token=1");
    DetectedMediaItem jw = found(stream, 5, Source::networkXHR);
    jw.posterURL = QUrl(QStringLiteral("https://cdn.a.test/poster.jpg"));
    browser->setAllDetectedMedia({jw});
    ASSERT_EQ(sidebar->rows().size(), 1);
    DetectedMediaRow* row = sidebar->rows().first();
    EXPECT_FALSE(row->isInfoPresented());
    EXPECT_EQ(row->infoSheet(), nullptr);

    // The first opening goes through a real click on the button; the later ones in this test set
    // the state directly, so both ways in are covered.
    QTest::mouseClick(row->infoButton(), Qt::LeftButton);
    ASSERT_TRUE(row->isInfoPresented());
    MediaInfoSheet* sheet = row->infoSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    // The name comes in the current language, so it is taken now, while that is still English, and
    // reused for the row's text below.
    const QString english = DetectedMediaItem::displayName(Source::networkXHR);
    EXPECT_EQ(sheet->sourceValue()->text(), QStringLiteral("XHR Request"));
    const auto lines = sheet->lines();
    // Guards the indexed reads below. It is a lower bound because an HLS sheet adds playlist lines
    // after these.
    ASSERT_GE(lines.size(), 6);
    // The address is shown whole, query included, while the host on the next line comes without
    // the server's port.
    EXPECT_EQ(lines.at(0), qMakePair(QStringLiteral("Address"), stream));
    EXPECT_EQ(lines.at(1), qMakePair(QStringLiteral("Host"), QStringLiteral("127.0.0.1")));
    EXPECT_EQ(lines.at(2), qMakePair(QStringLiteral("Type"), QStringLiteral("application/vnd.apple.mpegurl")));
    EXPECT_EQ(lines.at(3), qMakePair(QStringLiteral("Detected by"), english));
    EXPECT_EQ(lines.at(5), qMakePair(QStringLiteral("Poster"), QStringLiteral("https://cdn.a.test/poster.jpg")));

    // The row itself names the source the same way.
    EXPECT_TRUE(row->findChild<QLabel*>(QStringLiteral("detail"))->text().endsWith(english));

    // The language changes under an open sheet.
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::korean);
    // The same sheet pointer is read again without reopening, so the open sheet has to rewrite its
    // own texts.
    EXPECT_EQ(sheet->sourceValue()->text(), QStringLiteral("XHR 요청"));
    EXPECT_EQ(sheet->lines().at(0).first, QStringLiteral("주소"));

    // Another find arriving keeps this row, and its sheet, as they are.
    browser->setAllDetectedMedia({jw, found(QStringLiteral("https://b.test/other.m3u8"), 1)});
    ASSERT_EQ(sidebar->rows().size(), 2);
    // The item is passed again with the same id, which is what lets its row survive. The new find
    // is 1 second old against 5, so this row need not be first any more; hence contains() and not
    // first().
    EXPECT_TRUE(sidebar->rows().contains(row));
    EXPECT_TRUE(row->isInfoPresented());
    EXPECT_EQ(row->infoSheet(), sheet);

    // Closing the sheet clears the row's state; it opens again.
    sheet->reject();
    EXPECT_FALSE(row->isInfoPresented());
    // The row's state clears at once, but its sheet pointer may only become null after events have
    // run, so it is polled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return row->infoSheet() == nullptr; }, 2000));
    row->setIsInfoPresented(true);
    ASSERT_NE(row->infoSheet(), nullptr);
    row->setIsInfoPresented(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return row->infoSheet() == nullptr; }, 2000));

    // A row that goes takes its sheet along.
    row->setIsInfoPresented(true);
    // Clearing the media takes the row away, so the row may not be used after that. A QPointer
    // turns null by itself when the sheet is destroyed, which makes it fit to watch from outside;
    // a sheet that is only hidden also passes.
    QPointer<MediaInfoSheet> orphan(row->infoSheet());
    browser->clearDetectedMedia();
    EXPECT_TRUE(QTest::qWaitFor([&] { return orphan.isNull() || !orphan->isVisible(); }, 2000));
}

TEST_F(BrowserMediaSidebarTest, TheInformationSheetReadsAnHLSPlaylistWithThePagesContextInEachLanguage)
{
    using Response = HttpTestServer::Response;
    Response page = Response::text("<!doctype html><title>Streams</title>", "text/html");
    // Path=/ makes the cookie apply to every route on this server, not just to the page's own, so
    // each playlist request can be checked for it.
    page.header("Set-Cookie", "sid=page-session; Path=/");
    server.route("/watch.html", page);
    const QByteArray hlsType = "application/vnd.apple.mpegurl";
    // The highest bandwidth, 2400000, stands in the middle, so picking simply the first or the
    // last variant would request the wrong playlist. The master has no key line of its own: the
    // encryption shown for it has to come from the chosen variant.
    server.route("/live/master.m3u8", Response::text("#EXTM3U\n"
                                                     "#EXT-X-STREAM-INF:BANDWIDTH=800000,RESOLUTION=640x360\nlow/index.m3u8\n"
                                                     "#EXT-X-STREAM-INF:BANDWIDTH=2400000,RESOLUTION=1280x720\nhigh/index.m3u8\n"
                                                     "#EXT-X-STREAM-INF:BANDWIDTH=1200000,RESOLUTION=854x480\nmid/index.m3u8\n",
                                                     hlsType));
    // Three segments and an AES-128 key. The key has no route, and the request check at the end of
    // each case shows that the summary is made without fetching it.
    const QByteArray aes = "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXT-X-KEY:METHOD=AES-128,URI=\"/keys/k.bin\"\n"
                           "#EXTINF:4,\na.ts\n#EXTINF:4,\nb.ts\n#EXTINF:4,\nc.ts\n#EXT-X-ENDLIST\n";
    server.route("/live/high/index.m3u8", Response::text(aes, hlsType));
    server.route("/enc/index.m3u8", Response::text(aes, hlsType));
    server.route("/sample/index.m3u8",
                 Response::text("#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"/keys/s.bin\"\n"
                                "#EXTINF:4,\na.ts\n#EXT-X-ENDLIST\n", hlsType));
    // The address does not end in .m3u8, so only the reported type can mark this one as HLS.
    server.route("/plain/video.php", Response::text("#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXTINF:4,\na.ts\n#EXT-X-ENDLIST\n", hlsType));
    server.route("/clip.mp4", Response::text("not read", "video/mp4"));
    BrowserTab* tab = browser->activeTab();
    browser->navigate(server.url(QStringLiteral("/watch.html")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->currentURL().has_value() && !tab->isLoading(); }, 20000));
    // The cookie can reach the browser's list later than the page finishes loading. Opening a
    // sheet before that could send a request without it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !browser->allCookies().isEmpty(); }, 10000));

    // The playlist gives the key as "/keys/s.bin"; the message is expected to show it resolved to
    // a full address on the server.
    const QString sampleKey = server.url(QStringLiteral("/keys/s.bin")).toString();
    struct Case {
        const char* path;
        // The item's reported type. When empty, the .m3u8 ending of the path is all there is to
        // recognise HLS by.
        QString type;
        // The playlist's lines in English, Korean and Japanese; none: nothing is read.
        QList<QList<QPair<QString, QString>>> lines;
        // The exact paths the sheet may request, in order; empty when it must request none.
        QList<QByteArray> requested;
    };
    const QList<Case> cases{
        {"/live/master.m3u8", {},
         {{{"Playlist", "Master playlist"}, {"Variant streams", "3"}, {"Encryption", "AES-128: can be downloaded and decrypted"}},
          {{"재생목록", "마스터 재생목록"}, {"변형 스트림", "3개"}, {"암호화", "AES-128: 다운로드 및 복호화 가능"}},
          {{"プレイリスト", "マスタープレイリスト"}, {"バリアントストリーム", "3件"}, {"暗号化", "AES-128: ダウンロードして復号できます"}}},
         {"/live/master.m3u8", "/live/high/index.m3u8"}},
        {"/enc/index.m3u8", {},
         {{{"Playlist", "Media playlist"}, {"Segments", "3"}, {"Encryption", "AES-128: can be downloaded and decrypted"}},
          {{"재생목록", "미디어 재생목록"}, {"세그먼트", "3개"}, {"암호화", "AES-128: 다운로드 및 복호화 가능"}},
          {{"プレイリスト", "メディアプレイリスト"}, {"セグメント", "3件"}, {"暗号化", "AES-128: ダウンロードして復号できます"}}},
         {"/enc/index.m3u8"}},
        {"/sample/index.m3u8", {},
         {{{"Playlist", "Media playlist"}, {"Segments", "1"}, {"Encryption", "Unsupported encryption stream. METHOD=SAMPLE-AES, URI=" + sampleKey}},
          {{"재생목록", "미디어 재생목록"}, {"세그먼트", "1개"}, {"암호화", "지원되지 않는 암호화 스트림입니다. METHOD=SAMPLE-AES, URI=" + sampleKey}},
          {{"プレイリスト", "メディアプレイリスト"}, {"セグメント", "1件"}, {"暗号化", "サポートされていない暗号化ストリームです。METHOD=SAMPLE-AES, URI=" + sampleKey}}},
         {"/sample/index.m3u8"}},
        // HLS by its reported type, no encryption.
        {"/plain/video.php", QString::fromLatin1(hlsType),
         {{{"Playlist", "Media playlist"}, {"Segments", "1"}, {"Encryption", "None"}},
          {{"재생목록", "미디어 재생목록"}, {"세그먼트", "1개"}, {"암호화", "없음"}},
          {{"プレイリスト", "メディアプレイリスト"}, {"セグメント", "1件"}, {"暗号化", "なし"}}},
         {"/plain/video.php"}},
        // A failed read shows its reason.
        {"/gone/index.m3u8", {}, {{{"Playlist", "HTTP 404"}}, {{"재생목록", "HTTP 404"}}, {{"プレイリスト", "HTTP 404"}}}, {"/gone/index.m3u8"}},
        // Other kinds: nothing is read.
        {"/clip.mp4", QStringLiteral("video/mp4"), {}, {}},
    };
    // The order has to match the entries in Case::lines, since one index picks both the language
    // and its expected texts.
    const QList<AppLanguage> languages{AppLanguage::english, AppLanguage::korean, AppLanguage::japanese};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
        // The server keeps its requests across cases, so the count is noted here and only what
        // comes after it is checked below.
        const int requestsBefore = server.requests().size();
        DetectedMediaItem item = found(server.url(QString::fromLatin1(c.path)).toString(), 1);
        item.type = c.type;
        // Ties the item to the tab that loaded watch.html, whose cookie and address the requests
        // are compared with.
        item.tabID = tab->id();
        browser->setAllDetectedMedia({item});
        ASSERT_EQ(sidebar->rows().size(), 1);
        DetectedMediaRow* row = sidebar->rows().first();
        row->setIsInfoPresented(true);
        MediaInfoSheet* sheet = row->infoSheet();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->readsPlaylist(), !c.lines.isEmpty());
        if (sheet->readsPlaylist()) {
            // Without a poster the general lines are exactly five, so what follows index 5 is the
            // playlist part. It is checked before any wait, while the answer is still outstanding.
            EXPECT_EQ(sheet->lines().mid(5), (QList<QPair<QString, QString>>{{"Playlist", "Reading…"}}));
            ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->hasPlaylistSummary(); }, 10000));
        } else {
            // Nothing signals that a request was not made, so a stray one is given time to reach
            // the server before the paths are compared.
            QTest::qWait(300);
        }
        for (int i = 0; i < c.lines.size(); ++i) {
            LocalizationManager::shared().setCurrentLanguage(languages.at(i));
            // Each language is applied to the summary already read. If a change of language read
            // the playlist again, its path would appear twice in the comparison below.
            EXPECT_EQ(sheet->lines().mid(5), c.lines.at(i));
        }
        if (c.lines.isEmpty()) {
            EXPECT_EQ(sheet->lines().size(), 5);
        }
        // Each playlist once, as the page would fetch it: its cookie and its address.
        const QList<HttpTestServer::Request> requests = server.requests().mid(requestsBefore);
        QList<QByteArray> paths;
        for (const HttpTestServer::Request& request : requests) {
            if (request.path == "/favicon.ico")  // the page's own, whenever the engine asks
                continue;
            paths.append(request.path);
            EXPECT_TRUE(request.header("Cookie").contains("sid=page-session")) << request.path.constData();
            EXPECT_EQ(request.header("Referer"), server.url(QStringLiteral("/watch.html")).toString().toUtf8());
        }
        // Comparing whole lists catches a missing, repeated or extra request as well as a wrong
        // order. For the master this means the master itself and then the high variant, with low
        // and mid never asked for.
        EXPECT_EQ(paths, c.requested);
        // Closes this case's sheet before the next case replaces the row it belongs to.
        row->setIsInfoPresented(false);
    }
}

TEST_F(BrowserMediaSidebarTest, AChangeInTheNumberOfRowsScrollsToTheFirstRowAMomentLater)
{
    QList<DetectedMediaItem> items = manyFinds(30);
    browser->setAllDetectedMedia(items);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar()->maximum() > 0; }, 2000)) << "the list must overflow";
    // Filling the list changed the row count too, and so started a scroll of its own. It has to be
    // over before the bar is moved, or it would pull the list up in the middle of the test.
    QTest::qWait(BrowserMediaSidebar::scrollToTopDelay + 500);
    bar()->setValue(bar()->maximum());
    const int bottom = bar()->value();
    EXPECT_FALSE(firstRowAtTop());

    // A new find at the top: not at once, but after the delay the first row is in view.
    items.append(found(QStringLiteral("https://a.test/newest.m3u8"), 0));
    browser->setAllDetectedMedia(items);
    QTest::qWait(BrowserMediaSidebar::scrollToTopDelay / 3);
    // A third of the way into the delay the bar still has its old value, although the list has
    // grown by a row.
    EXPECT_EQ(bar()->value(), bottom);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar()->value() == 0; }, 3000));
    EXPECT_TRUE(firstRowAtTop());
    // The find was appended last but is the newest, so this also shows that rows are ordered by
    // age and not by their place in the list passed in.
    EXPECT_EQ(sidebar->rows().first()->item().url, QUrl(QStringLiteral("https://a.test/newest.m3u8")));

    // One find replaced by another keeps the count: the list stays where the user left it.
    QTest::qWait(500);  // the end of the scroll's animation
    bar()->setValue(bar()->maximum());
    const int kept = bar()->value();
    // One out and one in: 31 items become 30 and then 31 again. The replacement is 2 seconds old,
    // so it enters near the top, and still the bar must not move.
    items.removeFirst();
    items.append(found(QStringLiteral("https://a.test/replacement.m3u8"), 2));
    browser->setAllDetectedMedia(items);
    // That no scroll happens can only be shown by waiting past the point where one would have
    // started and run.
    QTest::qWait(BrowserMediaSidebar::scrollToTopDelay + 700);
    EXPECT_EQ(bar()->value(), kept);

    // A filter that hides rows changes the count too.
    DetectedMediaItem webm = found(QStringLiteral("https://a.test/clip.webm"), 3);
    // found() marks everything as an HLS playlist. With the type cleared, only the .webm ending
    // tells what this item is, and the filter can apply to it.
    webm.type.clear();
    items.append(webm);
    browser->setAllDetectedMedia(items);  // webm is off: the count stays
    QTest::qWait(BrowserMediaSidebar::scrollToTopDelay + 700);
    EXPECT_EQ(bar()->value(), kept);
    // Lets the hidden item show, taking the rows from 31 to 32 with no new find arriving; that
    // alone must bring the list back to the top.
    sidebar->toggleOptionalExtension(QStringLiteral("webm"), false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar()->value() == 0; }, 3000));
    EXPECT_TRUE(firstRowAtTop());
}

TEST_F(BrowserMediaSidebarTest, AtItsNarrowestARowKeepsItsButtonsWholeAndCutsItsTexts)
{
    browser->setAllDetectedMedia({found(QStringLiteral("https://media.example-cdn.a.test/very/long/path/"
                                                      "a-stream-with-a-long-name.m3u8"), 1, Source::periodicScan)});
    sidebar->resize(sidebar->minimumWidth(), 500);
    // Waits for the row to be visible, since its width and its buttons' positions are measured
    // next.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sidebar->rows().size() == 1 && sidebar->rows().first()->isVisible(); }, 2000));
    QApplication::processEvents();
    DetectedMediaRow* row = sidebar->rows().first();
    QWidget* viewport = sidebar->listScrollArea()->viewport();
    // Button labels differ in length between languages, so the narrowest width has to hold for
    // each of them.
    for (AppLanguage language : AppLanguages::allCases) {
        SCOPED_TRACE(AppLanguages::label(language).toStdString());
        LocalizationManager::shared().setCurrentLanguage(language);
        QApplication::processEvents();
        // The row must survive the change of language; the pointers taken from it would otherwise
        // be stale.
        ASSERT_EQ(sidebar->rows().first(), row);
        // Maps the row's right edge into the viewport: a row starting at x = 4 and 250 wide ends
        // at 254, which must not exceed the viewport's width.
        EXPECT_LE(row->mapTo(viewport, QPoint(row->width(), 0)).x(), viewport->width());
        const QList<QWidget*> buttons{row->playButton(), row->quickViewButton(), row->infoButton()};
        for (QWidget* button : buttons) {
            // A button narrower than its minimum size hint would have its content cut, so any
            // squeezing has to come out of the texts.
            EXPECT_GE(button->width(), button->minimumSizeHint().width());
            EXPECT_LE(button->mapTo(viewport, QPoint(button->width(), 0)).x(), viewport->width());
        }
    }
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
    QApplication::processEvents();
    auto* name = row->findChild<QLabel*>(QStringLiteral("name"));
    // U+2026 is the ellipsis character. It is looked for in the label's own text, so the name is
    // shortened in the text and not just clipped when painted.
    EXPECT_TRUE(name->text().endsWith(QChar(0x2026))) << qPrintable(name->text());
    EXPECT_LE(name->fontMetrics().horizontalAdvance(name->text()), name->contentsRect().width());
    // At its widest: the whole name.
    sidebar->resize(sidebar->maximumWidth(), 500);
    QApplication::processEvents();
    // The full name comes back after having been cut, so it has to be kept apart from the label's
    // text; widening could not restore it from the shortened one.
    EXPECT_EQ(name->text(), QStringLiteral("a-stream-with-a-long-name.m3u8"));
}

}  // namespace
