#include "BrowserTestSupport.h"

#include <gtest/gtest.h>

namespace {

class MediaDetectionTest : public BrowserTest {};

TEST_F(MediaDetectionTest, Probe)
{
    server.route("/page.html", HttpTestServer::Response::text(page("p", "<video src='/media/clip.mp4'></video><script>console.log('page says hi')</script>"), "text/html"));
    WebBrowserViewModel& vm = makeModel();
    vm.navigate(server.url(QStringLiteral("/page.html")));
    ASSERT_TRUE(waitForLoad(vm.activeTab()));
    QTest::qWait(1500);
    for (const auto& item : vm.allDetectedMedia())
        qWarning("item %s %s", qPrintable(item.url.toString()), qPrintable(DetectedMediaItem::rawValue(item.source)));
}

}  // namespace
