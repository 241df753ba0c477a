// The browser window over a real browser model, real Qt WebEngine pages on 127.0.0.1 and real
// preview players (libmpv with null outputs).
#include "ui/browser/BrowserContainerView.h"

#include "BrowserSheetsTestSupport.h"
#include "browser/WebBrowserViewModel.h"
#include "core/LocalizationManager.h"
#include "downloads/DownloadManagerViewModel.h"
#include "platform/WebPage.h"
#include "playback/QuickViewPlayerState.h"
#include "support/AwaitBlocking.h"
#include "support/HttpTestServer.h"
#include "support/PageScript.h"
#include "ui/browser/BrowserMediaSidebar.h"
#include "ui/browser/DeepScanSheet.h"
#include "ui/player/QuickViewPlayerOverlay.h"

#include <QApplication>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QTimer>
#include <QScreen>
#include <QSignalSpy>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using Source = DetectedMediaItem::DetectionSource;

// Makes a detection without loading a page. `secondsAgo` moves the detection time back, so 10 is
// older than 1; without a tab the item belongs to none.
DetectedMediaItem item(const QString& url, std::optional<QUuid> tab = std::nullopt, int secondsAgo = 0)
{
    return DetectedMediaItem{QUuid::createUuid(), tab, QUrl(url), QString(), Source::videoTag,
                             QDateTime::currentDateTimeUtc().addSecs(-secondsAgo), std::nullopt};
}

// Puts a shown browser window over the base fixture's model. What the window asks of the rest of
// the application, playing a URL or opening the settings, ends in `played` and `settingsOpened`
// instead of a real player or dialog.
class BrowserContainerViewTest : public BrowserSheetTest {
protected:
    void SetUp() override
    {
        // First, because it provides the `browser` that the window is built on.
        BrowserSheetTest::SetUp();
        ASSERT_TRUE(server.listen());
        downloads = std::make_unique<DownloadManagerViewModel>();
        MediaPlayer::Config preview;
        // With null outputs a preview needs neither a display nor a sound device.
        preview.videoOutput = "null";
        preview.audioOutput = "null";
        preview.networkTimeoutSeconds = 5;
        // The window gets plain pointers to the model and the downloads, so both have to outlive
        // it; `TearDown` keeps that order.
        view = std::make_unique<BrowserContainerView>(
            browser.get(), downloads.get(),
            [this](const QUrl& url, const std::optional<WebPlaybackContext>& context) { played.append({url, context}); },
            [this] { ++settingsOpened; }, preview);
        view->resize(1200, 760);
        // Shown for real, since `isVisible` is false for any widget whose window is hidden, and
        // the mouse clicks need a laid-out window.
        view->show();
    }
    void TearDown() override
    {
        // The window goes before the objects it points to. A test that has already reset it loses
        // nothing: resetting an empty pointer does nothing.
        view.reset();
        downloads.reset();
        BrowserSheetTest::TearDown();
    }

    HttpTestServer server;
    std::unique_ptr<DownloadManagerViewModel> downloads;
    std::unique_ptr<BrowserContainerView> view;
    // Each request to the main player in order of arrival, with the context it was given, which
    // may be absent.
    QList<QPair<QUrl, std::optional<WebPlaybackContext>>> played;
    int settingsOpened = 0;
};

// Follows one stream from the page's video tag through the sidebar row to the play callback, and
// checks that the request context taken from the page arrives with it.
TEST_F(BrowserContainerViewTest, PlayingADetectedStreamCarriesItsPagesCookieUserAgentAndAddress)
{
    HttpTestServer::Response page = HttpTestServer::Response::text(
        "<!doctype html><html><head><title>Stream page</title></head><body>"
        "<video src='/live/index.m3u8'></video></body></html>", "text/html");
    // Path=/ makes the cookie valid for "/live/index.m3u8" as well as for the page that sets it.
    page.header("Set-Cookie", "session=s3cret; Path=/");
    server.route("/watch.html", page);
    // The segment "a.ts" has no route. Nothing here waits for playback, just for the detection and
    // the play request.
    server.route("/live/index.m3u8", HttpTestServer::Response::text("#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\na.ts\n#EXT-X-ENDLIST\n",
                                                                  "application/vnd.apple.mpegurl"));
    browser->navigate(server.url("/watch.html"));
    // Loading, running the page and detecting its media all happen in other processes or later
    // events, hence the wait for a row instead of a direct check.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->sidebar()->rows().isEmpty(); }, 30000));
    DetectedMediaRow* row = view->sidebar()->rows().first();
    EXPECT_EQ(row->item().url, server.url("/live/index.m3u8"));
    EXPECT_TRUE(view->countBadge()->isVisible());
    EXPECT_EQ(view->countBadge()->text(), QStringLiteral("1"));

    QTest::mouseClick(row->playButton(), Qt::LeftButton);
    // The context is collected asynchronously, so the callback comes some time after the click.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !played.isEmpty(); }, 10000));
    EXPECT_EQ(played.first().first, server.url("/live/index.m3u8"));
    // Stops the test before the next line would read an empty optional.
    ASSERT_TRUE(played.first().second);
    const WebPlaybackContext context = *played.first().second;
    ASSERT_EQ(context.cookies.size(), 1);
    EXPECT_EQ(context.cookies.first().name, QByteArray("session"));
    EXPECT_EQ(context.cookies.first().value, QByteArray("s3cret"));
    ASSERT_TRUE(context.userAgent);
    EXPECT_FALSE(context.userAgent->isEmpty());
    EXPECT_EQ(context.pageURL, server.url("/watch.html").toString());
}

