#include "downloads/DownloadManagerFixture.h"

#include "downloads/DownloadWorkFolder.h"
#include "downloads/SegmentFile.h"
#include "support/ProcessMemory.h"

#include <QDirIterator>

#include <optional>

namespace {

using namespace downloadtest;

constexpr qint64 kMiB = qint64(1) << 20;

// Whether the file at `path` is `pattern` repeated to `total` bytes, read a piece at a time.
bool isRepeated(const QString& path, const QByteArray& pattern, qint64 total)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() != total)
        return false;
    for (qint64 offset = 0; offset < total; offset += pattern.size()) {
        if (file.read(pattern.size()) != pattern.left(total - offset))
            return false;
    }
    return true;
}

// Every file under `folder`, the hidden work folders included.
QStringList filesUnder(const QString& folder)
{
    QStringList files;
    for (QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories); it.hasNext();)
        files.append(it.next());
    return files;
}

class SlowDisk {
public:
    explicit SlowDisk(std::chrono::microseconds perWrite) { SegmentFile::simulateSlowDisk(perWrite); }
    ~SlowDisk() { SegmentFile::simulateSlowDisk(std::chrono::microseconds(0)); }
};

// A server far faster than the disk: the transfer waits for the writer instead of queueing
// the body in memory, and the file is whole.
TEST_F(DownloadManagerTest, ADiskSlowerThanTheNetworkHoldsTheTransferBackNotTheMemory)
{
    // Pieces of at most 256 KiB, each written after 3 ms: at most 85 MiB/s, far below the
    // loopback's pace.
    const SlowDisk disk(std::chrono::milliseconds(3));
    const QByteArray pattern = transportSegment(7, 1392);  // 261,696 bytes of whole packets
    const qint64 total = pattern.size() * qint64(2052);     // 512 MiB
    struct Case {
        const char* name;
        QByteArray path;
        bool stream;
    };
    const QList<Case> cases{
        {"a direct file without a length", "/big/file.mp4", false},
        {"one HLS segment", "/big/index.m3u8", true},
    };
    server.route("/big/index.m3u8", HttpTestServer::Response::text(
                                        "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXTINF:4,\nseg0.ts\n#EXT-X-ENDLIST\n"));
    HttpTestServer::Response file;
    file.header("Content-Type", "video/mp4");
    file.streamChunk = pattern;
    file.streamLimitBytes = total;
    server.route("/big/file.mp4", file);
    HttpTestServer::Response segment = file;
    segment.headers.clear();
    segment.header("Content-Type", "video/mp2t").header("Content-Length", QByteArray::number(total));
    server.route("/big/seg0.ts", segment);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto model = makeModel();
        const QUuid id = addAndPrepare(*model, server.url(QString::fromLatin1(c.path)), QStringLiteral("Big"));
        const qint64 residentBefore = residentBytes();
        const bool peakReset = resetPeakResident();
        ASSERT_TRUE(model->startDownload(id));
        ASSERT_TRUE(waitUntil(
            [&] {
                const Status s = model->download(id)->status;
                return s == Status::completed || s == Status::failed;
            },
            120000));
        const qint64 peak = peakResidentBytes();
        ASSERT_EQ(statusOf(*model, id), Status::completed) << model->download(id)->errorText.toStdString();
        const QString saved = model->download(id)->saveURL->toLocalFile();
        EXPECT_TRUE(isRepeated(saved, pattern, total));
#ifndef __SANITIZE_ADDRESS__  // the address sanitizer's own bookkeeping grows with every byte held
        if (peakReset && residentBefore > 0 && peak > 0) {
            EXPECT_LT(peak - residentBefore, 100 * kMiB) << "peak " << peak << ", before " << residentBefore;
        }
#endif
        QFile::remove(saved);
    }
}

