// The one rule for which remote addresses the player, the relay, the downloads and the page
// requests take.
#include "platform/WebAddress.h"

#include <gtest/gtest.h>

namespace {

TEST(WebAddress, OnlyHttpAndHttpsWithAHostAreWebAddresses)
{
    struct Case {
        const char* address;
        bool web;
    };
    for (const Case& c : {
             Case{"http://example.com/a.m3u8", true},
             Case{"https://example.com:8443/v.mp4?x=1", true},
             Case{"HTTPS://Example.com/v.mp4", true},
             Case{"https://127.0.0.1/", true},
             Case{"http:///no-host", false},
             Case{"https:relative/path", false},
             Case{"file:///etc/passwd", false},
             Case{"ftp://example.com/v.mp4", false},
             Case{"data:text/html,hi", false},
             Case{"javascript:alert(1)", false},
             Case{"blob:https://example.com/1234", false},
             Case{"", false},
         }) {
        EXPECT_EQ(WebAddress::isWeb(QUrl(QString::fromLatin1(c.address))), c.web) << c.address;
    }
}

}  // namespace