TEST_F(BrowserContainerViewTest, AStreamOfAFrameOfAnotherSiteIsPlayedPreviewedAndDownloadedAsThatFramesRequest)
{
    // A second address and not just a second port: ports do not separate sites, so with the same
    // address the frame would count as same-site and would be sent the cookie.
    HttpTestServer other;
    ASSERT_TRUE(other.listen(QStringLiteral("127.0.0.2")));
    const QString stream = server.url("/live/framed.m3u8").toString();
    const QString frameURL = other.url("/frame.html").toString();
    HttpTestServer::Response page = HttpTestServer::Response::text(
        "<!doctype html><html><head><title>Framing page</title></head><body>"
        "<iframe src='" + frameURL.toUtf8() + "'></iframe></body></html>", "text/html");
    page.header("Set-Cookie", "session=s3cret; Path=/");
    server.route("/framing.html", page);
    server.route("/live/framed.m3u8", HttpTestServer::Response::text("#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\na.ts\n#EXT-X-ENDLIST\n",
                                                                   "application/vnd.apple.mpegurl"));
    other.route("/frame.html", HttpTestServer::Response::text(
                                   "<!doctype html><html><body><video src='" + stream.toUtf8() + "'></video></body></html>", "text/html"));
    browser->navigate(server.url("/framing.html"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->sidebar()->rows().isEmpty(); }, 30000));
    DetectedMediaRow* row = view->sidebar()->rows().first();
    ASSERT_EQ(row->item().url.toString(), stream);
    // The cookie reaches the browser's store on its own time. Without this wait the "no cookies"
    // checks below could pass merely because it had not arrived yet.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !browser->allCookies().isEmpty(); }, 10000));
    // The page's own request would carry the session.
    const auto pages = awaitBlocking(browser->playbackContext(QUrl(stream), browser->activeTab()->id()));
    ASSERT_TRUE(pages);
    // The counter-check: asked for the page itself, the same stream does get its one cookie. An
    // empty list further down thus means withheld, not missing.
    ASSERT_EQ(pages->cookiesFor(QUrl(stream)).size(), 1);

    // The page's own (Lax by default) session is not another site's frame's to send; its
    // address stands in for the page's.
    const auto isTheFramesRequest = [&](const std::optional<WebPlaybackContext>& context) {
        // A missing context counts as a failure, since it could not name the frame's address
        // either.
        return context && context->cookiesFor(QUrl(stream)).isEmpty() && context->pageURL == frameURL;
    };
    QTest::mouseClick(row->playButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !played.isEmpty(); }, 10000));
    EXPECT_TRUE(isTheFramesRequest(played.first().second));

    view->openQuickView(row->item());
    // The preview's state exists before its media URL does; the URL shows that the context has
    // been found and playback may start.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->quickViewState() && view->quickViewState()->mediaURL().has_value(); }, 10000));
    EXPECT_TRUE(isTheFramesRequest(view->quickViewState()->playbackContext()));
    view->downloadQuickViewMedia();
    ASSERT_TRUE(QTest::qWaitFor([&] { return downloads->downloads().size() == 1; }, 5000));
    // The download takes its context from the preview, so this also checks that nothing is lost on
    // that way.
    EXPECT_TRUE(isTheFramesRequest(downloads->downloads().first().context));
}

// Tries three kinds of address on each of the three ways into a player: the sidebar's play, the
// page's play and the quick view.
TEST_F(BrowserContainerViewTest, AnAddressThatIsNotOnTheWebNeverReachesThePlayers)
{
    // The id of a real tab, so a refusal can come from the address alone and not from an unknown
    // tab.
    const QUuid tab = browser->activeTab()->id();
    for (const QString& address : {QStringLiteral("file:///etc/passwd"), QStringLiteral("data:video/mp4;base64,AAAA"),
                                   QStringLiteral("javascript:alert(1)")}) {
        view->playDetectedMedia(item(address, tab));
        view->playFromWebView(QUrl(address), tab);
        view->openQuickView(item(address, tab));
    }
    // Playing is asynchronous, and there is no event to wait for when nothing should happen. A
    // request that slipped through gets this long to show up.
    QTest::qWait(300);
    EXPECT_TRUE(played.isEmpty());
    EXPECT_EQ(view->quickViewState(), nullptr);
}

