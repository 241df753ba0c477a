// The copy of the profile's cookies over the real engine: what a page sets is there at once
// (SameSite unknown), and with its real SameSite once the engine has written its cookie file;
// what the engine removes leaves the copy and stays out; a cookie file of another layout is
// reported once and the copy goes on with what the store reports.
#include "BrowserTestSupport.h"

#include "browser/WebCookieMirror.h"
#include "platform/WebEngineProfile.h"
#include "support/StderrCapture.h"

#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace {

using Response = HttpTestServer::Response;
using SameSite = HttpCookie::SameSite;

std::optional<HttpCookie> held(const WebCookieMirror& mirror, const QByteArray& name)
{
    for (const HttpCookie& cookie : mirror.cookies()) {
        if (cookie.name == name)
            return cookie;
    }
    return std::nullopt;
}

class WebCookieMirrorTest : public BrowserTest {
protected:
    void SetUp() override
    {
        BrowserTest::SetUp();
        namedHosts().map(QStringLiteral("site.test"), server.port());
        Response login = Response::text(page("In"), "text/html");
        login.header("Set-Cookie", "keep=K1; Path=/; Max-Age=3600; SameSite=Strict");
        login.header("Set-Cookie", "gone=G1; Path=/; Max-Age=3600; SameSite=Lax");
        login.header("Set-Cookie", "plain=P1; Path=/; Max-Age=3600");
        server.route("/login.html", login);
        Response logout = Response::text(page("Out"), "text/html");
        logout.header("Set-Cookie", "gone=; Path=/; Max-Age=0");
        server.route("/logout.html", logout);
    }
};

TEST_F(WebCookieMirrorTest, AChangeIsReadBackWithItsSameSiteAndARemovedCookieStaysOut)
{
    WebBrowserViewModel& vm = makeModel();
    // A copy of its own on the profile's store and file, made before the page sets anything.
    WebCookieMirror mirror(WebEngineProfile::shared()->cookieStore(), WebEngineProfile::cookieFile());
    mirror.setRefreshDelays(std::chrono::milliseconds(200), std::chrono::milliseconds(32000));
    vm.navigate(QUrl(QStringLiteral("http://site.test/login.html")));
    ASSERT_TRUE(waitForLoad(vm.activeTab()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return held(mirror, "keep") && held(mirror, "gone") && held(mirror, "plain"); }, 10000));
    // As reported: the engine says nothing of SameSite, so Lax is assumed until the file tells.
    for (const char* name : {"keep", "gone", "plain"})
        EXPECT_EQ(held(mirror, name)->sameSite, SameSite::unspecified) << name;

    // The engine writes its file in batches (about every 30 s); the copy reads it after that.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return held(mirror, "keep")->sameSite == SameSite::strict && held(mirror, "gone")->sameSite == SameSite::lax; }, 60000));
    EXPECT_EQ(held(mirror, "plain")->sameSite, SameSite::unspecified);
    EXPECT_EQ(held(mirror, "keep")->value, QByteArray("K1"));

    // A cookie the engine removes leaves at once, and a read of the file that still holds it
    // (the engine rewrites it later) does not bring it back.
    const int readsBefore = mirror.fileReads();
    vm.navigate(QUrl(QStringLiteral("http://site.test/logout.html")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !held(mirror, "gone"); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return mirror.fileReads() > readsBefore; }, 10000));
    const WebEngineCookieFile::Snapshot onDisk = WebEngineCookieFile::read(WebEngineProfile::cookieFile());
    ASSERT_EQ(onDisk.outcome, WebEngineCookieFile::Outcome::read);
    EXPECT_TRUE(std::any_of(onDisk.persistent.begin(), onDisk.persistent.end(), [](const HttpCookie& c) { return c.name == "gone"; }))
        << "the engine has not rewritten its file yet";
    EXPECT_FALSE(held(mirror, "gone"));
    EXPECT_TRUE(held(mirror, "keep"));
    EXPECT_EQ(held(mirror, "keep")->sameSite, SameSite::strict);
}

TEST_F(WebCookieMirrorTest, ACookieFileOfAnotherLayoutIsReportedOnceAndTheStoresCookiesStillCount)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("Cookies"));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE cookies(host_key TEXT, name TEXT, value TEXT, path TEXT);"
                               "INSERT INTO cookies VALUES('site.test','old','O1','/');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    StderrCapture log;
    WebBrowserViewModel& vm = makeModel();
    WebCookieMirror mirror(WebEngineProfile::shared()->cookieStore(), file);
    mirror.setRefreshDelays(std::chrono::milliseconds(100), std::chrono::milliseconds(300));
    ASSERT_TRUE(QTest::qWaitFor([&] { return mirror.fileReads() == 1; }, 10000));
    vm.navigate(QUrl(QStringLiteral("http://site.test/login.html")));
    ASSERT_TRUE(waitForLoad(vm.activeTab()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return held(mirror, "plain").has_value(); }, 10000));
    vm.navigate(QUrl(QStringLiteral("http://site.test/logout.html")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !held(mirror, "gone"); }, 10000));
    QTest::qWait(800);
    const QByteArray text = log.finish();

    EXPECT_EQ(mirror.fileReads(), 1);
    EXPECT_EQ(text.count("not of a known layout"), 1) << text.constData();
    EXPECT_FALSE(held(mirror, "old"));
    for (const char* name : {"keep", "plain"}) {
        ASSERT_TRUE(held(mirror, name)) << name;
        EXPECT_EQ(held(mirror, name)->sameSite, SameSite::unspecified) << name;
    }
}

}  // namespace
