#include "ai/NetworkTransferError.h"
#include "ai/OpenAIAPIClient.h"
#include "ai/ondevice/WhisperModelDownloader.h"
#include "ui/browser/MediaThumbnailLoader.h"

#include "support/AwaitBlocking.h"
#include "support/HttpTestServer.h"
#include "support/ProcessMemory.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr qint64 kMiB = qint64(1) << 20;

// Bodies that never end, as a hostile page, vendor or model server could send them: each
// reader gives up at its own cap, with the cap in its error where it has one, and never holds
// much more than the cap.
TEST(NetworkBodyCap, EndlessBodiesStopAtTheirCaps)
{
    HttpTestServer server;
    ASSERT_TRUE(server.listen());
    HttpTestServer::Response endless;
    endless.streamChunk = QByteArray(64 * 1024, 'a');
    // Far past every cap; it does end, so that a reader without a cap fails here instead of
    // running until the test's time-out.
    endless.streamLimitBytes = 160 * kMiB;
    server.route("/v1/models", endless);
    server.route("/api/models/ggerganov/whisper.cpp/tree/main", endless);
    server.route("/poster.jpg", endless);
    QTemporaryDir models;
    ASSERT_TRUE(models.isValid());
    QNetworkAccessManager network;

    struct Case {
        const char* name;
        qint64 cap;
        // Runs the reader to its end; returns its error text (empty when it has none to give).
        std::function<QString()> run;
    };
    const Case cases[] = {
        {"vendor client", 64 * kMiB,
         [&] {
             const OpenAIAPIClient client(server.url(QString()).toString());
             try {
                 awaitBlocking(client.listModels(QStringLiteral("sk-test"), 60));
             } catch (const NetworkTransferError& error) {
                 return error.localizedDescription();
             }
             ADD_FAILURE() << "an endless vendor answer was read as a reply";
             return QString();
         }},
        {"model listing", 8 * kMiB,
         [&] {
             WhisperModelRepository repository;
             repository.base = server.url();
             WhisperModelDownloader downloader(repository);
             try {
                 awaitBlocking(downloader.download(QStringLiteral("base"), models.path(), {}));
             } catch (const WhisperModelDownloadError& error) {
                 return error.localizedDescription();
             }
             ADD_FAILURE() << "an endless listing was read";
             return QString();
         }},
        {"thumbnail", 20 * kMiB,
         [&] {
             MediaThumbnailLoader loader(&network);
             EXPECT_EQ(awaitBlocking(loader.image(server.url(QStringLiteral("/poster.jpg")))), std::nullopt);
             return QString();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 sentBefore = server.streamedBytes();
        const qint64 residentBefore = residentBytes();
        const bool peakReset = resetPeakResident();
        const QString error = c.run();
        const qint64 peak = peakResidentBytes();
        const qint64 sent = server.streamedBytes() - sentBefore;

        if (QByteArray(c.name) != "thumbnail") {
            EXPECT_TRUE(error.contains(QString::number(c.cap / kMiB) + QStringLiteral(" MiB"))) << error.toStdString();
        }
        EXPECT_GE(sent, c.cap) << "stopped before the cap";
        // What the sockets and Qt's read buffer still held when the reader stopped.
        EXPECT_LT(sent, c.cap + 32 * kMiB) << "the transfer went on past the cap";
#ifndef __SANITIZE_ADDRESS__  // the address sanitizer's own bookkeeping grows with every byte held
        if (peakReset && residentBefore > 0 && peak > 0) {
            EXPECT_LT(peak - residentBefore, c.cap + 50 * kMiB) << "peak " << peak << ", before " << residentBefore;
        }
#endif
    }
    EXPECT_TRUE(QDir(models.path()).isEmpty());
}

}  // namespace
