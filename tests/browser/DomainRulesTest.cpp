// The domain rules, the visible media list and the per-host summaries, on the browser model.
#include "BrowserTestSupport.h"

#include "platform/Preferences.h"

#include <gtest/gtest.h>

namespace {

using Status = DomainRules::Status;
using Source = DetectedMediaItem::DetectionSource;

// Each call makes a fresh random id, so two items with one URL still differ. secondsAgo is taken
// off the present UTC time: 100 gives an older item than 30, which matters where the list is
// sorted by age.
DetectedMediaItem media(const QString& url, const QString& type = {}, Source source = Source::videoTag, int secondsAgo = 0,
                        std::optional<QUuid> tab = std::nullopt)
{
    return DetectedMediaItem{QUuid::createUuid(), tab, QUrl(url), type, source,
                             QDateTime::currentDateTimeUtc().addSecs(-secondsAgo), std::nullopt};
}

class DomainRulesTest : public BrowserTest {};

TEST_F(DomainRulesTest, AllowBlockRemoveAndRenameKeepTheListsNormalAndApart)
{
    // The steps below share one model and build on each other's lists, so moving or dropping one
    // changes what the later ones expect.
    WebBrowserViewModel& browser = makeModel();
    browser.allowDomain(QStringLiteral("  HTTPS://WWW.Site.test/watch?v=1 "));
    EXPECT_EQ(browser.allowedDomains(), QStringList{QStringLiteral("site.test")});
    browser.blockDomain(QStringLiteral("https://www.site.test/x"));  // moves it over
    EXPECT_TRUE(browser.allowedDomains().isEmpty());
    EXPECT_EQ(browser.blockedDomains(), QStringList{QStringLiteral("site.test")});
    // This reads the stored preference and not the model, so a move that changed only the lists in
    // memory would fail here.
    EXPECT_EQ(Preferences::shared().arrayValue(QStringLiteral("browser_blocked_domains"))->size(), 1);

    browser.allowDomain(QStringLiteral("cdn.site.test"));  // a sub-host of a blocked domain: the parent stays
    EXPECT_EQ(browser.blockedDomains(), QStringList{QStringLiteral("site.test")});
    // The allowed entry is the exact host and the blocked one only its parent, yet the block
    // decides: a more specific rule does not override it.
    EXPECT_EQ(browser.domainStatus(QStringLiteral("cdn.site.test")), Status::blocked);  // blocked wins
    EXPECT_EQ(browser.domainStatus(QStringLiteral("other.test")), Status::neutral);
    browser.allowDomain(QStringLiteral("a.test"));
    // "nota.test" ends with the text "a.test" but is no sub-host of it. A rule must match at a
    // dot, as it does for "b.a.test" below.
    EXPECT_EQ(browser.domainStatus(QStringLiteral("nota.test")), Status::neutral);
    EXPECT_EQ(browser.domainStatus(QStringLiteral("b.a.test")), Status::allowed);

    browser.allowDomain(QStringLiteral("www."));  // normalises to nothing worth keeping
    // The order is by name and not by time of adding: "a.test" came in after "cdn.site.test" and
    // still stands first.
    EXPECT_EQ(browser.allowedDomains(), (QStringList{QStringLiteral("a.test"), QStringLiteral("cdn.site.test")}));

    browser.removeAllowedDomain(QStringLiteral("A.test"));  // exact text only
    EXPECT_EQ(browser.allowedDomains().size(), 2);
    browser.removeAllowedDomain(QStringLiteral("a.test"));
    EXPECT_EQ(browser.allowedDomains(), QStringList{QStringLiteral("cdn.site.test")});

    EXPECT_FALSE(browser.renameAllowedDomain(QStringLiteral("cdn.site.test"), QStringLiteral("   ")));
    EXPECT_TRUE(browser.renameAllowedDomain(QStringLiteral("cdn.site.test"), QStringLiteral("site.test")));  // from blocked
    EXPECT_EQ(browser.allowedDomains(), QStringList{QStringLiteral("site.test")});
    EXPECT_TRUE(browser.blockedDomains().isEmpty());
    EXPECT_TRUE(browser.renameAllowedDomain(QStringLiteral("site.test"), QStringLiteral("www.")));
    EXPECT_EQ(browser.allowedDomains(), QStringList());  // "www." normalises to an empty text, which the list drops
    EXPECT_TRUE(browser.renameBlockedDomain(QStringLiteral("missing.test"), QStringLiteral("new.test")));  // only a block of the new one
    EXPECT_EQ(browser.blockedDomains(), QStringList{QStringLiteral("new.test")});
}

TEST_F(DomainRulesTest, TheVisibleListFollowsRulesFiltersAndOrder)
{
    WebBrowserViewModel& browser = makeModel();
    // The ages are chosen so that the sorted order differs from the order in which the items are
    // handed over.
    const DetectedMediaItem hls = media(QStringLiteral("https://cdn.site.test/live/index.m3u8"), {}, Source::networkFetch, 30);
    const DetectedMediaItem mp4 = media(QStringLiteral("https://other.test/clip.mp4"), {}, Source::videoTag, 20);
    const DetectedMediaItem flv = media(QStringLiteral("https://other.test/old.flv"), {}, Source::videoTag, 10);
    const DetectedMediaItem blob = media(QStringLiteral("blob:https://other.test/1234"), QStringLiteral("video/mp4"));
    const DetectedMediaItem jwOld = media(QStringLiteral("https://jw.test/stream?x=1"), QStringLiteral("application/x-mpegURL"),
                                          Source::jwPlayer, 100);
    const DetectedMediaItem queryExt = media(QStringLiteral("https://q.test/get?file=a.mp4&x=1"));
    const DetectedMediaItem dash = media(QStringLiteral("https://q.test/manifest"), QStringLiteral("application/dash+xml"));
    // The model gets all seven items. With mp4 as the only optional extension four stay visible:
    // flv and dash need switches of their own, and the blob URL is left out although its type is
    // video/mp4.
    browser.setAllDetectedMedia({hls, mp4, flv, blob, jwOld, queryExt, dash});

    // The list is computed again on each call, so the same lambda shows the effect of every later
    // change of filter or rule.
    const auto urls = [&] {
        QStringList out;
        for (const DetectedMediaItem& item : browser.visibleDetectedMedia())
            out.append(item.url.toString());
        return out;
    };
    // JW Player first although oldest; then newest first.
    EXPECT_EQ(urls(), (QStringList{jwOld.url.toString(), queryExt.url.toString(), mp4.url.toString(), hls.url.toString()}));

    // The flv item is recognised by the end of its path. The dash item has no extension in its
    // URL, so "mpd" must also cover the type application/dash+xml.
    browser.setEnabledOptionalExtensions({QStringLiteral("mp4"), QStringLiteral("flv"), QStringLiteral("mpd")});
    EXPECT_TRUE(urls().contains(flv.url.toString()));
    EXPECT_TRUE(urls().contains(dash.url.toString()));
    // With no optional extension both mp4 items go, including the one named only in a query. The
    // JW Player item stays through its playlist type and the other through its .m3u8 path.
    browser.setEnabledOptionalExtensions({});
    EXPECT_EQ(urls(), (QStringList{jwOld.url.toString(), hls.url.toString()}));  // playlists always

    browser.setEnabledOptionalExtensions({QStringLiteral("mp4")});
    // One allowed entry is enough to hide the hosts outside it. cdn.site.test passes as a sub-host
    // of site.test, while jw.test drops out in spite of its playlist type.
    browser.allowDomain(QStringLiteral("site.test"));  // only allowed hosts (and their sub-hosts)
    EXPECT_EQ(urls(), QStringList{hls.url.toString()});
    // Here the block is on the sub-host and the permission on its parent, the reverse of the first
    // test, and the block wins again.
    browser.blockDomain(QStringLiteral("cdn.site.test"));  // blocked wins
    EXPECT_TRUE(urls().isEmpty());
    EXPECT_FALSE(urls().contains(blob.url.toString()));
}

TEST_F(DomainRulesTest, MediaFilterTable)
{
    WebBrowserViewModel& browser = makeModel();  // optional: mp4 only
    struct Case {
        const char* url;
        const char* type;
        bool expected;
    };
    // Slashes at the end of a path are ignored, so "/live.m3u8/" counts, but in "/live.m3u8/x" the
    // last part is "x" and fails. Query values count too, even with an escaped question mark
    // behind the extension. Types are compared without regard to capitals or to parameters after a
    // semicolon: "video/MP4; codecs=avc1" is treated as mp4.
    const QList<Case> cases{
        {"https://a.test/v/index.M3U8", "", true},
        {"https://a.test/v/list.m3u", "", true},
        {"https://h.test/live.m3u8/", "", true},
        {"https://h.test/clip.mp4//", "", true},
        {"https://h.test/live.m3u8/x", "", false},
        {"https://a.test/clip.mp4", "", true},
        {"https://a.test/clip.webm", "", false},
        {"https://a.test/get?f=x.m3u8#t", "", true},
        {"https://a.test/get?f=x.mp4%3F", "", true},
        {"https://a.test/stream", "application/vnd.apple.mpegurl", true},
        {"https://a.test/stream", "video/MP4; codecs=avc1", true},
        {"https://a.test/stream", "video/webm", false},
        {"https://a.test/stream", "video/mp2t", false},
        {"https://a.test/stream", "application/dash+xml", false},
        {"https://a.test/stream", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(browser.matchesEnabledMediaFilters(QUrl(QString::fromLatin1(c.url)), QString::fromLatin1(c.type)), c.expected)
            << c.url << " " << c.type;
}

TEST_F(DomainRulesTest, SummariesPutTheActiveHostFirstThenNeutralAllowedBlocked)
{
    server.route("/page.html", HttpTestServer::Response::text(page("Page"), "text/html"));
    WebBrowserViewModel& browser = makeModel();
    // A page must really load, since the active host of the summaries comes from the active tab.
    browser.navigate(server.url("/page.html"));
    ASSERT_TRUE(waitForLoad(browser.activeTab()));
    // The active host is blocked on purpose: were the rows sorted by status alone, it would stand
    // at the end.
    browser.blockDomain(QStringLiteral("127.0.0.1"));
    browser.allowDomain(QStringLiteral("allowed.test"));
    browser.blockDomain(QStringLiteral("bad.test"));
    // bad.test has the most items and still comes last, so status outranks the count. zeta.test is
    // given before alpha.test but is listed after it. "blob:x" has no host and adds no row.
    browser.setAllDetectedMedia({media(QStringLiteral("https://bad.test/a.m3u8")), media(QStringLiteral("https://bad.test/b.m3u8")),
                                 media(QStringLiteral("https://bad.test/c.m3u8")), media(QStringLiteral("https://allowed.test/a.m3u8")),
                                 media(QStringLiteral("https://zeta.test/a.m3u8")), media(QStringLiteral("https://alpha.test/a.m3u8")),
                                 media(QStringLiteral("https://www.alpha.test/b.m3u8")), media(QStringLiteral("blob:x"))});
    const QList<DomainRules::DomainSummary> rows = browser.domainSummaries();
    QStringList order;
    for (const auto& row : rows)
        order.append(row.domain);
    EXPECT_EQ(order, (QStringList{QStringLiteral("127.0.0.1"), QStringLiteral("alpha.test"), QStringLiteral("zeta.test"),
                                  QStringLiteral("allowed.test"), QStringLiteral("bad.test")}));
    // The indexes below reach rows[4], so the test must stop here if the count is wrong.
    ASSERT_EQ(rows.size(), 5);
    EXPECT_TRUE(rows[0].isActiveTabDomain);
    EXPECT_EQ(rows[0].status, Status::blocked);
    EXPECT_EQ(rows[0].tabCount, 1);
    EXPECT_EQ(rows[1].mediaCount, 2);
    EXPECT_EQ(rows[4].mediaCount, 3);
    EXPECT_EQ(rows[4].status, Status::blocked);
}

}  // namespace
