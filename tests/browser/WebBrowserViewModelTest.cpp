// The browser model on real Qt WebEngine pages served from 127.0.0.1: the address field's
// `go()`, tabs and their index rules, the address following the active tab, popups, the
// navigation watch, renderer crashes, and the settings.
#include "BrowserTestSupport.h"

#include "core/LocalizationManager.h"
#include "platform/Preferences.h"

#include <QJsonArray>
#include <QWebEngineSettings>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// Tests built on this fixture drive a model from `makeModel()` against pages from `server`; the
// plain TEST cases below call static functions or a small value type and need no page.
class WebBrowserViewModelTest : public BrowserTest {};

// `addressFor()` is a static function from typed text to a URL, so each rule is checked here
// without a model, a tab or a network load.
TEST(WebBrowserAddressTest, GoLoadsAddressesHostsAndSearches)
{
    // The expected searches are built from the model's own prefix, so a change of search address
    // does not touch the table.
    const QString search = WebBrowserViewModel::searchURLPrefix;
    struct Case {
        QString typed;
        // `std::nullopt` means that there is nothing to load, which differs from loading an empty
        // address.
        std::optional<QString> loads;
    };
    const QList<Case> cases{
        {QStringLiteral("cats"), search + QStringLiteral("cats")},
        {QStringLiteral("example.com"), QStringLiteral("https://example.com")},
        {QStringLiteral("  example.com/path  "), QStringLiteral("https://example.com/path")},
        {QStringLiteral("example.com is nice"), search + QStringLiteral("example.com%20is%20nice")},
        {QStringLiteral("http://127.0.0.1:8080/a"), QStringLiteral("http://127.0.0.1:8080/a")},
        // An address with a scheme loads even without a dot.
        {QStringLiteral("http://localhost:8080/"), QStringLiteral("http://localhost:8080/")},
        {QStringLiteral("http://[::1]/"), QStringLiteral("http://[::1]/")},
        // The whole search text is encoded: "&", "+" and "=" would cut it.
        {QStringLiteral("rock & roll"), search + QStringLiteral("rock%20%26%20roll")},
        {QStringLiteral("c++"), search + QStringLiteral("c%2B%2B")},
        {QStringLiteral("a=b"), search + QStringLiteral("a%3Db")},
        {QStringLiteral("한국어"), search + QStringLiteral("%ED%95%9C%EA%B5%AD%EC%96%B4")},
        {QStringLiteral("   "), std::nullopt},
        {QString(), std::nullopt},
    };
    for (const Case& c : cases) {
        const auto url = WebBrowserViewModel::addressFor(c.typed);
        if (!c.loads) {
            EXPECT_FALSE(url) << c.typed.toStdString();
            continue;
        }
        // This has to be an ASSERT, because the next line dereferences the optional.
        ASSERT_TRUE(url) << c.typed.toStdString();
        // The default form of `toString()` decodes escapes such as "%20" and the Korean letters
        // for display. `FullyEncoded` keeps them, so the comparison sees what is really requested.
        EXPECT_EQ(url->toString(QUrl::FullyEncoded), *c.loads) << c.typed.toStdString();
    }
}