// A tab chip: a small spinner while its tab loads, else the globe; the title in the caption
// font, at most 140 points wide (a longer one cut, whole in the tooltip); the close mark only
// while more than one tab is open.
TEST_F(BrowserContainerViewTest, TabChipsShowTheLoadingMarkTheirTitleAndACloseMark)
{
    HttpTestServer::Response slow = HttpTestServer::Response::text("<!doctype html><title>Slow</title>", "text/html");
    // Holds the answer back for three seconds, so the second tab is still loading while its chip
    // is examined.
    slow.delayMs = 3000;
    server.route("/slow.html", slow);
    server.route("/long.html", HttpTestServer::Response::text(
                                   "<!doctype html><title>A page whose title is far longer than a tab chip can hold</title>",
                                   "text/html"));
    // Collected anew on each call, because chips come and go with the tabs. Hidden ones are left
    // out, so the count is what the user sees.
    const auto chips = [&] {
        QList<QWidget*> out;
        for (QWidget* chip : view->findChildren<QWidget*>(QStringLiteral("tabChip")))
            if (chip->isVisibleTo(view.get()))
                out.append(chip);
        return out;
    };
    // Finds a chip by its tooltip, which holds the whole title, since the visible text may be cut.
    // Two tabs with equal titles would both give the first chip.
    const auto chipOf = [&](BrowserTab* tab) -> QWidget* {
        for (QWidget* chip : chips())
            if (chip->findChild<QPushButton*>(QStringLiteral("select"))->toolTip() == tab->title())
                return chip;
        return nullptr;
    };
    BrowserTab* first = browser->activeTab();
    browser->navigate(server.url("/long.html"));
    // The title can change before loading ends, so both conditions are needed before the chip is
    // compared with a finished tab.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !first->isLoading() && first->title().startsWith("A page"); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return chips().size() == 1; }, 2000));
    EXPECT_EQ(chips().first()->findChild<QToolButton*>(QStringLiteral("close")), nullptr) << "one tab cannot close";

    BrowserTab* second = browser->addTab(server.url("/slow.html"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return second->isLoading(); }, 5000));
    // Gives the tab bar a moment to take over the loading state before its chips are looked up.
    QTest::qWait(50);
    const struct {
        const char* name;
        BrowserTab* tab;
        bool loading;
    } cases[] = {{"loaded", first, false}, {"loading", second, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* chip = chipOf(c.tab);
        ASSERT_NE(chip, nullptr);
        QWidget* mark = chip->findChild<QWidget*>(QStringLiteral("loadingMark"));
        ASSERT_NE(mark, nullptr);
        EXPECT_EQ(mark->property("loading").toBool(), c.loading);
        // The two marks are told apart by class: the globe is a `QLabel`, the spinner is not.
        EXPECT_EQ(qobject_cast<QLabel*>(mark) != nullptr, !c.loading) << "the globe is a picture, the spinner turns";
        auto* title = chip->findChild<QPushButton*>(QStringLiteral("select"));
        EXPECT_LE(title->width(), 140);
        EXPECT_LT(title->font().pointSizeF(), view->font().pointSizeF()) << "the caption font";
        EXPECT_NE(chip->findChild<QToolButton*>(QStringLiteral("close")), nullptr);
    }
    QPushButton* longTitle = chipOf(first)->findChild<QPushButton*>(QStringLiteral("select"));
    // U+2026 is the ellipsis. It is part of the button's text, so the title was cut in the text
    // and not merely clipped when painted.
    EXPECT_TRUE(longTitle->text().endsWith(QChar(0x2026))) << qPrintable(longTitle->text());
    EXPECT_EQ(longTitle->toolTip(), first->title());
}

// The optional filter chips stand in one row, in the list's order, each at its whole size; a
// sidebar narrower than the row scrolls it sideways.
TEST_F(BrowserContainerViewTest, TheOptionalFilterChipsStandInOneRow)
{
    BrowserMediaSidebar* sidebar = view->sidebar();
    // Once with ample room and once narrow; the expectations are the same for both, so a lack of
    // width may not wrap or squeeze the chips.
    for (const int width : {400, 220}) {
        SCOPED_TRACE(width);
        sidebar->setFixedWidth(width);
        // Lets the new width go through the layout before positions are read.
        QApplication::processEvents();
        QList<QPushButton*> chips;
        for (const QString& extension : BrowserMediaSidebar::optionalMediaExtensions())
            chips.append(sidebar->optionalChip(extension));
        for (qsizetype i = 0; i < chips.size(); ++i) {
            ASSERT_NE(chips[i], nullptr);
            // Narrower than its size hint would mean that the chip's text had been squeezed.
            EXPECT_GE(chips[i]->width(), chips[i]->sizeHint().width()) << i;
            if (i > 0) {
                EXPECT_EQ(chips[i]->y(), chips[0]->y()) << i;
                // Strictly right of the neighbour's edge: after a chip at x 0 with width 40, the
                // next one has to start at 41 or later. This checks the order and the gap
                // together.
                EXPECT_GT(chips[i]->x(), chips[i - 1]->x() + chips[i - 1]->width()) << i;
            }
        }
    }
}

