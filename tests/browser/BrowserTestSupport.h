#pragma once

// The browser's tests: a real Qt WebEngine page on a web profile whose storage lives in a
// temporary folder of this test process (XDG_DATA_HOME is pointed there before the profile is
// made), and helpers to wait for pages.
#include "browser/WebBrowserViewModel.h"
#include "platform/WebPage.h"
#include "support/HttpTestServer.h"
#include "support/NamedHostProxy.h"
#include "support/TempPreferences.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class BrowserTest : public TempPreferencesTest {
protected:
    static void SetUpTestSuite()
    {
        static QTemporaryDir data;
        qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
        namedHosts();
    }
    // The proxy that gives tests named hosts. Qt WebEngine reads the application proxy once,
    // when its first page is made, so one proxy serves the whole test process (loopback
    // addresses bypass it); tests map their names to their own servers.
    static NamedHostProxy& namedHosts()
    {
        static NamedHostProxy* proxy = [] {
            auto* p = new NamedHostProxy;
            if (p->listen())
                p->installAsApplicationProxy();
            return p;
        }();
        return *proxy;
    }
    void SetUp() override
    {
        TempPreferencesTest::SetUp();
        ASSERT_TRUE(server.listen());
    }
    void TearDown() override
    {
        model.reset();
        TempPreferencesTest::TearDown();
    }
    WebBrowserViewModel& makeModel()
    {
        model = std::make_unique<WebBrowserViewModel>();
        return *model;
    }
    static bool waitForLoad(BrowserTab* tab, int timeoutMs = 20000)
    {
        return QTest::qWaitFor([&] { return tab->currentURL().has_value() && !tab->isLoading() && tab->estimatedProgress() >= 1.0; },
                               timeoutMs);
    }
    static QByteArray page(const QByteArray& title, const QByteArray& body = {})
    {
        return "<!doctype html><html><head><title>" + title + "</title></head><body>" + body + "</body></html>";
    }

    HttpTestServer server;
    std::unique_ptr<WebBrowserViewModel> model;
};