TEST(WebBrowserDomainTest, HostsAndDomainsNormaliseAndMatch)
{
    struct Case {
        QString typed;
        std::optional<QString> domain;
    };
    const QList<Case> cases{
        {QStringLiteral("  HTTPS://WWW.Example.COM/watch?v=1 "), QStringLiteral("example.com")},
        {QStringLiteral("http://cdn.example.com"), QStringLiteral("cdn.example.com")},
        {QStringLiteral("https://"), QStringLiteral("https://")},
        {QStringLiteral("www."), QString()},
        {QStringLiteral("example.com:8443"), QStringLiteral("example.com:8443")},
        {QStringLiteral("   "), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WebBrowserViewModel::normalizeDomain(c.typed), c.domain) << c.typed.toStdString();

    EXPECT_EQ(WebBrowserViewModel::normalizeDomainList({QStringLiteral("b.com"), QStringLiteral("WWW.A.com"), QStringLiteral("a.com/x"),
                                                        QStringLiteral(""), QStringLiteral("www.")}),
              (QStringList{QString(), QStringLiteral("a.com"), QStringLiteral("b.com")}));
    EXPECT_EQ(WebBrowserViewModel::normalizeDomainList({QString()}), QStringList());

    EXPECT_EQ(WebBrowserViewModel::normalizedHost(QUrl(QStringLiteral("https://WWW.Site.Test/a"))), QStringLiteral("site.test"));
    // A URL without a host gives no value rather than an empty string; the same goes for a local
    // file and for no URL at all.
    EXPECT_EQ(WebBrowserViewModel::normalizedHost(QUrl(QStringLiteral("about:blank"))), std::nullopt);
    EXPECT_EQ(WebBrowserViewModel::normalizedHost(QUrl::fromLocalFile(QStringLiteral("/tmp/a"))), std::nullopt);
    EXPECT_EQ(WebBrowserViewModel::normalizedHost(std::nullopt), std::nullopt);

    // An entry covers the host itself and its subdomains. The match has to begin at a dot:
    // "cdn.site.test" matches, while "evilsite.test" merely ends in the same letters.
    const QStringList blocked{QStringLiteral("site.test")};
    EXPECT_TRUE(WebBrowserViewModel::domainMatches(QStringLiteral("site.test"), blocked));
    EXPECT_TRUE(WebBrowserViewModel::domainMatches(QStringLiteral("cdn.site.test"), blocked));
    EXPECT_FALSE(WebBrowserViewModel::domainMatches(QStringLiteral("evilsite.test"), blocked));
    EXPECT_FALSE(WebBrowserViewModel::domainMatches(QStringLiteral("site.test"), {}));
    // The port is compared as part of the entry, so "site.test:8080" does not match the bare host
    // "site.test".
    EXPECT_FALSE(WebBrowserViewModel::domainMatches(QStringLiteral("site.test"), {QStringLiteral("site.test:8080")}));
}

TEST_F(WebBrowserViewModelTest, TabsOpenCloseAndHandOverAsTheRulesSay)
{
    // The language must be set before the model is made, because the first tab takes its title at
    // that moment.
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::korean);
    WebBrowserViewModel& browser = makeModel();
    ASSERT_EQ(browser.tabs().size(), 1);
    EXPECT_EQ(browser.activeTab(), browser.tabs().first());
    EXPECT_EQ(browser.urlString(), WebBrowserViewModel::searchHomeURL);
    EXPECT_EQ(browser.tabs().first()->title(), QStringLiteral("새 탭"));
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
    EXPECT_EQ(browser.tabs().first()->title(), QStringLiteral("새 탭"));  // chosen when made

    browser.closeTab(browser.tabs().first());  // the last tab never closes
    EXPECT_EQ(browser.tabs().size(), 1);

    // A tab added without an address becomes active at once, with an empty field and no current
    // URL, unlike the first tab, whose field shows the search home.
    BrowserTab* second = browser.addTab();
    EXPECT_EQ(browser.activeTab(), second);
    EXPECT_EQ(browser.urlString(), QString());
    EXPECT_EQ(second->title(), QStringLiteral("New Tab"));
    EXPECT_FALSE(second->currentURL());
    BrowserTab* third = browser.addTab();
    BrowserTab* fourth = browser.addTab();
    BrowserTab* first = browser.tabs().first();

    browser.selectTab(third);
    // With tabs first, second, third, fourth, the closed one sits at index 2. After the removal
    // index 2 holds the fourth, which becomes active.
    browser.closeTab(third);  // the active third of four: the former fourth takes over
    EXPECT_EQ(browser.tabs(), (QList<BrowserTab*>{first, second, fourth}));
    EXPECT_EQ(browser.activeTab(), fourth);
    // The closed tab is again at index 2, but now nothing follows it, so the choice falls back to
    // the new last tab at index 1.
    browser.closeTab(fourth);  // the active last: the new last
    EXPECT_EQ(browser.activeTab(), second);

    // This text belongs to no page, so it would be lost if closing a background tab rewrote the
    // field from the active tab.
    browser.setUrlString(QStringLiteral("typed text"));
    browser.closeTab(first);  // not the active one: nothing else changes
    EXPECT_EQ(browser.activeTab(), second);
    EXPECT_EQ(browser.urlString(), QStringLiteral("typed text"));
    EXPECT_EQ(browser.tabs(), (QList<BrowserTab*>{second}));
}