// Follows three files through the filters. At first two rows show, with webm on three, with mp4
// off two again; the badge has to count the shown rows, not the detected ones.
TEST_F(BrowserContainerViewTest, FilterChipsWriteTheSettingAndHideOrShowRowsAtOnce)
{
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
    browser->setAllDetectedMedia({item(QStringLiteral("https://a.test/clip.mp4"), std::nullopt, 10),
                                  item(QStringLiteral("https://a.test/other.webm"), std::nullopt, 5),
                                  item(QStringLiteral("https://a.test/live.m3u8"), std::nullopt, 1)});
    BrowserMediaSidebar* sidebar = view->sidebar();
    EXPECT_EQ(sidebar->rows().size(), 2);  // m3u8 always, mp4 by default
    EXPECT_EQ(view->countBadge()->text(), QStringLiteral("2"));
    // The same button is read before and after the click, so its tooltip has to change in place.
    QPushButton* webm = sidebar->optionalChip(QStringLiteral("webm"));
    ASSERT_NE(webm, nullptr);
    EXPECT_EQ(webm->toolTip(), QStringLiteral("Enable webm filter"));
    QTest::mouseClick(webm, Qt::LeftButton);
    // No wait and no new detection in between: the webm item was kept while hidden and comes back
    // as soon as its filter is on.
    EXPECT_EQ(sidebar->rows().size(), 3);
    EXPECT_EQ(view->countBadge()->text(), QStringLiteral("3"));
    EXPECT_EQ(webm->toolTip(), QStringLiteral("Disable webm filter"));
    // Read from the store itself, to show that the click was written there and not just applied to
    // the list.
    const auto stored = prefs().arrayValue(QStringLiteral("browser_enabled_optional_extensions"));
    ASSERT_TRUE(stored);
    QStringList texts;
    for (const QJsonValue& value : *stored)
        texts.append(value.toString());
    // Sorted first, so that the test does not depend on the order in which the extensions are
    // stored.
    texts.sort();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("mp4"), QStringLiteral("webm")}));

    QTest::mouseClick(sidebar->optionalChip(QStringLiteral("mp4")), Qt::LeftButton);
    EXPECT_EQ(sidebar->rows().size(), 2);
    // Checks the extension on the URL's path, so a query could not hide it.
    for (DetectedMediaRow* row : sidebar->rows())
        EXPECT_FALSE(row->item().url.path().endsWith(QStringLiteral(".mp4")));

    // Clear empties the list and the badge.
    EXPECT_TRUE(sidebar->clearButton()->isVisible());
    QTest::mouseClick(sidebar->clearButton(), Qt::LeftButton);
    EXPECT_TRUE(sidebar->rows().isEmpty());
    EXPECT_TRUE(sidebar->emptyState()->isVisible());
    EXPECT_FALSE(view->countBadge()->isVisible());
    EXPECT_FALSE(sidebar->clearButton()->isVisible());

    // The settings button leads out through the window's callback, which the fixture counts.
    QTest::mouseClick(sidebar->settingsButton(), Qt::LeftButton);
    EXPECT_EQ(settingsOpened, 1);
}

// Changes the language while the window is open; the texts have to change in the existing widgets,
// without a new window.
TEST_F(BrowserContainerViewTest, TooltipsFollowTheLanguage)
{
    // Reads the widgets on each call, in a fixed order, so each language is compared with one
    // list. The widgets are looked up by object name, which does not depend on the language.
    const auto tips = [&] {
        return QStringList{view->findChild<QToolButton*>(QStringLiteral("newTab"))->toolTip(),
                           view->findChild<QToolButton*>(QStringLiteral("back"))->toolTip(),
                           view->findChild<QToolButton*>(QStringLiteral("mediaToggle"))->toolTip(),
                           view->domainMenuButton()->toolTip(), view->starButton()->toolTip(),
                           view->addressField()->placeholderText()};
    };
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
    EXPECT_EQ(tips(), (QStringList{QStringLiteral("New Tab"), QStringLiteral("Back"), QStringLiteral("Detected Media List"),
                                   QStringLiteral("Domain Allow/Block Management"), QStringLiteral("Add current page bookmark"),
                                   QStringLiteral("Enter URL or search")}));
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::korean);
    EXPECT_EQ(tips(), (QStringList{QStringLiteral("새 탭"), QStringLiteral("뒤로"), QStringLiteral("감지된 미디어 목록"),
                                   QStringLiteral("도메인 허용/차단 관리"), QStringLiteral("현재 페이지 즐겨찾기 추가"),
                                   QStringLiteral("URL 또는 검색어 입력")}));
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::japanese);
    EXPECT_EQ(tips().first(), QStringLiteral("新しいタブ"));
    EXPECT_EQ(view->sidebar()->optionalChip(QStringLiteral("ts"))->toolTip(), QStringLiteral("tsフィルターON"));
    // The language holder is shared by the whole process, so the test leaves it in English.
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
}

// Walks one tab through no address, a page, about:blank and about:blank with a fragment, and
// expects the overlay on the first and third alone.
TEST_F(BrowserContainerViewTest, TheHelpOverlayCoversExactlyAnEmptyTabOrAboutBlank)
{
    server.route("/page.html", HttpTestServer::Response::text("<!doctype html><title>P</title><p>hello</p>", "text/html"));
    EXPECT_TRUE(view->helpOverlay()->isVisible());  // the first tab has no address yet
    BrowserTab* tab = browser->activeTab();
    browser->navigate(server.url("/page.html"));
    // Waits for the address and not for the end of loading, as the address is what the overlay
    // goes by.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->currentURL() == server.url("/page.html"); }, 20000));
    EXPECT_FALSE(view->helpOverlay()->isVisible());
    browser->openBlankPage();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->currentURL() == QUrl(QStringLiteral("about:blank")); }, 20000));
    EXPECT_TRUE(view->helpOverlay()->isVisible());
    // The fragment keeps the same blank document but makes a different address, so this tells an
    // exact comparison from one that looks at the beginning of the address.
    tab->page()->load(QUrl(QStringLiteral("about:blank#top")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->currentURL() == QUrl(QStringLiteral("about:blank#top")); }, 20000));
    EXPECT_FALSE(view->helpOverlay()->isVisible());
}

