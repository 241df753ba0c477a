// The browser's favourites: add, rename, update and delete with their validation, the order,
// the favourite of the open page, and a stored list that cannot be read.
#include "BrowserTestSupport.h"

#include "browser/BrowserBookmarkList.h"
#include "core/StoredDocument.h"
#include "platform/Preferences.h"

#include <gtest/gtest.h>

namespace {

// The helper reads the model held by the base fixture, so a test has to call makeModel() before
// it.
class BrowserBookmarksTest : public BrowserTest {
protected:
    QStringList titles() const
    {
        QStringList out;
        for (const BrowserBookmark& bookmark : model->bookmarks())
            out.append(bookmark.title);
        return out;
    }
};

TEST_F(BrowserBookmarksTest, AddRenameUpdateAndDeleteAsTheRulesSay)
{
    WebBrowserViewModel& browser = makeModel();
    struct Case {
        QString title;
        QString address;
        bool stored;
        QString storedURL;
        QString storedTitle;
    };
    const QList<Case> cases{
        {QStringLiteral("beta"), QStringLiteral("  site.test/b  "), true, QStringLiteral("https://site.test/b"), QStringLiteral("beta")},
        {QStringLiteral("  Alpha  "), QStringLiteral("http://site.test/a"), true, QStringLiteral("http://site.test/a"), QStringLiteral("Alpha")},
        {QString(), QStringLiteral("https://host.test/page"), true, QStringLiteral("https://host.test/page"), QStringLiteral("host.test")},
        {QStringLiteral("x"), QStringLiteral("   "), false, {}, {}},
        {QStringLiteral("x"), QStringLiteral("file:///etc/passwd"), false, {}, {}},
        {QStringLiteral("x"), QStringLiteral("https://"), false, {}, {}},
    };
    // The rows share one model, so the list grows to the three stored favourites that the checks
    // below build on.
    for (const Case& c : cases) {
        const qsizetype before = browser.bookmarks().size();
        EXPECT_EQ(browser.addBookmark(c.title, c.address), c.stored) << c.address.toStdString();
        if (!c.stored) {
            EXPECT_EQ(browser.bookmarks().size(), before);
            continue;
        }
        // The list is kept sorted by title, so a new favourite is looked up by its address and not
        // expected at the end.
        const auto found = std::find_if(browser.bookmarks().begin(), browser.bookmarks().end(),
                                        [&](const BrowserBookmark& b) { return b.url.toString() == c.storedURL; });
        ASSERT_NE(found, browser.bookmarks().end()) << c.storedURL.toStdString();
        EXPECT_EQ(found->title, c.storedTitle);
    }
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("Alpha"), QStringLiteral("beta"), QStringLiteral("host.test")}));

    // The same address again renames that favourite only.
    const BrowserBookmark alpha = browser.bookmarks().first();
    // The new title moves the entry from first to last, while its id and creation time stay. The
    // copy taken above still holds the old values to compare with.
    ASSERT_TRUE(browser.addBookmark(QStringLiteral("zulu"), QStringLiteral("http://site.test/a")));
    EXPECT_EQ(browser.bookmarks().size(), 3);
    EXPECT_EQ(browser.bookmarks().last().id, alpha.id);
    EXPECT_EQ(browser.bookmarks().last().createdAt, alpha.createdAt);
    EXPECT_EQ(browser.bookmarks().last().title, QStringLiteral("zulu"));

    // Update: unknown id or bad address refused; two favourites may then share an address.
    EXPECT_FALSE(browser.updateBookmark(QUuid::createUuid(), QStringLiteral("n"), QStringLiteral("site.test")));
    // The id exists here, so the refusal can only come from the empty address; the call above has
    // a good address and an unknown id.
    EXPECT_FALSE(browser.updateBookmark(alpha.id, QStringLiteral("n"), QStringLiteral("")));
    const QUuid beta = browser.bookmarks().first().id;
    // Unlike adding, updating to an address that another favourite has does not merge the two:
    // both stay in the list.
    EXPECT_TRUE(browser.updateBookmark(beta, QStringLiteral("Beta"), QStringLiteral("https://host.test/page")));
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("Beta"), QStringLiteral("host.test"), QStringLiteral("zulu")}));

    // Delete keeps the order, and the list is stored after every change.
    browser.deleteBookmark(browser.bookmarks().at(1).id);
    // The deleted entry was host.test, which shared its address with Beta. Beta is still there
    // because deletion goes by id.
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("Beta"), QStringLiteral("zulu")}));
    const auto stored = BrowserBookmarkList::decode(*Preferences::shared().dataValue(QStringLiteral("browser_bookmarks")));
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, browser.bookmarks());
}