TEST_F(WebBrowserViewModelTest, TheFirstTabsPageIsMadeOnFirstUseWithTheSettingsThenInForce)
{
    // The server has no route for the clip, and `preload='none'` asks the engine not to fetch it
    // before playback. The detection checked below therefore does not depend on the clip being
    // there.
    server.route("/media.html", HttpTestServer::Response::text(
                                    page("Media", "<video src='/clip.mp4' preload='none'></video>"), "text/html"));
    WebBrowserViewModel& browser = makeModel();
    ASSERT_EQ(browser.tabs().size(), 1);
    BrowserTab* first = browser.activeTab();
    ASSERT_TRUE(first);
    // A tab starts without a page. Reading the cookies and changing a setting must not create one
    // either, which the second `hasPage()` check confirms.
    EXPECT_FALSE(first->hasPage());
    EXPECT_TRUE(browser.allCookies().isEmpty());
    // Settings changed before the page exists reach it when it is made.
    browser.setIsPopupBlockEnabled(false);
    EXPECT_FALSE(first->hasPage());
    // The spy is made after the setting was changed, so what it records comes from the navigation.
    QSignalSpy tabChanged(&browser, &WebBrowserViewModel::tabChanged);

    browser.navigate(server.url(QStringLiteral("/media.html")));
    // No wait is needed here: `navigate()` makes the page before it returns. The ASSERT guards the
    // `page()` call on the next line.
    ASSERT_TRUE(first->hasPage());
    // The attribute is the reverse of the setting: blocking off means that scripts may open
    // windows.
    EXPECT_TRUE(first->page()->settings()->testAttribute(QWebEngineSettings::JavascriptCanOpenWindows));
    ASSERT_TRUE(waitForLoad(first));
    // The page made on use carries the tab's handlers: its state, the watch and detection.
    EXPECT_EQ(first->title(), QStringLiteral("Media"));
    EXPECT_FALSE(tabChanged.isEmpty());
    EXPECT_FALSE(browser.isWatchingNavigation(first->page()));
    // Detection may report after the load has finished, so its result is polled for instead of
    // being read at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !browser.allDetectedMedia().isEmpty(); }, 10000));
    EXPECT_EQ(browser.allDetectedMedia().first().url, server.url(QStringLiteral("/clip.mp4")));
    EXPECT_EQ(browser.allDetectedMedia().first().tabID, first->id());

    // A tab added later makes its page on use as well; closing one that never had a page is fine.
    BrowserTab* unused = browser.addTab();
    EXPECT_FALSE(unused->hasPage());
    browser.closeTab(unused);
    EXPECT_EQ(browser.tabs(), QList<BrowserTab*>{first});
}