// The first request is replaced before the event loop runs again, so its context is still
// outstanding when the second one starts. A late result of the first must not appear in the
// preview.
TEST_F(BrowserContainerViewTest, TwoQuickQuickViewRequestsShowOnlyTheLatestAndItsDownloadKeepsTitleAndContext)
{
    const QUuid tab = browser->activeTab()->id();
    view->openQuickView(item(server.url("/a/first.m3u8").toString(), tab));
    QuickViewPlayerState* first = view->quickViewState();
    view->openQuickView(item(server.url("/b/second.m3u8?x=1").toString(), tab));
    QuickViewPlayerState* second = view->quickViewState();
    // `first` may no longer exist by now: it is compared as a pointer and never followed.
    EXPECT_NE(first, second);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->isQuickViewVisible() && view->quickViewOverlay(); }, 10000));
    // Checked again after events have run, when a late answer to the first request could have
    // replaced the state.
    EXPECT_EQ(view->quickViewState(), second);
    ASSERT_TRUE(QTest::qWaitFor([&] { return second->mediaURL().has_value(); }, 10000));
    EXPECT_EQ(second->mediaTitle(), QStringLiteral("second.m3u8"));  // the file name, without the query

    view->downloadQuickViewMedia();
    ASSERT_TRUE(QTest::qWaitFor([&] { return downloads->downloads().size() == 1; }, 5000));
    EXPECT_EQ(downloads->downloads().first().title, QStringLiteral("second.m3u8"));
    // The query is dropped from the title but stays in the download's URL, since the server may
    // need it.
    EXPECT_EQ(downloads->downloads().first().sourceURL, server.url("/b/second.m3u8?x=1"));
    // Compares presence alone: either both have a context or neither does.
    EXPECT_EQ(downloads->downloads().first().context.has_value(), second->playbackContext().has_value());
    EXPECT_TRUE(view->isQuickViewVisible());  // the preview stays

    view->playQuickViewInMainPlayer();
    EXPECT_FALSE(view->isQuickViewVisible());
    EXPECT_EQ(view->quickViewState(), nullptr);
    // Needs no wait: the preview already has its URL and context, so the hand-over to the main
    // player happens within the call.
    ASSERT_EQ(played.size(), 1);
    // The full URL of the second request; the first one has left no trace in `played`.
    EXPECT_EQ(played.first().first, server.url("/b/second.m3u8?x=1"));
}

// Takes one sheet through its life: a first scan, a second scan while it is open, a change of tab
// and back, and closing. The sheet should follow the model throughout without being made again.
TEST_F(BrowserContainerViewTest, TheDeepScanSheetFollowsTheScanTheFindingsAndTheActiveTab)
{
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
    server.route("/scan.html", HttpTestServer::Response::text(
                                   "<!doctype html><html><body><video src='/media/top.mp4'></video>"
                                   "<iframe src='/frame.html'></iframe></body></html>", "text/html"));
    server.route("/frame.html", HttpTestServer::Response::text(
                                    "<!doctype html><html><body><video src='/media/inner.m3u8'></video></body></html>", "text/html"));
    BrowserTab* tab = browser->activeTab();
    browser->navigate(server.url("/scan.html"));
    // The address changes early in a load. Waiting for the end of loading as well makes sure the
    // frame is there to be scanned.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->currentURL() == server.url("/scan.html") && !tab->isLoading(); }, 30000));

    // What the sheet says the moment it opens.
    QString statusAtOpen;
    // Keeps the first text alone: once it is set, later changes of the flag do not overwrite it. A
    // check after the wait below could miss a text that was shown briefly at the start.
    QObject::connect(browser.get(), &WebBrowserViewModel::deepScanVisibleChanged, view.get(), [&] {
        if (view->deepScanSheet() && statusAtOpen.isEmpty())
            statusAtOpen = view->deepScanSheet()->statusLabel()->text();
    });
    QTest::mouseClick(view->sidebar()->deepScanButton(), Qt::LeftButton);
    // The model is scanning as soon as the click returns, and the button is off for that time, so
    // a second click cannot start another scan.
    EXPECT_TRUE(browser->isDeepScanning());
    EXPECT_FALSE(view->sidebar()->deepScanButton()->isEnabled());
    // The sheet opens when the scan is done, not when it starts.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->deepScanSheet() != nullptr; }, 20000));
    DeepScanSheet* sheet = view->deepScanSheet();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(statusAtOpen, QStringLiteral("3 found")) << "the scan has ended when the sheet opens";
    EXPECT_EQ(sheet->statusLabel()->text(), QStringLiteral("3 found"));
    ASSERT_EQ(sheet->rows().size(), 3);
    ASSERT_EQ(tab->deepScanResults().size(), 3);
    // The last of the three findings comes from the framed page, one level below the tab's own
    // page, hence depth 1.
    EXPECT_EQ(tab->deepScanResults().at(2).url, server.url("/media/inner.m3u8").toString());
    EXPECT_EQ(tab->deepScanResults().at(2).depth, 1);
    // A new sheet starts unfiltered, so its three rows are the complete findings.
    EXPECT_FALSE(sheet->filterDepth());
    EXPECT_TRUE(view->sidebar()->deepScanButton()->isEnabled());

    // One more video on the page and a second scan while the sheet is open: it shows the
    // running scan, then one more row.
    tab->page()->runJavaScript(QStringLiteral("var v = document.createElement('video'); v.src = '/media/added.mp4';"
                                              "document.body.appendChild(v); 1"));
    // Scripts answer asynchronously, so the page is asked until the new element is there. The
    // number is 2, "top.mp4" and "added.mp4": `querySelectorAll` does not look into the frame's
    // document.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            bool added = false;
            bool done = false;
            tab->page()->runJavaScript(QStringLiteral("document.querySelectorAll('video').length"), [&](const QVariant& n) {
                added = n.toInt() == 2;
                done = true;
            });
            (void)QTest::qWaitFor([&] { return done; }, 2000);
            return added;
        },
        10000));
    // Started on the model and not through the button, while the sheet stays open.
    browser->runDeepScan();
    EXPECT_EQ(sheet->statusLabel()->text(), QStringLiteral("Scanning..."));
    // The three known findings and the added video, without duplicates of the earlier ones.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->rows().size() == 4; }, 20000));
    EXPECT_EQ(view->deepScanSheet(), sheet) << "the same sheet, rebuilt";
    EXPECT_EQ(sheet->statusLabel()->text(), QStringLiteral("4 found"));

    // Another active tab: its (empty) findings.
    browser->addTab();
    // The new tab is active at once and has not been scanned, so the sheet empties without any
    // wait.
    EXPECT_TRUE(sheet->rows().isEmpty());
    EXPECT_EQ(sheet->statusLabel()->text(), QStringLiteral("0 found"));
    browser->selectTab(tab);
    // The findings are kept with their tab, so going back shows them without another scan.
    EXPECT_EQ(sheet->rows().size(), 4);

    // Closing it lowers the model's flag.
    sheet->reject();
    EXPECT_FALSE(browser->isDeepScanVisible());
    // The pointer may be cleared a little after the sheet has closed, hence the wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->deepScanSheet() == nullptr; }, 2000));
}

