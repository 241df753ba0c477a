/*
 * Runs the thumbnail loader against a local HTTP server with PNGs made in memory, and checks what
 * it returns, what it keeps and how often it asks the server. Its image() is awaited: most tests
 * block until the answer is there, while the one on sharing starts several requests and runs the
 * event loop itself. The server's request counts tell a kept outcome from a second fetch. Each
 * test has its own server and loader, so nothing kept by one can answer for another. The last test
 * also compares the memory of the process before and after loading many posters.
 */
#include "ui/browser/MediaThumbnailLoader.h"

#include "support/AwaitBlocking.h"
#include "support/HttpTestServer.h"
#include "support/ProcessMemory.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QtEndian>
#include <QImage>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The buffer writes straight into `data`, which holds the whole encoded file once save() returns.
QByteArray pngOf(const QImage& image)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

// The sides differ, 4 by 3, so a mix-up of width and height would show in a size check.
QByteArray png(const QColor& color)
{
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(color);
    return pngOf(image);
}

// The CRC-32 that PNG chunks use, one bit at a time: it starts from all ones and is inverted at
// the end.
quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is applied only for a set bit, without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A small PNG whose header declares `width` × `height`: a few hundred bytes that would ask
// the decoder for gigabytes.
QByteArray pngDeclaring(quint32 width, quint32 height)
{
    QByteArray data = png(Qt::red);
    // The signature (8 bytes), then the IHDR chunk: length, type, width, height, ..., CRC.
    const int type = 12;
    // Offset 12 is the 8 signature bytes plus the 4 length bytes. This confirms the layout before
    // bytes are overwritten by position.
    EXPECT_EQ(data.mid(type, 4), QByteArray("IHDR"));
    // PNG stores numbers big-endian. The width goes to offset 16 and the height to offset 20.
    qToBigEndian(width, data.data() + type + 4);
    qToBigEndian(height, data.data() + type + 8);
    // Has to come after both sizes are written, because the checksum covers them: the 4 type bytes
    // and 13 data bytes from offset 12, stored at offset 29. With the old checksum the file would
    // be corrupt, and a refusal would say nothing about its size.
    qToBigEndian(crc32(data.mid(type, 4 + 13)), data.data() + type + 4 + 13);
    return data;
}

// The loaders are locals of the tests and hold a pointer to `network`, so they are gone before it
// is.
class MediaThumbnailLoaderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.listen()); }
    HttpTestServer server;
    QNetworkAccessManager network;
};

TEST_F(MediaThumbnailLoaderTest, OnlyA2xxImageCountsAndEveryOutcomeIsKeptForTheRun)
{
    // The statuses sit on both edges of the 2xx range. The failing ones still carry a valid PNG,
    // so only the status can reject them; the last case turns this round, with a good status and a
    // body that is no image.
    struct Case {
        int status;
        QByteArray body;
        bool image;
    };
    const QList<Case> cases{{199, png(Qt::red), false}, {200, png(Qt::red), true}, {299, png(Qt::blue), true},
                            {300, png(Qt::red), false}, {404, png(Qt::red), false}, {200, "not an image", false}};
    MediaThumbnailLoader loader(&network);
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets its own path, since an outcome already kept for an address would answer
        // the next case without a request.
        const QByteArray path = "/poster" + QByteArray::number(n++) + ".png";
        HttpTestServer::Response response = HttpTestServer::Response::text(c.body, "image/png");
        response.status = c.status;
        server.route(path, response);
        const QUrl url = server.url(QString::fromLatin1(path));
        const auto image = awaitBlocking(loader.image(url));
        EXPECT_EQ(image.has_value(), c.image) << c.status;
        EXPECT_EQ(loader.cachedImage(url).has_value(), c.image) << c.status;
        // Neither a success nor a failure is fetched again; a failure stays a failure.
        EXPECT_EQ(awaitBlocking(loader.image(url)).has_value(), c.image) << c.status;
        // Two calls and one request. This is what proves that a failure is kept, since
        // cachedImage() is empty for a failure either way.
        EXPECT_EQ(server.requestCount(path), 1) << c.status;
    }
    // Numbering starts at 0, so poster1 is the second case, the 200 one. It must still be there
    // after the later failures.
    ASSERT_TRUE(loader.cachedImage(server.url(QStringLiteral("/poster1.png"))));
    EXPECT_EQ(loader.cachedImage(server.url(QStringLiteral("/poster1.png")))->size(), QSize(4, 3));
}