TEST_F(WebBrowserViewModelTest, TheAddressFieldFollowsTheActiveTabsFinishedPage)
{
    server.route("/a.html", HttpTestServer::Response::text(page("Page A"), "text/html"));
    server.route("/b.html", HttpTestServer::Response::text(page("Page B"), "text/html"));
    HttpTestServer::Response slow = HttpTestServer::Response::text(page("Page C"), "text/html");
    // The delay makes page C finish well after the field has been given its text, while the other
    // tab is active.
    slow.delayMs = 600;
    server.route("/c.html", slow);
    WebBrowserViewModel& browser = makeModel();
    BrowserTab* first = browser.activeTab();

    browser.setUrlString(server.url("/a.html").toString());
    browser.go();
    ASSERT_TRUE(waitForLoad(first));
    // The title can arrive separately from the end of the load, so it gets its own wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->title() == QStringLiteral("Page A"); }, 5000));
    EXPECT_EQ(browser.urlString(), server.url("/a.html").toString());

    // The field shows the new tab's address at once, before the page has loaded.
    BrowserTab* second = browser.addTab(server.url("/b.html"));
    EXPECT_EQ(browser.urlString(), server.url("/b.html").toString());
    ASSERT_TRUE(waitForLoad(second));
    QTest::qWait(100);  // its finish is handled on a later turn

    // A page finishing in a background tab leaves the field alone.
    browser.setUrlString(QStringLiteral("being typed"));
    // The load goes straight to the page because `navigate()` would use the active tab, which is
    // `second` here.
    first->page()->load(server.url("/c.html"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->title() == QStringLiteral("Page C") && !first->isLoading(); }, 10000));
    // This leaves time for a late handler to write the field. Without it the next check could pass
    // before the mistake it looks for had happened.
    QTest::qWait(100);
    EXPECT_EQ(browser.urlString(), QStringLiteral("being typed"));

    browser.selectTab(first);
    // Selecting a tab replaces unfinished typing with that tab's own address.
    EXPECT_EQ(browser.urlString(), server.url("/c.html").toString());
    // The first tab has loaded page A and then page C, so there is one step back and none forward.
    EXPECT_TRUE(first->canGoBack());
    EXPECT_FALSE(first->canGoForward());

    server.route("/untitled.html", HttpTestServer::Response::text("<!doctype html><p>no title</p>", "text/html"));
    browser.selectTab(second);
    second->page()->load(server.url("/untitled.html"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return second->currentURL() == server.url("/untitled.html") && !second->isLoading(); }, 10000));
    QTest::qWait(100);
    EXPECT_EQ(second->title(), QStringLiteral("Page B"));  // a page without a title keeps the one before
    browser.selectTab(first);

    // The field is emptied at once, while about:blank is still to be loaded in the active tab.
    browser.openBlankPage();
    EXPECT_EQ(browser.urlString(), QString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->currentURL() == QUrl(QStringLiteral("about:blank")); }, 5000));
    EXPECT_EQ(first->title(), QStringLiteral("Page C"));  // an empty title keeps the one before
}

TEST_F(WebBrowserViewModelTest, AWindowOpenedByThePageBecomesTheActivePopupTab)
{
    // The script opens its window while the page loads, with no click behind it, which is the kind
    // of window the setting governs.
    server.route("/opener.html", HttpTestServer::Response::text(
                                     page("Opener", "<script>window.open('/popup.html');</script>"), "text/html"));
    server.route("/popup.html", HttpTestServer::Response::text(page("Popup"), "text/html"));
    WebBrowserViewModel& browser = makeModel();

    // Blocked by default: without a user action the page gets no window.
    browser.navigate(server.url("/opener.html"));
    ASSERT_TRUE(waitForLoad(browser.activeTab()));
    // That no tab appears cannot be waited for, so the test allows a fixed time before it counts.
    QTest::qWait(300);
    EXPECT_EQ(browser.tabs().size(), 1);
    EXPECT_EQ(server.requestCount("/popup.html"), 0);

    // Turning blocking off reaches the open tab at once.
    browser.setIsPopupBlockEnabled(false);
    EXPECT_TRUE(browser.activeTab()->page()->settings()->testAttribute(QWebEngineSettings::JavascriptCanOpenWindows));
    // The refused window is not opened afterwards; the script has to run again under the new
    // setting.
    browser.activeTab()->page()->triggerAction(QWebEnginePage::Reload);
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser.tabs().size() == 2; }, 10000));
    BrowserTab* popup = browser.tabs().last();
    EXPECT_TRUE(popup->isPopupTab());
    EXPECT_EQ(browser.activeTab(), popup);
    // The popup is active before its page has finished, so the field is empty until then.
    EXPECT_EQ(browser.urlString(), QString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup->title() == QStringLiteral("Popup"); }, 10000));
    // One request in total: the blocked attempt never reached the server, and the popup's page was
    // loaded once.
    EXPECT_EQ(server.requestCount("/popup.html"), 1);
    // Its own finished page then writes the field, as any active tab's does.
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser.urlString() == server.url("/popup.html").toString(); }, 5000));
}