// A page with 20,000 media elements: the deep-scan sheet opens within 2 s of the click with the
// first 500 findings as rows and the whole count in its status, and the main thread is never
// held for more than 200 ms on the way (a timer's lateness, on a running event loop).
TEST_F(BrowserContainerViewTest, ADeepScanOfTwentyThousandMediaElementsOpensAtOnce)
{
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
    constexpr int kElements = 20000;
    // Elements that name their media in a data attribute: only the deep scan reads those, so
    // what is measured is the scan and its sheet, not the page's live detection.
    server.route("/many.html", HttpTestServer::Response::text(
        "<!doctype html><html><head><title>Many</title></head><body><script>"
        "var box = document.createElement('div');"
        "for (var i = 0; i < " + QByteArray::number(kElements) + "; ++i) {"
        "  var d = document.createElement('div'); d.setAttribute('data-src', '/media/' + i + '.mp4'); box.appendChild(d); }"
        "document.body.appendChild(box); document.title = 'Made';"
        "</script></body></html>", "text/html"));
    BrowserTab* tab = browser->activeTab();
    browser->navigate(server.url("/many.html"));
    // The script sets the title "Made" after it has attached the elements, so this title proves
    // that they are there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->title() == QStringLiteral("Made") && !tab->isLoading(); }, 30000));
    // Runs a plain event loop, in which timers fire when they are due. `QTest::qWaitFor` polls and
    // sleeps in between.
    const auto runFor = [](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    // Lets work left over from loading finish, so it is not counted as part of the scan.
    runFor(1000);

    QElapsedTimer sinceClick;
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    // -1 stands for "not opened", so the check for 0 or more further down fails if the sheet never
    // became visible.
    qint64 openedAfter = -1;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        // The timer is due every 10 ms, and `restart` returns the time since the last tick and
        // starts again. If the main thread is held for 150 ms, the next tick records at least 150.
        longestGap = std::max(longestGap, sinceTick.restart());
        // Recorded at the first tick that finds the sheet visible, so the value can be late by
        // about one tick but never early.
        if (openedAfter < 0 && view->deepScanSheet() && view->deepScanSheet()->isVisible())
            openedAfter = sinceClick.elapsed();
    });
    QEventLoop loop;
    QTimer deadline;
    // Ends the loop after 20 s if the sheet does not open; the null check after the loop then
    // reports it.
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Once open, a little longer: its first layout and paint count too.
    QObject::connect(browser.get(), &WebBrowserViewModel::deepScanVisibleChanged, &loop, [&] {
        if (browser->isDeepScanVisible())
            QTimer::singleShot(500, &loop, &QEventLoop::quit);
    });
    // The click is made from inside the loop. Both clocks start before it, so time spent in the
    // click handler itself shows up in the first gap.
    QTimer::singleShot(0, &loop, [&] {
        sinceClick.start();
        sinceTick.start();
        ticker.start();
        deadline.start(20000);
        QTest::mouseClick(view->sidebar()->deepScanButton(), Qt::LeftButton);
    });
    loop.exec();
    // Stops measuring, so the waiting below does not add to the longest gap.
    ticker.stop();

    ASSERT_NE(view->deepScanSheet(), nullptr);
    EXPECT_GE(openedAfter, 0);
    EXPECT_LT(openedAfter, 2000);
    EXPECT_LT(longestGap, 200);
    // The tab keeps the complete findings; the limit applies to the rows of the sheet.
    ASSERT_EQ(tab->deepScanResults().size(), kElements);
    // Filling in the rows may go on after the sheet has opened, so their number is waited for and
    // not part of the measured time.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->deepScanSheet()->rows().size() == DeepScanSheet::kMaxRows; }, 5000));
    EXPECT_EQ(view->deepScanSheet()->statusLabel()->text(), QStringLiteral("20000 found · the first 500 of 20000 shown"));
}