TEST_F(BrowserBookmarksTest, EqualTitlesInAnyCaseKeepTheirOrderAndTheOpenPageIsFound)
{
    server.route("/doc.html", HttpTestServer::Response::text(page("Docs Page"), "text/html"));
    WebBrowserViewModel& browser = makeModel();
    ASSERT_TRUE(browser.addBookmark(QStringLiteral("news"), QStringLiteral("https://one.test/")));
    ASSERT_TRUE(browser.addBookmark(QStringLiteral("News"), QStringLiteral("https://two.test/")));
    ASSERT_TRUE(browser.addBookmark(QStringLiteral("Apple"), QStringLiteral("https://three.test/")));
    // A comparison by character code would put "News" before "news", as capitals have lower codes.
    // Here the two count as equal and stay in the order they were added.
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("Apple"), QStringLiteral("news"), QStringLiteral("News")}));

    EXPECT_FALSE(browser.isCurrentPageBookmarked());
    browser.navigate(server.url("/doc.html"));
    ASSERT_TRUE(waitForLoad(browser.activeTab()));
    // The title is waited for separately because the blank title below is filled from it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser.activeTab()->title() == QStringLiteral("Docs Page"); }, 5000));
    // A blank title takes the open page's own title when the address is that page's.
    ASSERT_TRUE(browser.addBookmark(QStringLiteral(" "), server.url("/doc.html").toString()));
    ASSERT_TRUE(browser.currentPageBookmark());
    EXPECT_EQ(browser.currentPageBookmark()->title, QStringLiteral("Docs Page"));
    EXPECT_TRUE(browser.isCurrentPageBookmarked());
}

TEST_F(BrowserBookmarksTest, AStoredListThatCannotBeReadIsKeptAsideBeforeTheNextSave)
{
    // This is valid JSON with all four keys, and only the id is malformed; that is enough to make
    // the list unreadable.
    const QByteArray damaged = R"([{"id":"not-a-uuid","title":"Mine","url":"https://mine.test/","createdAt":1}])";
    prefs().setData(QStringLiteral("browser_bookmarks"), damaged);
    WebBrowserViewModel& browser = makeModel();
    EXPECT_TRUE(browser.bookmarks().isEmpty());
    EXPECT_EQ(prefs().dataValue(QStringLiteral("browser_bookmarks")), damaged);  // reading changes nothing

    ASSERT_TRUE(browser.addBookmark(QStringLiteral("New"), QStringLiteral("https://new.test/")));
    QStringList backups;
    // The backup's exact key is not fixed here, so isBackupKey() picks it out among all stored
    // keys.
    for (const QString& key : prefs().keys()) {
        if (StoredDocument::isBackupKey(key, QStringLiteral("browser_bookmarks")))
            backups.append(key);
    }
    ASSERT_EQ(backups.size(), 1);
    EXPECT_EQ(prefs().dataValue(backups.first()), damaged);
    // The shared preferences are set up on the same file again, then a second model reads the
    // list. That makeModel() call destroys the first model, so `browser` must not be used after
    // it. The count of 1 is the new favourite alone.
    Preferences::useSharedFile(preferencesPath());
    EXPECT_EQ(makeModel().bookmarks().size(), 1);
}

}  // namespace