TEST_F(WebBrowserViewModelTest, APopupLandingOnABlockedHostClosesItselfWhenAsked)
{
    // A second server on another loopback address gives the popup a host different from the
    // opener's, so the block list can name one without the other.
    HttpTestServer blockedHost;
    ASSERT_TRUE(blockedHost.listen(QStringLiteral("127.0.0.2")));
    blockedHost.route("/ad.html", HttpTestServer::Response::text(page("Ad"), "text/html"));
    const QByteArray opener = "<script>window.open('" + blockedHost.url("/ad.html").toEncoded() + "');</script>";
    server.route("/opener.html", HttpTestServer::Response::text(page("Opener", opener), "text/html"));

    struct Case {
        bool autoClose;
        QStringList blocked;
        int tabsAfter;
    };
    for (const Case& c : {Case{true, {QStringLiteral("127.0.0.2")}, 1}, Case{false, {QStringLiteral("127.0.0.2")}, 2},
                          Case{true, {QStringLiteral("7.0.0.2")}, 2}}) {
        SCOPED_TRACE(c.blocked.join(',').toStdString() + (c.autoClose ? " auto-close" : " kept"));
        // Settings are stored and read by the next model, so every case assigns all three instead
        // of relying on the defaults.
        WebBrowserViewModel& browser = makeModel();
        browser.setIsPopupBlockEnabled(false);
        browser.setAutoCloseBlockedPopupTabs(c.autoClose);
        browser.setBlockedDomains(c.blocked);
        // The server counts across all cases, so each one waits for an increase over this value
        // and not for a fixed number.
        const int served = blockedHost.requestCount("/ad.html");
        browser.navigate(server.url("/opener.html"));
        // The request proves that the popup really opened. Without this wait, a popup that never
        // appeared would look the same as one that closed itself.
        ASSERT_TRUE(QTest::qWaitFor([&] { return blockedHost.requestCount("/ad.html") > served; }, 10000));
        QTest::qWait(600);
        EXPECT_EQ(browser.tabs().size(), c.tabsAfter);
        if (c.tabsAfter == 1) {
            EXPECT_FALSE(browser.tabs().first()->isPopupTab());
        }
    }
}

TEST_F(WebBrowserViewModelTest, APageStillLoadingWhenTheWatchEndsIsStopped)
{
    // A request without an answer keeps the load open, so it is the watch that has to end it.
    HttpTestServer::Response never;
    never.noResponse = true;
    server.route("/never.html", never);
    server.route("/quick.html", HttpTestServer::Response::text(page("Quick"), "text/html"));
    WebBrowserViewModel& browser = makeModel();
    BrowserTab* tab = browser.activeTab();

    browser.navigate(server.url("/quick.html"));
    ASSERT_TRUE(waitForLoad(tab));
    EXPECT_FALSE(browser.isWatchingNavigation(tab->page()));  // finished: the watch ended

    // The short limit is set after the quick page has loaded, so it applies to the unanswered load
    // alone.
    browser.setNavigationTimeout(std::chrono::milliseconds(400));
    QSignalSpy finished(tab->page(), &QWebEnginePage::loadFinished);
    browser.navigate(server.url("/never.html"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->isLoading(); }, 5000));
    EXPECT_TRUE(browser.isWatchingNavigation(tab->page()));
    // Half of the 400 ms limit has passed, so the page must still be loading; a watch that fired
    // too early would show here.
    QTest::qWait(200);
    EXPECT_TRUE(tab->isLoading());  // not yet
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tab->isLoading(); }, 5000));
    EXPECT_FALSE(browser.isWatchingNavigation(tab->page()));
    ASSERT_GE(finished.count(), 1);
    // The signal's argument tells whether the load succeeded; a stopped load reports false.
    EXPECT_FALSE(finished.last().first().toBool());
}