// Adds 40 bookmarks and checks two things: the window can still be made narrow, and the last chip
// can be reached with an ordinary vertical wheel.
TEST_F(BrowserContainerViewTest, ManyFavouritesScrollSidewaysInsteadOfWideningTheWindow)
{
    EXPECT_FALSE(view->favouritesBar()->isVisible());
    // The number is padded to two digits, 3 becoming "03", so title order equals number order.
    // Unpadded, "Favourite page 9" would sort after "Favourite page 39".
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(browser->addBookmark(QStringLiteral("Favourite page %1").arg(i, 2, 10, QLatin1Char('0')),
                                         QStringLiteral("https://site%1.test/").arg(i)));
    QScrollArea* bar = view->favouritesBar();
    EXPECT_TRUE(bar->isVisible());
    // Counts the chips that are shown, as the bar may still be filling up or holding hidden ones.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        int shown = 0;
        for (QToolButton* chip : bar->widget()->findChildren<QToolButton*>(QStringLiteral("favouriteChip")))
            shown += chip->isVisibleTo(bar) ? 1 : 0;
        return shown == 40;
    }, 2000));
    // Forty chips side by side need far more than 700 pixels, so a smaller minimum shows that
    // their width is not passed on to the window. The layout's own minimum is checked as well,
    // since it limits the window too.
    EXPECT_LT(view->minimumSizeHint().width(), 700);
    EXPECT_LT(view->layout()->minimumSize().width(), 700);
    // With both scroll bars hidden, the wheel is the way to the chips outside the view.
    EXPECT_EQ(bar->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(bar->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    view->resize(800, 600);
    QApplication::processEvents();

    // Sorted by title: the last chip is "Favourite page 39"; the wheel brings it into view.
    QToolButton* last = nullptr;
    for (QToolButton* chip : bar->widget()->findChildren<QToolButton*>(QStringLiteral("favouriteChip"))) {
        // Compares the end of the text, so anything placed before the title does not matter.
        if (chip->isVisibleTo(bar) && chip->text().endsWith(QStringLiteral("Favourite page 39")))
            last = chip;
    }
    ASSERT_NE(last, nullptr);
    const auto lastInView = [&] {
        // Moves the chip's rectangle into the viewport's coordinates. `contains` wants the whole
        // of it inside, so a half-visible chip does not count.
        const QRect inViewport(last->mapTo(bar->viewport(), QPoint(0, 0)), last->size());
        return bar->viewport()->rect().contains(inViewport);
    };
    // Makes sure there is something to scroll; otherwise the loop below would end at once and
    // prove nothing.
    EXPECT_FALSE(lastInView());
    // Stops as soon as the chip is in view. The 400 turns are an upper limit that keeps a bar that
    // does not scroll from hanging the test.
    for (int turn = 0; turn < 400 && !lastInView(); ++turn) {
        const QPointF at(bar->viewport()->width() / 2.0, bar->viewport()->height() / 2.0);
        // An angle of -120 in y is one notch of a common mouse wheel, turned down. Its x part is
        // 0, so the bar itself has to turn it into a sideways move.
        QWheelEvent wheel(at, bar->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // `sendEvent` delivers at once, so the next loop test already sees the new position.
        QApplication::sendEvent(bar->viewport(), &wheel);
    }
    EXPECT_TRUE(lastInView());
    // The last chip is the end of the bar: once it is fully in view there is nothing left to
    // scroll to.
    EXPECT_EQ(bar->horizontalScrollBar()->value(), bar->horizontalScrollBar()->maximum());
}

// Element full screen from the page's own button: the page fills the screen until Esc, the
// page's own exit or closing that window leaves it; the page is back in the window afterwards.
TEST_F(BrowserContainerViewTest, APagesFullScreenButtonFillsTheScreenUntilEscThePageOrClosingLeaves)
{
    // The page reports through its title: the full-screen promise sets "entered" when it is
    // fulfilled and "refused" when it fails, so the test can wait for either without a script
    // call.
    server.route("/player.html", HttpTestServer::Response::text(
        "<!doctype html><html><head><title>Player</title></head><body style='margin:0'>"
        "<div id='player' style='width:300px;height:200px;background:#333'>"
        "<button id='full' style='position:absolute;left:0;top:0;width:200px;height:100px'"
        " onclick=\"document.getElementById('player').requestFullscreen().then(function () { document.title = 'entered'; },"
        " function () { document.title = 'refused'; })\">Full screen</button></div></body></html>", "text/html"));
    BrowserTab* tab = browser->activeTab();
    browser->navigate(server.url("/player.html"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->title() == QStringLiteral("Player") && !tab->isLoading(); }, 20000));
    QWebEnginePage* page = tab->page();
    // The view hands its input to a child widget that appears some time after the page is set.
    // Clicks have to go to that widget.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->webView()->focusProxy() != nullptr; }, 10000));
    // A real click and not a script call, because a page may enter full screen only after a user's
    // action. The point (60, 40) lies inside the button, which covers 200 by 100 pixels from the
    // corner.
    const auto press = [&](QWidget* target) {
        QTest::qWait(300);  // the page has painted
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(60, 40));
    };
    // Asks the page itself, so the window's state and the page's state can be checked against each
    // other.
    const auto inFullScreen = [&] { return evaluatePageScript(page, QStringLiteral("document.fullscreenElement !== null")).toBool(); };

    for (const char* leave : {"escape", "page", "close"}) {
        SCOPED_TRACE(leave);
        // Removes the "entered" of the round before; otherwise the wait below would succeed before
        // the click had any effect.
        evaluatePageScript(page, QStringLiteral("document.title = 'Player'"));
        press(view->webView()->focusProxy());
        ASSERT_TRUE(QTest::qWaitFor([&] { return tab->title() == QStringLiteral("entered"); }, 10000)) << tab->title().toStdString();
        EXPECT_TRUE(inFullScreen());
        EXPECT_EQ(evaluatePageScript(page, QStringLiteral("document.fullscreenElement.id")).toString(), QStringLiteral("player"));
        ASSERT_NE(view->fullScreenWindow(), nullptr);
        EXPECT_TRUE(view->fullScreenWindow()->isFullScreen());
        // Compared with the screen the browser window is on, so the full-screen window may not
        // open on another one.
        EXPECT_EQ(view->fullScreenWindow()->geometry(), view->window()->screen()->geometry());

        if (QByteArray(leave) == "escape")
            QTest::keyClick(view->fullScreenWindow(), Qt::Key_Escape);
        else if (QByteArray(leave) == "close")
            view->fullScreenWindow()->close();
        else
            evaluatePageScript(page, QStringLiteral("document.exitFullscreen()"));
        // Whichever side starts the exit, both have to end up out of full screen: the extra window
        // is gone and the page has no full-screen element. Checking one alone would miss a page
        // that still believes it fills the screen.
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->fullScreenWindow() == nullptr; }, 10000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !inFullScreen(); }, 10000));
        // The page was lent to the full-screen window; the same object has to be back in the tab's
        // view, not a reloaded one.
        EXPECT_EQ(view->webView()->page(), page);
    }
}