TEST_F(MediaThumbnailLoaderTest, CallersOfAURLInFlightShareOneFetch)
{
    HttpTestServer::Response slow = HttpTestServer::Response::text(png(Qt::green), "image/png");
    // The delay keeps the first fetch open while the other callers ask.
    slow.delayMs = 300;
    server.route("/shared.png", slow);
    MediaThumbnailLoader loader(&network);
    const QUrl url = server.url(QStringLiteral("/shared.png"));

    int answered = 0;
    int images = 0;
    // The coroutine uses its captures through the lambda object, so `ask` and the counters must
    // outlive the tasks. They do, being declared before them.
    auto ask = [&]() -> QCoro::Task<> {
        const auto image = co_await loader.image(url);
        ++answered;
        images += image.has_value();
    };
    // A QCoro task starts running when it is called, so all three have asked before the event loop
    // gets a turn and any of them can be answered.
    auto a = ask();
    auto b = ask();
    auto c = ask();
    EXPECT_FALSE(loader.cachedImage(url));  // still in flight
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered == 3; }, 5000));
    EXPECT_EQ(images, 3);
    EXPECT_EQ(server.requestCount("/shared.png"), 1);
    // A fourth caller, after the fetch has ended, is served from what was kept: the count stays at
    // 1.
    EXPECT_TRUE(awaitBlocking(loader.image(url)));
    EXPECT_EQ(server.requestCount("/shared.png"), 1);
}

TEST_F(MediaThumbnailLoaderTest, AddressesThatAreNotOnTheWebAreNeverRead)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("poster.png"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file holds a valid PNG, so the empty result below comes from the kind of address and not
    // from unreadable content.
    file.write(png(Qt::red));
    file.close();
    MediaThumbnailLoader loader(&network);
    EXPECT_FALSE(awaitBlocking(loader.image(QUrl::fromLocalFile(path))));
    EXPECT_FALSE(awaitBlocking(loader.image(QUrl(QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png(Qt::red).toBase64())))));
    EXPECT_TRUE(server.requests().isEmpty());
}

// Posters of any size are kept at the row's thumbnail size: a large one is decoded down to
// it, one that declares a side above the limit is never decoded (a failure), and many of them
// cost the process a few MB, not gigabytes.
TEST_F(MediaThumbnailLoaderTest, PostersAreKeptAtTheThumbnailSizeAndHugeOnesAreRefused)
{
    // Either one or two times the thumbnail size is accepted, and the expected sizes below are
    // worked out from this value, so the test holds for both.
    const QSize limit = MediaThumbnailLoader::decodedSizeLimit();
    ASSERT_TRUE(limit == MediaThumbnailLoader::kThumbnailSize || limit == MediaThumbnailLoader::kThumbnailSize * 2);
    const auto filled = [](int width, int height) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(QColor(40, 90, 160));
        return pngOf(image);
    };
    struct Case {
        const char* name;
        QByteArray body;
        QSize declared;
        bool image;
    };
    const QList<Case> cases{
        {"8000x4000", filled(8000, 4000), QSize(8000, 4000), false},
        {"4096x2304", filled(4096, 2304), QSize(4096, 2304), true},
        {"64x36", filled(64, 36), QSize(64, 36), true},
        {"30000x30000 header", pngDeclaring(30000, 30000), QSize(30000, 30000), false},
    };
    // Checks the test images first: a reader takes the declared size from each, the patched header
    // included, so a refusal by the loader is not down to a broken header.
    for (const Case& c : cases) {
        QBuffer buffer;
        buffer.setData(c.body);
        ASSERT_EQ(QImageReader(&buffer).size(), c.declared) << c.name;
    }
    MediaThumbnailLoader loader(&network);
    // The network stack's own first allocations are not the posters'.
    server.route("/warm.png", HttpTestServer::Response::text(png(Qt::red), "image/png"));
    ASSERT_TRUE(awaitBlocking(loader.image(server.url(QStringLiteral("/warm.png")))));

    // Taken after the test images are built and the first fetch is done, so neither counts towards
    // the growth.
    const qint64 before = residentBytes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Ten addresses for each case, so every one is a real fetch: forty posters, of which
        // twenty are kept as images.
        for (int n = 0; n < 10; ++n) {
            const QByteArray path = "/" + QByteArray(c.name).replace(' ', '-') + "/" + QByteArray::number(n) + ".png";
            server.route(path, HttpTestServer::Response::text(c.body, "image/png"));
            const QUrl url = server.url(QString::fromLatin1(path));
            const auto image = awaitBlocking(loader.image(url));
            ASSERT_EQ(image.has_value(), c.image) << n;
            ASSERT_EQ(loader.cachedImage(url).has_value(), c.image) << n;
            if (!image)
                continue;
            // Fitted, with its shape kept, never enlarged.
            const QSize expected = c.declared.width() > limit.width() || c.declared.height() > limit.height()
                ? c.declared.scaled(limit, Qt::KeepAspectRatio)
                : c.declared;
            EXPECT_EQ(image->size(), expected);
            EXPECT_LE(image->width(), limit.width());
            EXPECT_LE(image->height(), limit.height());
            EXPECT_LE(image->sizeInBytes(), MediaThumbnailLoader::kMaxThumbnailBytes);
        }
    }
    const qint64 after = residentBytes();
#ifndef __SANITIZE_ADDRESS__  // the address sanitizer keeps freed memory in quarantine
    // A reading of zero would make the difference below meaningless.
    ASSERT_GT(before, 0);
    // The bound is 30 × 1,048,576 = 31,457,280 bytes. One 4096×2304 poster at 4 bytes a pixel
    // takes 37,748,736, so keeping even a single one at full size would fail.
    EXPECT_LT(after - before, qint64(30) << 20) << "before " << before << ", after " << after;
#else
    (void)before;
    (void)after;
#endif
}

}  // namespace
