// Download engine benchmark, as a whole process so that it can be timed side by side with
// `ffmpeg -i URL -c copy` on the same stream:
//
//   bench_downloads fetch URL LIMIT   downloads the HLS stream at URL with LIMIT segments at
//                                     once into a temporary folder; prints the wall time
//   bench_downloads merge MIB         decrypts and merges MIB MiB of AES-128 MPEG-TS segments
//                                     (1 MiB each, made first); prints the merge's throughput
//   bench_downloads scale [COUNT...]  downloads playlists of COUNT one-packet segments (default
//                                     20,000 and 200,000) from a server on 127.0.0.1 in this
//                                     process; prints the engine's time per segment for each and
//                                     its ratio to the first: the cost of a segment must not
//                                     grow with the playlist
//
// Exit status 0 only when the download completed (or the merge succeeded).

#include "downloads/DownloadManagerViewModel.h"
#include "downloads/SegmentMerger.h"
#include "platform/FileChooser.h"
#include "platform/Preferences.h"
#include "support/AesCbc.h"
#include "support/HttpTestServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

int fetch(const QUrl& url, int limit)
{
    QTemporaryDir dir;
    Preferences::useSharedFile(dir.filePath(QStringLiteral("preferences.json")));
    const QString folder = dir.filePath(QStringLiteral("out"));
    QDir().mkpath(folder);
    FileChooser::setTestResponder([folder](const FileChooser::Request&) { return QList<QUrl>{QUrl::fromLocalFile(folder)}; });

    DownloadManagerViewModel model;
    model.chooseDownloadDirectory();
    QCoreApplication::processEvents();
    model.setSettings(DownloadSettings{limit});

    QElapsedTimer timer;
    timer.start();
    int exitCode = 1;
    double preparedAt = 0;
    double mergeAt = 0;
    QObject::connect(&model, &DownloadManagerViewModel::downloadChanged, [&](const QUuid& id) {
        const auto item = model.download(id);
        if (!item)
            return;
        if (item->status == DownloadItem::DownloadStatus::pending && !item->chunks.isEmpty()) {
            preparedAt = timer.nsecsElapsed() / 1e9;
            model.startDownload(id);
        } else if (item->status == DownloadItem::DownloadStatus::merging && mergeAt == 0) {
            mergeAt = timer.nsecsElapsed() / 1e9;
        } else if (item->status == DownloadItem::DownloadStatus::completed) {
            const double done = timer.nsecsElapsed() / 1e9;
            std::printf("completed %lld bytes, %lld segments, limit %d, peak %d in flight: %.3f s "
                        "(playlist %.3f s, segments %.3f s, merge %.3f s)\n",
                        static_cast<long long>(item->totalBytes), static_cast<long long>(item->chunks.size()), limit,
                        model.peakRunningChunkCount(), done, preparedAt, mergeAt - preparedAt, done - mergeAt);
            exitCode = 0;
            QCoreApplication::quit();
        } else if (item->status == DownloadItem::DownloadStatus::failed) {
            std::fprintf(stderr, "failed after %.3f s (segments %.3f s): %s\n", timer.nsecsElapsed() / 1e9,
                         mergeAt > 0 ? mergeAt - preparedAt : 0.0, qPrintable(item->errorText));
            QCoreApplication::quit();
        }
    });
    QTimer::singleShot(0, &model, [&] { model.addDownload(url, QStringLiteral("bench"), std::nullopt); });
    QCoreApplication::exec();
    // A finished download's pieces are removed on a worker: the temporary folder goes after them.
    QThreadPool::globalInstance()->waitForDone();
    return exitCode;
}

int merge(int mebibytes)
{
    QTemporaryDir dir;
    const QByteArray key = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
    const QByteArray iv = QByteArray::fromHex("0f0e0d0c0b0a09080706050403020100");
    // 1 MiB of whole MPEG-TS packets (5577 packets of 188 bytes).
    QByteArray plain(5577 * 188, 'x');
    for (int p = 0; p < 5577; ++p)
        plain[p * 188] = char(0x47);
    const QByteArray cipher = encryptAES128CBC(plain, key, iv);
    QList<SegmentMerger::Piece> pieces;
    for (int i = 0; i < mebibytes; ++i) {
        const QString path = dir.filePath(QStringLiteral("seg%1").arg(i));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(cipher) != cipher.size())
            return 1;
        pieces.append({path, cipher.size(), key, iv});
    }
    QElapsedTimer timer;
    timer.start();
    const auto outcome = SegmentMerger::merge(pieces, dir.filePath(QStringLiteral("out.ts")));
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (outcome.failure)
        return 1;
    std::printf("merged %lld bytes from %d segments in %.3f s: %.2f GB/s\n", static_cast<long long>(outcome.bytesWritten),
                mebibytes, seconds, outcome.bytesWritten / seconds / 1e9);
    return 0;
}