// Without a window that shows the page, the request is not left pending: it settles and the
// page is out of full screen at once.
TEST_F(BrowserContainerViewTest, AFullScreenRequestWithNoWindowToShowItEndsAtOnce)
{
    server.route("/player.html", HttpTestServer::Response::text(
        "<!doctype html><html><head><title>Player</title></head><body style='margin:0'>"
        "<button style='position:absolute;left:0;top:0;width:200px;height:100px'"
        " onclick=\"document.body.requestFullscreen().then(function () { document.title = 'entered'; },"
        " function () { document.title = 'refused'; })\">Full screen</button></body></html>", "text/html"));
    BrowserTab* tab = browser->activeTab();
    browser->navigate(server.url("/player.html"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->title() == QStringLiteral("Player") && !tab->isLoading(); }, 20000));
    // A view of its own shows the page; the browser window that would grant the request is gone.
    view.reset();
    // Without any view the page could not be clicked, so a plain one stands in. It does nothing
    // about full-screen requests.
    QWebEngineView other;
    other.resize(400, 300);
    other.setPage(tab->page());
    other.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return other.focusProxy() != nullptr; }, 10000));
    // Its count is printed if the wait below fails, which tells a click that missed the button
    // from a request that was never settled.
    QSignalSpy requested(tab->page(), &QWebEnginePage::fullScreenRequested);
    QTest::qWait(300);
    QTest::mouseClick(other.focusProxy(), Qt::LeftButton, {}, QPoint(60, 40));
    // Accepts "entered" as well as "refused": what matters is that the promise settles and that
    // the page is not in full screen afterwards.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->title() != QStringLiteral("Player"); }, 10000)) << requested.count();
    EXPECT_TRUE(QTest::qWaitFor([&] { return evaluatePageScript(tab->page(), QStringLiteral("document.fullscreenElement === null")).toBool(); }, 10000));
    EXPECT_FALSE(other.isFullScreen());
    // Gives up the page before `other` is destroyed, because the page still belongs to the tab.
    other.setPage(nullptr);
}

// A tab that is no longer reloaded shows why over its page; another tab, or the next load,
// shows the page again.
TEST_F(BrowserContainerViewTest, ATabsFailureCoversItsPageWhileItIsShown)
{
    server.route("/page.html", HttpTestServer::Response::text("<!doctype html><title>Page</title>", "text/html"));
    BrowserTab* tab = browser->activeTab();
    browser->navigate(server.url("/page.html"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->title() == QStringLiteral("Page") && !tab->isLoading(); }, 20000));
    EXPECT_FALSE(view->failureLabel()->isVisible());
    // Taken from the policy and not written out, so the test checks that the text is passed on,
    // whatever its wording.
    const QString why = RendererCrashPolicy::failureText(RendererCrashPolicy::Ending::crashed, 11);
    // Set directly on the tab, so no renderer has to crash for this test. The label follows at
    // once, without a wait.
    tab->setFailure(why);
    EXPECT_TRUE(view->failureLabel()->isVisible());
    EXPECT_EQ(view->failureLabel()->text(), why);
    BrowserTab* other = browser->addTab();
    // The new tab becomes the active one and has no failure of its own; the first tab keeps its
    // text, as going back to it shows.
    EXPECT_FALSE(view->failureLabel()->isVisible());
    browser->selectTab(tab);
    EXPECT_TRUE(view->failureLabel()->isVisible());
    // A new load clears the failure on the tab itself, not just the label over the page.
    browser->navigate(server.url("/page.html"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->failureLabel()->isVisible(); }, 20000));
    EXPECT_TRUE(tab->failure().isEmpty());
    Q_UNUSED(other);
}

}  // namespace
