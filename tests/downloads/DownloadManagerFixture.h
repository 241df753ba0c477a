/*
 * Gives each test a local HTTP server, a temporary download folder and a canned answer in place of
 * the folder dialog. A test usually routes its playlist, adds the address with addAndPrepare(),
 * starts the download itself and then waits for its end. The waits run the Qt event loop on the
 * test's own thread, so signals and timers are delivered while the test waits.
 */
#pragma once

// The fixture of the download manager's tests: a local server, a download folder chosen as the
// user would, and small helpers to serve playlists and wait for a download's end.

#include "downloads/DownloadManagerViewModel.h"

#include <gtest/gtest.h>

#include "core/LocalizationManager.h"
#include "platform/FileChooser.h"
#include "platform/Preferences.h"
#include "support/AesCbc.h"
#include "support/HttpTestServer.h"
#include "support/SmallTmpfs.h"
#include "support/TempPreferences.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>


#include <functional>



namespace downloadtest {

using Status = DownloadItem::DownloadStatus;

// The same seed gives the same bytes, so a test can rebuild the expected content instead of
// keeping it. The default 40 packets make 7,520 bytes.
inline QByteArray transportSegment(int seed, int packets = 40)
{
    QByteArray data(packets * 188, Qt::Uninitialized);
    QRandomGenerator random(quint32(seed + 1));
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(random.bounded(256));
    // Each 188-byte MPEG-TS packet begins with the sync byte 0x47; it is set after the random
    // fill, which would overwrite it.
    for (int p = 0; p < packets; ++p)
        data[p * 188] = char(0x47);
    return data;
}

// A file that cannot be opened reads as empty, so a comparison with real content fails.
inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The condition is tested before the clock, so one that already holds returns true without running
// any events.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 15000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// For checks that something does not happen: events run for the whole time, with no early end.
inline void pump(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

class DownloadManagerTest : public TempPreferencesTest {
protected:
    void SetUp() override
    {
        TempPreferencesTest::SetUp();
        ASSERT_TRUE(server.listen());
        ASSERT_TRUE(downloadsDir.isValid());
        // The responder is static and outlives a fixture, so it is cleared here and in TearDown();
        // one test's folder never answers for the next.
        FileChooser::setTestResponder({});
    }
    void TearDown() override
    {
        FileChooser::setTestResponder({});
        TempPreferencesTest::TearDown();
    }

    // A model whose download folder is `downloadsDir`, chosen as the user would.
    std::unique_ptr<DownloadManagerViewModel> makeModel()
    {
        auto model = std::make_unique<DownloadManagerViewModel>();
        // Failing segments are tried again after 5 ms, which keeps the tests of repeated failures
        // short.
        model->setRetryDelays(std::chrono::milliseconds(5), std::chrono::milliseconds(5));
        chooseFolder(*model, downloadsDir.path());
        return model;
    }

    // The spies exist before the call, so a signal sent during it counts too. The wait's result is
    // dropped: a caller that depends on the folder checks downloadDirectoryPath() itself. The
    // responder stays set afterwards.
    void chooseFolder(DownloadManagerViewModel& model, const QString& path)
    {
        FileChooser::setTestResponder([path](const FileChooser::Request&) { return QList<QUrl>{QUrl::fromLocalFile(path)}; });
        QSignalSpy changed(&model, &DownloadManagerViewModel::downloadDirectoryChanged);
        QSignalSpy error(&model, &DownloadManagerViewModel::directoryErrorChanged);
        model.chooseDownloadDirectory();
        waitUntil([&] { return changed.count() > 0 || error.count() > 0; }, 3000);
    }

    // Serves `segments` as a media playlist at `path`, each as /seg<i>.ts (relative URIs).
    void serveMediaPlaylist(const QByteArray& path, const QList<QByteArray>& segments, const QByteArray& extraTags = {},
                            int segmentDelayMs = 0)
    {
        // The extra tags stand before the first segment, so a key or a media sequence given there
        // applies to the whole list.
        QByteArray text = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:4\n" + extraTags;
        for (int i = 0; i < segments.size(); ++i) {
            // For "/live/index.m3u8" the first route is "/live/seg0.ts", while the playlist names
            // just "seg0.ts".
            const QByteArray name = path.left(path.lastIndexOf('/') + 1) + "seg" + QByteArray::number(i) + ".ts";
            text += "#EXTINF:4.0,\n" + name.mid(name.lastIndexOf('/') + 1) + "\n";
            HttpTestServer::Response response = HttpTestServer::Response::text(segments.at(i), "video/mp2t");
            response.delayMs = segmentDelayMs;
            server.route(name, response);
        }
        text += "#EXT-X-ENDLIST\n";
        server.route(path, HttpTestServer::Response::text(text, "application/vnd.apple.mpegurl"));
    }

    // Relies on the new item being last in the list as soon as addDownload() returns. A pending
    // item without chunks is not ready yet, while a failed or cancelled one ends the wait as well,
    // so callers check the status.
    QUuid addAndPrepare(DownloadManagerViewModel& model, const QUrl& url, const QString& title,
                        std::optional<WebPlaybackContext> context = std::nullopt)
    {
        model.addDownload(url, title, std::move(context));
        const QUuid id = model.downloads().last().id;
        EXPECT_TRUE(waitUntil([&] {
            const auto item = model.download(id);
            return item && item->status != Status::parsing && (item->status != Status::pending || !item->chunks.isEmpty());
        }));
        return id;
    }

    Status statusOf(DownloadManagerViewModel& model, const QUuid& id) { return model.download(id)->status; }

    bool waitForEnd(DownloadManagerViewModel& model, const QUuid& id)
    {
        return waitUntil([&] {
            const Status s = model.download(id)->status;
            return s == Status::completed || s == Status::failed || s == Status::cancelled;
        });
    }

    // Hidden files are listed too, so a leftover partial file shows up here; folders, such as the
    // hidden work folder, are not.
    QStringList visibleFiles() const { return QDir(downloadsDir.path()).entryList(QDir::Files | QDir::Hidden); }

    // As fixture members, the server and the folder outlive the models that the test bodies
    // create.
    HttpTestServer server;
    QTemporaryDir downloadsDir;
};

}  // namespace downloadtest