// One download of `count` segments of one null MPEG-TS packet each, `limit` at once; the seconds
// from the start of the download to its completion (0 when it failed).
double scaleRun(qint64 count, int limit)
{
    HttpTestServer server;
    if (!server.listen())
        return 0;
    QByteArray playlist = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:0\n";
    playlist.reserve(count * 32);
    for (qint64 i = 0; i < count; ++i)
        playlist += "#EXTINF:0.1,\nseg/" + QByteArray::number(i) + ".ts\n";
    playlist += "#EXT-X-ENDLIST\n";
    server.route("/index.m3u8", HttpTestServer::Response::text(playlist, "application/vnd.apple.mpegurl"));
    QByteArray packet(188, char(0xFF));
    packet[0] = char(0x47);
    packet[1] = char(0x1F);
    packet[2] = char(0xFF);
    packet[3] = char(0x10);
    server.setFallback([packet](const HttpTestServer::Request&) { return HttpTestServer::Response::text(packet, "video/mp2t"); });

    QTemporaryDir dir;
    Preferences::useSharedFile(dir.filePath(QStringLiteral("preferences.json")));
    const QString folder = dir.filePath(QStringLiteral("out"));
    QDir().mkpath(folder);
    FileChooser::setTestResponder([folder](const FileChooser::Request&) { return QList<QUrl>{QUrl::fromLocalFile(folder)}; });

    double seconds = 0;
    {
        DownloadManagerViewModel model;
        model.chooseDownloadDirectory();
        QCoreApplication::processEvents();
        model.setSettings(DownloadSettings{limit});
        QElapsedTimer timer;
        timer.start();
        double preparedAt = 0;
        qint64 changes = 0;
        QObject::connect(&model, &DownloadManagerViewModel::downloadChanged, [&](const QUuid& id) {
            // The server keeps every request it answered; the benchmark has no use for them.
            if (++changes % 4096 == 0)
                server.clearRequests();
            const auto item = model.download(id);
            if (!item)
                return;
            if (item->status == DownloadItem::DownloadStatus::pending && !item->chunks.isEmpty()) {
                preparedAt = timer.nsecsElapsed() / 1e9;
                model.startDownload(id);
            } else if (item->status == DownloadItem::DownloadStatus::completed) {
                seconds = timer.nsecsElapsed() / 1e9 - preparedAt;
                std::printf("%lld segments: prepared in %.3f s, downloaded and merged in %.3f s: %.1f us per segment\n",
                            static_cast<long long>(item->chunks.size()), preparedAt, seconds, seconds / count * 1e6);
                QCoreApplication::quit();
            } else if (item->status == DownloadItem::DownloadStatus::failed) {
                std::fprintf(stderr, "%lld segments: failed: %s\n", static_cast<long long>(count), qPrintable(item->errorText));
                QCoreApplication::quit();
            }
        });
        QTimer::singleShot(0, &model, [&] { model.addDownload(server.url(QStringLiteral("/index.m3u8")), QStringLiteral("bench"), std::nullopt); });
        QCoreApplication::exec();
    }
    FileChooser::setTestResponder({});
    return seconds;
}

int scale(const std::vector<qint64>& counts)
{
    constexpr int limit = 6;
    double first = 0;
    for (qint64 count : counts) {
        const double seconds = scaleRun(count, limit);
        if (seconds <= 0)
            return 1;
        const double perSegment = seconds / count;
        if (first == 0)
            first = perSegment;
        else
            std::printf("  time per segment: %.2fx that of %lld segments\n", perSegment / first,
                        static_cast<long long>(counts.front()));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "fetch") == 0)
        return fetch(QUrl(QString::fromLocal8Bit(argv[2])), std::atoi(argv[3]));
    if (argc == 3 && std::strcmp(argv[1], "merge") == 0)
        return merge(std::atoi(argv[2]));
    if (argc >= 2 && std::strcmp(argv[1], "scale") == 0) {
        std::vector<qint64> counts;
        for (int i = 2; i < argc; ++i)
            counts.push_back(std::max(1LL, std::atoll(argv[i])));
        if (counts.empty())
            counts = {20000, 200000};
        return scale(counts);
    }
    std::fprintf(stderr, "usage: %s fetch URL LIMIT | merge MIB | scale [COUNT...]\n", argv[0]);
    return 2;
}
