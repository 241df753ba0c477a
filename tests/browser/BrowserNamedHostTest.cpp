// The browser on named hosts, through an in-test proxy that Qt WebEngine uses as the
// application proxy: certificates that do not verify are refused, and a popup that lands on a
// sub-host of a blocked domain closes itself.
#include "BrowserTestSupport.h"

#include "support/NamedHostProxy.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <gtest/gtest.h>

namespace {

class BrowserNamedHostTest : public BrowserTest {
protected:
    void SetUp() override
    {
        BrowserTest::SetUp();
        ASSERT_GT(proxy.port(), 0);
        for (const char* host : {"site.test", "ads.site.test", "evilsite.test"})
            proxy.map(QString::fromLatin1(host), server.port());
    }

    NamedHostProxy& proxy = namedHosts();
};

TEST_F(BrowserNamedHostTest, ASelfSignedCertificateIsRefused)
{
    const NamedHostProxy::Certificate certificate = NamedHostProxy::makeCertificate({QStringLiteral("site.test")});
    ASSERT_FALSE(certificate.isNull());
    proxy.useTls(certificate);
    server.route("/secret.html", HttpTestServer::Response::text(page("Secret"), "text/html"));
    server.route("/plain.html", HttpTestServer::Response::text(page("Plain"), "text/html"));

    WebBrowserViewModel& browser = makeModel();
    BrowserTab* tab = browser.activeTab();
    // The named host is reached through the proxy at all (plain http first).
    browser.navigate(QUrl(QStringLiteral("http://site.test/plain.html")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->title() == QStringLiteral("Plain"); }, 20000));

    QSignalSpy finished(tab->page(), &QWebEnginePage::loadFinished);
    browser.navigate(QUrl(QStringLiteral("https://site.test/secret.html")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !finished.isEmpty(); }, 20000));
    EXPECT_FALSE(finished.first().first().toBool());
    EXPECT_NE(tab->title(), QStringLiteral("Secret"));
    EXPECT_EQ(server.requestCount("/secret.html"), 0);  // nothing was asked over the refused channel

    // The same channel works for a client that trusts the certificate: the refusal was the
    // certificate's.
    NamedHostProxy::trustInDefaultConfiguration(certificate.certificate);
    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.get(QNetworkRequest(QUrl(QStringLiteral("https://site.test/secret.html"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 10000));
    EXPECT_EQ(reply->error(), QNetworkReply::NoError) << reply->errorString().toStdString();
    EXPECT_TRUE(reply->readAll().contains("Secret"));
    delete reply;
}

TEST_F(BrowserNamedHostTest, APopupOnASubHostOfABlockedDomainClosesItself)
{
    server.route("/opener.html", HttpTestServer::Response::text(
                                     page("Opener", "<script>window.open('http://ads.site.test/ad.html');</script>"), "text/html"));
    server.route("/ad.html", HttpTestServer::Response::text(page("Ad"), "text/html"));
    struct Case {
        QStringList blocked;
        int tabsAfter;
    };
    for (const Case& c : {Case{{QStringLiteral("site.test")}, 1}, Case{{QStringLiteral("evilsite.test")}, 2}}) {
        SCOPED_TRACE(c.blocked.join(',').toStdString());
        WebBrowserViewModel& browser = makeModel();
        browser.setIsPopupBlockEnabled(false);
        browser.setAutoCloseBlockedPopupTabs(true);
        browser.setBlockedDomains(c.blocked);
        const int served = server.requestCount("/ad.html");
        browser.navigate(QUrl(QStringLiteral("http://evilsite.test/opener.html")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.requestCount("/ad.html") > served; }, 20000));
        QTest::qWait(600);
        EXPECT_EQ(browser.tabs().size(), c.tabsAfter);
        EXPECT_FALSE(browser.activeTab()->isPopupTab() && c.tabsAfter == 1);
    }
}

}  // namespace
