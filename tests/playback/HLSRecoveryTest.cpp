// The recovery's playlist fetch against the local HTTP server.
#include "playback/HLSRecovery.h"

#include "platform/NetworkSession.h"
#include "support/HttpTestServer.h"
#include "support/ProcessMemory.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

using Response = HttpTestServer::Response;

HLSRecovery::FetchResult fetch(const QUrl& url, std::chrono::milliseconds deadline = HLSRecovery::kFetchDeadline)
{
    std::optional<HLSRecovery::FetchResult> result;
    auto task = HLSRecovery::fetchMediaPlaylist(NetworkSession::shared(), url, std::nullopt, {}, deadline)
                    .then([&result](HLSRecovery::FetchResult r) { result = std::move(r); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 60000));
    return result.value_or(HLSRecovery::FetchResult{});
}

TEST(HLSRecoveryTest, AnEndlessPlaylistFailsTheFetchWithinTheCap)
{
    HttpTestServer server;
    ASSERT_TRUE(server.listen());
    Response endless;
    endless.header("Content-Type", "application/vnd.apple.mpegurl");
    QByteArray lines = "#EXTM3U\n";
    while (lines.size() < 64 * 1024)
        lines += "#EXTINF:4.000,\nsegment.ts\n";
    endless.streamChunk = lines;
    server.route("/live.php", endless);
    // The same text, ending after a few chunks: recovered.
    Response finite = endless;
    finite.streamLimitBytes = 4 * lines.size();
    server.route("/short.php", finite);

    const HLSRecovery::FetchResult recovered = fetch(server.url(QStringLiteral("/short.php")));
    ASSERT_TRUE(recovered.playlist);
    EXPECT_FALSE(recovered.playlist->scan.segmentURLs.isEmpty());

    resetPeakResident();
    const qint64 before = peakResidentBytes();
    const qint64 streamedBefore = server.streamedBytes();
    const HLSRecovery::FetchResult result = fetch(server.url(QStringLiteral("/live.php")));
    EXPECT_FALSE(result.playlist);
    EXPECT_EQ(result.failure, HLSRecovery::Failure::transport);
    // Reading stopped at the cap (plus what sat in the socket buffers) ...
    EXPECT_LT(server.streamedBytes() - streamedBefore, HLSRecovery::kMaxPlaylistBytes + 32 * 1024 * 1024);
    // ... and the memory never held much more than the capped body.
    if (before > 0) {
#ifndef __SANITIZE_ADDRESS__  // the address sanitizer's own bookkeeping grows with every byte read
        EXPECT_LT(peakResidentBytes() - before, 3 * HLSRecovery::kMaxPlaylistBytes);
#endif
    }
}

TEST(HLSRecoveryTest, ATrickleFailsAtTheDeadline)
{
    HttpTestServer server;
    ASSERT_TRUE(server.listen());
    Response trickle;
    trickle.streamChunk = "#EXTM3U\n";
    trickle.streamIntervalMs = 20;
    server.route("/slow.php", trickle);
    const HLSRecovery::FetchResult result = fetch(server.url(QStringLiteral("/slow.php")), std::chrono::milliseconds(400));
    EXPECT_FALSE(result.playlist);
    EXPECT_EQ(result.failure, HLSRecovery::Failure::transport);
}

}  // namespace