// A healthy transfer held back by a slow disk is not a trickle: the segment's deadline counts
// the time the network takes, not the time the body waits for the writer.
TEST_F(DownloadManagerTest, TheTimeASlowDiskHoldsATransferBackIsNotCountedAgainstItsDeadline)
{
    // 256 KiB pieces, 20 ms each: 64 MiB take the writer more than 5 s, four times the deadline.
    const SlowDisk disk(std::chrono::milliseconds(20));
    const QByteArray pattern = transportSegment(9, 1392);  // 261,696 bytes of whole packets
    const qint64 total = pattern.size() * qint64(256);      // 64 MiB
    constexpr auto kDeadlineBase = std::chrono::milliseconds(1000);
    constexpr qint64 kDeadlineBytesPerSecond = 64 * kMiB;  // 64 MiB: one more second
    struct Case {
        const char* name;
        QByteArray path;
    };
    const QList<Case> cases{
        {"a direct file with a length", "/slow/file.mp4"},
        {"one HLS segment", "/slow/index.m3u8"},
    };
    server.route("/slow/index.m3u8", HttpTestServer::Response::text(
                                         "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXTINF:4,\nseg0.ts\n#EXT-X-ENDLIST\n"));
    HttpTestServer::Response body;
    body.header("Content-Type", "video/mp4").header("Content-Length", QByteArray::number(total));
    body.streamChunk = pattern;
    body.streamLimitBytes = total;
    server.route("/slow/file.mp4", body);
    server.route("/slow/seg0.ts", body);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto model = makeModel();
        model->setSegmentDeadline(kDeadlineBase, kDeadlineBytesPerSecond);
        const QUuid id = addAndPrepare(*model, server.url(QString::fromLatin1(c.path)), QStringLiteral("Slow disk"));
        QElapsedTimer took;
        took.start();
        ASSERT_TRUE(model->startDownload(id));
        ASSERT_TRUE(waitUntil(
            [&] {
                const Status s = model->download(id)->status;
                return s == Status::completed || s == Status::failed;
            },
            120000));
        ASSERT_EQ(statusOf(*model, id), Status::completed) << model->download(id)->errorText.toStdString();
        // The disk, not the deadline, set the pace.
        EXPECT_GT(took.elapsed(), 2 * (kDeadlineBase.count() + 1000));
        const QString saved = model->download(id)->saveURL->toLocalFile();
        EXPECT_TRUE(isRepeated(saved, pattern, total));
        QFile::remove(saved);
    }
}