TEST_F(WebBrowserViewModelTest, APageWhoseRendererDiedIsReloaded)
{
    server.route("/alive.html", HttpTestServer::Response::text(page("Alive"), "text/html"));
    WebBrowserViewModel& browser = makeModel();
    BrowserTab* tab = browser.activeTab();
    browser.navigate(server.url("/alive.html"));
    ASSERT_TRUE(waitForLoad(tab));
    ASSERT_EQ(server.requestCount("/alive.html"), 1);
    const qint64 pid = tab->page()->renderProcessPid();
    // `kill()` with a process ID of 0 signals the caller's whole process group, which would end
    // the test run itself. This check has to stay before it.
    ASSERT_GT(pid, 0);
    ::kill(pid_t(pid), SIGKILL);
    // The test asks for no reload, so the second request must come from the model's handling of
    // the crash.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requestCount("/alive.html") == 2; }, 15000));
    ASSERT_TRUE(waitForLoad(tab));
    // A different process ID shows that the page runs in a new renderer.
    EXPECT_NE(tab->page()->renderProcessPid(), pid);
}

TEST_F(WebBrowserViewModelTest, ARendererThatKeepsDyingIsReloadedThreeTimesThenTheTabShowsWhy)
{
    server.route("/dying.html", HttpTestServer::Response::text(page("Dying"), "text/html"));
    server.route("/after.html", HttpTestServer::Response::text(page("After"), "text/html"));
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
    WebBrowserViewModel& browser = makeModel();
    BrowserTab* tab = browser.activeTab();
    BrowserTab* other = browser.addTab(server.url("/after.html"));
    // `addTab()` made the other tab active, so this one must be selected again before
    // `navigate()`.
    browser.selectTab(tab);
    browser.navigate(server.url("/dying.html"));
    ASSERT_TRUE(waitForLoad(tab));
    ASSERT_TRUE(waitForLoad(other));
    // Kills 1 to 3 each bring one more request, giving 2, 3 and 4 in all. The fourth brings none,
    // so the count stays at 4.
    for (int kill = 1; kill <= 4; ++kill) {
        SCOPED_TRACE(kill);
        // Each reload starts a new process, so the ID has to be read again in every round.
        const qint64 pid = tab->page()->renderProcessPid();
        ASSERT_GT(pid, 0);
        // The spy is connected before the kill so that the signal cannot be missed.
        QSignalSpy ended(tab->page(), &QWebEnginePage::renderProcessTerminated);
        ::kill(pid_t(pid), SIGKILL);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !ended.isEmpty(); }, 15000));
        if (kill <= 3) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return server.requestCount("/dying.html") == kill + 1; }, 15000));
            ASSERT_TRUE(waitForLoad(tab));
            EXPECT_TRUE(tab->failure().isEmpty());
        }
    }
    // The fourth death within the minute is not reloaded: the tab says why instead.
    QTest::qWait(1500);
    EXPECT_EQ(server.requestCount("/dying.html"), 4);
    // The text counts deaths, not reloads: three that were answered with a reload and the fourth
    // that was not.
    EXPECT_TRUE(tab->failure().startsWith(QStringLiteral("This page stopped working 4 times within a minute"))) << tab->failure().toStdString();
    EXPECT_TRUE(tab->failure().contains(QStringLiteral("killed"))) << tab->failure().toStdString();
    EXPECT_TRUE(other->failure().isEmpty());  // per tab
    // The user's next load clears it.
    browser.navigate(server.url("/after.html"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->title() == QStringLiteral("After"); }, 15000));
    EXPECT_TRUE(tab->failure().isEmpty());
}

