#include "ui/browser/MediaThumbnailLoader.h"

#include "support/AwaitBlocking.h"
#include "support/HttpTestServer.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QByteArray png(const QColor& color)
{
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(color);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

class MediaThumbnailLoaderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.listen()); }
    HttpTestServer server;
    QNetworkAccessManager network;
};

TEST_F(MediaThumbnailLoaderTest, OnlyA2xxImageCountsAndEveryOutcomeIsKeptForTheRun)
{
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
        EXPECT_EQ(server.requestCount(path), 1) << c.status;
    }
    ASSERT_TRUE(loader.cachedImage(server.url(QStringLiteral("/poster1.png"))));
    EXPECT_EQ(loader.cachedImage(server.url(QStringLiteral("/poster1.png")))->size(), QSize(4, 3));
}

TEST_F(MediaThumbnailLoaderTest, CallersOfAURLInFlightShareOneFetch)
{
    HttpTestServer::Response slow = HttpTestServer::Response::text(png(Qt::green), "image/png");
    slow.delayMs = 300;
    server.route("/shared.png", slow);
    MediaThumbnailLoader loader(&network);
    const QUrl url = server.url(QStringLiteral("/shared.png"));

    int answered = 0;
    int images = 0;
    auto ask = [&]() -> QCoro::Task<> {
        const auto image = co_await loader.image(url);
        ++answered;
        images += image.has_value();
    };
    auto a = ask();
    auto b = ask();
    auto c = ask();
    EXPECT_FALSE(loader.cachedImage(url));  // still in flight
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered == 3; }, 5000));
    EXPECT_EQ(images, 3);
    EXPECT_EQ(server.requestCount("/shared.png"), 1);
    EXPECT_TRUE(awaitBlocking(loader.image(url)));
    EXPECT_EQ(server.requestCount("/shared.png"), 1);
}

TEST_F(MediaThumbnailLoaderTest, AddressesThatAreNotOnTheWebAreNeverRead)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("poster.png"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(png(Qt::red));
    file.close();
    MediaThumbnailLoader loader(&network);
    EXPECT_FALSE(awaitBlocking(loader.image(QUrl::fromLocalFile(path))));
    EXPECT_FALSE(awaitBlocking(loader.image(QUrl(QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png(Qt::red).toBase64())))));
    EXPECT_TRUE(server.requests().isEmpty());
}

}  // namespace