// On a small disk: a body that never ends, or one that claims more than the disk holds, fails
// with the space text naming the folder, and leaves nothing behind (the disk is free again at
// once for the user's other files).
TEST_F(DownloadManagerTest, ADownloadThatOutgrowsTheDiskFailsAndLeavesItEmpty)
{
    SmallTmpfs disk(64 * kMiB);
    if (!disk.mounted())
        GTEST_SKIP() << disk.reason().toStdString();
    const QString folder = disk.path();
    const QByteArray packets = transportSegment(3, 1000);  // 188,000 bytes
    const QByteArray media = "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXTINF:4,\nseg0.ts\n#EXTINF:4,\nseg1.ts\n#EXT-X-ENDLIST\n";
    // Far past the disk, but it ends: a download without a bound fails here instead of hanging.
    const qint64 endless = 512 * kMiB;
    // The packets again and again up to `limit` bytes, with the length the server claims (none: no
    // Content-Length).
    const auto streamed = [&](const char* type, qint64 limit, std::optional<qint64> claimed = std::nullopt) {
        HttpTestServer::Response body;
        body.header("Content-Type", type);
        if (claimed)
            body.header("Content-Length", QByteArray::number(*claimed));
        body.streamChunk = packets;
        body.streamLimitBytes = limit;
        return body;
    };
    const auto playlistWithSecond = [&](HttpTestServer& s, const HttpTestServer::Response& second) {
        s.route("/s/index.m3u8", HttpTestServer::Response::text(media));
        s.route("/s/seg0.ts", HttpTestServer::Response::text(packets, "video/mp2t"));
        s.route("/s/seg1.ts", second);
    };
    struct Case {
        const char* name;
        std::function<void(HttpTestServer&)> serve;
        QString path;
        bool fillDuring;  // another program fills the disk while the download runs
    };
    const QList<Case> cases{
        {"an endless segment without a length",
         [&](HttpTestServer& s) { playlistWithSecond(s, streamed("video/mp2t", endless)); },
         QStringLiteral("/s/index.m3u8"), false},
        {"a second segment claiming 1 GB",
         [&](HttpTestServer& s) { playlistWithSecond(s, streamed("video/mp2t", endless, 1000000000)); },
         QStringLiteral("/s/index.m3u8"), false},
        {"an endless direct file",
         [&](HttpTestServer& s) { s.route("/d/file.mp4", streamed("video/mp4", endless)); },
         QStringLiteral("/d/file.mp4"), false},
        {"a direct file while another program fills the disk",
         [&](HttpTestServer& s) {
             HttpTestServer::Response body = streamed("video/mp4", 40 * packets.size(), 40 * packets.size());
             body.streamIntervalMs = 20;
             s.route("/d/file.mp4", body);
         },
         QStringLiteral("/d/file.mp4"), true},
    };
    const QString expected = QStringLiteral("Not enough free space in \u201C%1\u201D: ").arg(folder);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRoutes();
        c.serve(server);
        auto model = makeModel();
        // One segment at a time: the second's claim comes after the first answer.
        model->setSettings(DownloadSettings{1});
        chooseFolder(*model, folder);
        ASSERT_EQ(model->downloadDirectoryPath(), folder);
        const QUuid id = addAndPrepare(*model, server.url(c.path), QStringLiteral("Outgrown"));
        ASSERT_TRUE(model->startDownload(id));
        if (c.fillDuring) {
            ASSERT_TRUE(waitUntil([&] { return model->download(id)->downloadedBytes > 0; }))
                << model->download(id)->errorText.toStdString();
            ASSERT_TRUE(disk.fill());
        }
        ASSERT_TRUE(waitForEnd(*model, id));
        const DownloadItem item = *model->download(id);
        EXPECT_EQ(item.status, Status::failed);
        EXPECT_TRUE(item.errorText.startsWith(expected)) << item.errorText.toStdString();
        // Right after the failure: nothing of it in the folder or its work folder.
        QStringList left = filesUnder(folder);
        left.removeAll(disk.filePath(QStringLiteral("filler")));
        EXPECT_TRUE(left.isEmpty()) << left.join(',').toStdString();
        EXPECT_TRUE(model->workFolder(id).isEmpty());
        disk.unfill();
        // The space comes back once the writes still under way have closed their files.
        EXPECT_TRUE(waitUntil([&] { return DownloadWorkFolder::freeBytes(folder).value_or(0) > 60 * kMiB; }, 3000));

        // A retry starts over, every segment asked for again: it fails the same way, or
        // completes once the other program's file is gone.
        server.clearRequests();
        server.clearRoutes();
        c.serve(server);
        model->retryDownload(id);
        ASSERT_TRUE(waitForEnd(*model, id));
        EXPECT_GE(server.requestCount(c.path.endsWith(QLatin1String(".m3u8")) ? "/s/seg0.ts" : "/d/file.mp4"), 1);
        if (c.fillDuring) {
            ASSERT_EQ(statusOf(*model, id), Status::completed) << model->download(id)->errorText.toStdString();
            EXPECT_TRUE(isRepeated(model->download(id)->saveURL->toLocalFile(), packets, 40 * packets.size()));
            QFile::remove(model->download(id)->saveURL->toLocalFile());
        } else {
            EXPECT_EQ(statusOf(*model, id), Status::failed);
            EXPECT_TRUE(filesUnder(folder).isEmpty()) << filesUnder(folder).join(',').toStdString();
            // The next row starts on an empty disk, not on one whose last writes are still closing.
            EXPECT_TRUE(waitUntil([&] { return DownloadWorkFolder::freeBytes(folder).value_or(0) > 60 * kMiB; }, 3000));
        }
    }
}

}  // namespace