TEST(RendererCrashPolicyTest, ThreeReloadsPerMinuteAndTheFailureInEachLanguage)
{
    // The policy takes the time of each crash as an argument, so minutes can pass here without
    // waiting.
    RendererCrashPolicy policy;
    const QDateTime start = QDateTime::currentDateTimeUtc();
    EXPECT_TRUE(policy.shouldReload(start));
    EXPECT_TRUE(policy.shouldReload(start.addSecs(10)));
    EXPECT_TRUE(policy.shouldReload(start.addSecs(20)));
    EXPECT_FALSE(policy.shouldReload(start.addSecs(30)));
    // The refused crash at 30 counts too. With it, 10, 20, 30 and 61 make four within a minute;
    // without it there would be three and this call would allow a reload.
    EXPECT_FALSE(policy.shouldReload(start.addSecs(61)));  // the crashes at 10, 20, 30 still count
    EXPECT_TRUE(policy.shouldReload(start.addSecs(200)));  // a minute without one starts afresh

    const QStringList texts = [] {
        QStringList out;
        for (AppLanguage language : {AppLanguage::english, AppLanguage::korean, AppLanguage::japanese}) {
            LocalizationManager::shared().setCurrentLanguage(language);
            out.append(RendererCrashPolicy::failureText(RendererCrashPolicy::Ending::crashed, 11));
        }
        // The language is shared by the whole process, so it is put back to English after the
        // loop.
        LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
        return out;
    }();
    // The text is compared in full, so the 4 in it has to be kept in step with the limit of three
    // reloads.
    EXPECT_EQ(texts.at(0), QStringLiteral("This page stopped working 4 times within a minute and is not reloaded again: its process crashed (code 11)."));
    EXPECT_TRUE(texts.at(1).contains(QStringLiteral("충돌")));
    EXPECT_TRUE(texts.at(2).contains(QStringLiteral("クラッシュ")));
}

TEST_F(WebBrowserViewModelTest, TheSixSettingsAreReadOnceAndWrittenOnEveryAssignment)
{
    {
        WebBrowserViewModel& fresh = makeModel();
        EXPECT_EQ(fresh.enabledOptionalExtensions(), QSet<QString>{QStringLiteral("mp4")});
        EXPECT_TRUE(fresh.isPopupBlockEnabled());
        EXPECT_FALSE(fresh.clearDetectedMediaOnTabClose());
        EXPECT_TRUE(fresh.allowedDomains().isEmpty());
        EXPECT_TRUE(fresh.blockedDomains().isEmpty());
        EXPECT_FALSE(fresh.autoCloseBlockedPopupTabs());
        // If reading stored the defaults, they would be fixed in the file as though the user had
        // chosen them.
        EXPECT_TRUE(prefs().keys().isEmpty());  // nothing written by reading

        fresh.setEnabledOptionalExtensions({QStringLiteral("webm"), QStringLiteral("ts")});
        fresh.setIsPopupBlockEnabled(false);
        fresh.setClearDetectedMediaOnTabClose(true);
        fresh.setAllowedDomains({QStringLiteral("a.test")});
        fresh.setBlockedDomains({QStringLiteral("b.test"), QStringLiteral("c.test")});
        fresh.setAutoCloseBlockedPopupTabs(true);
    }
    Preferences::useSharedFile(preferencesPath());  // the next start
    {
        WebBrowserViewModel& next = makeModel();
        EXPECT_EQ(next.enabledOptionalExtensions(), (QSet<QString>{QStringLiteral("webm"), QStringLiteral("ts")}));
        EXPECT_FALSE(next.isPopupBlockEnabled());
        // This tab has loaded nothing yet; asking for `page()` makes the page, which takes up the
        // stored setting.
        EXPECT_TRUE(next.activeTab()->page()->settings()->testAttribute(QWebEngineSettings::JavascriptCanOpenWindows));
        EXPECT_TRUE(next.clearDetectedMediaOnTabClose());
        EXPECT_EQ(next.allowedDomains(), QStringList{QStringLiteral("a.test")});
        EXPECT_EQ(next.blockedDomains(), (QStringList{QStringLiteral("b.test"), QStringLiteral("c.test")}));
        EXPECT_TRUE(next.autoCloseBlockedPopupTabs());

        // An assignment of the same value still writes, without telling anyone.
        prefs().remove(QStringLiteral("browser_popup_block_enabled"));
        QSignalSpy changed(&next, &WebBrowserViewModel::settingsChanged);
        next.setIsPopupBlockEnabled(false);
        // The key was removed just before, so finding false again proves that the assignment wrote
        // it although the model's value did not change.
        EXPECT_EQ(prefs().boolValue(QStringLiteral("browser_popup_block_enabled")), false);
        EXPECT_EQ(changed.count(), 0);
    }

    // Unusable stored values read as the defaults; stored domains come back normalised.
    prefs().setArray(QStringLiteral("browser_enabled_optional_extensions"), QJsonArray{QStringLiteral("webm"), 3});
    prefs().setString(QStringLiteral("browser_popup_block_enabled"), QStringLiteral("no"));
    prefs().setArray(QStringLiteral("browser_allowed_domains"),
                     QJsonArray{QStringLiteral("HTTPS://WWW.Z.test/x"), QStringLiteral("a.test"), QStringLiteral("a.test/"), QStringLiteral(" ")});
    {
        WebBrowserViewModel& odd = makeModel();
        // One entry that is not a string makes the whole list unusable: the result is the default
        // "mp4", not the "webm" that could have been read.
        EXPECT_EQ(odd.enabledOptionalExtensions(), QSet<QString>{QStringLiteral("mp4")});
        EXPECT_TRUE(odd.isPopupBlockEnabled());
        // Four stored entries become two: the first is reduced to "z.test", the two forms of
        // "a.test" merge, and the blank one is dropped.
        EXPECT_EQ(odd.allowedDomains(), (QStringList{QStringLiteral("a.test"), QStringLiteral("z.test")}));
        // The store keeps the old form until the list is next assigned.
        EXPECT_EQ(prefs().arrayValue(QStringLiteral("browser_allowed_domains"))->size(), 4);
    }
    // An empty list is a valid choice with no optional extension enabled, unlike a missing key,
    // which gives "mp4".
    prefs().setArray(QStringLiteral("browser_enabled_optional_extensions"), QJsonArray{});
    EXPECT_TRUE(makeModel().enabledOptionalExtensions().isEmpty());
}

TEST_F(WebBrowserViewModelTest, ClosingATabDropsItsMediaOnlyWhenAsked)
{
    WebBrowserViewModel& browser = makeModel();
    BrowserTab* first = browser.activeTab();
    BrowserTab* second = browser.addTab();
    // The items are put in by hand, so the test needs no page and no detection.
    DetectedMediaItem a;
    a.id = QUuid::createUuid();
    a.tabID = first->id();
    a.url = QUrl(QStringLiteral("http://127.0.0.1/a.m3u8"));
    DetectedMediaItem b = a;
    b.id = QUuid::createUuid();
    b.tabID = second->id();
    b.url = QUrl(QStringLiteral("http://127.0.0.1/b.m3u8"));
    browser.setAllDetectedMedia({a, b});

    // With the setting at its default of off, the item stays in the list although its tab is gone.
    browser.closeTab(second);
    EXPECT_EQ(browser.allDetectedMedia().size(), 2);
    BrowserTab* third = browser.addTab();
    // The item still carries the closed tab's ID, so it is tied to the new tab before that one is
    // closed.
    b.tabID = third->id();
    browser.setAllDetectedMedia({a, b});
    browser.setClearDetectedMediaOnTabClose(true);
    browser.closeTab(third);
    // Items are dropped by tab ID, so the one belonging to the first tab remains.
    EXPECT_EQ(browser.allDetectedMedia(), QList<DetectedMediaItem>{a});
}

}  // namespace
