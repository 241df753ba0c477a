/*
 * Runs the Whisper model download and delete code against a loopback HTTP server that serves a
 * small generated model in place of a real one. The fixture builds the model, publishes a listing
 * and a file body for it, and pins its hash and size; a test then swaps in a different route, pin
 * or limit. Most tests build a manager around a downloader, start an operation, run the event loop
 * until no download is active, and check messages, progress, preferences and the models folder.
 * Others drive the downloader directly. Routes must be scripted before the download starts.
 */
#include "ai/ondevice/OnDeviceTestSupport.h"

#include "support/AwaitBlocking.h"
#include "support/HttpTestServer.h"
#include "ai/ondevice/ModelFolders.h"
#include "ai/ondevice/WhisperModelFile.h"
#include "ai/ondevice/WhisperModelManager.h"
#include "platform/Preferences.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <iostream>

namespace {

// Request paths that the downloader asks for once its repository base points at the loopback
// server. Tests script answers under them, and the file path also serves to count transfers.
const QByteArray kListing = "/api/models/ggerganov/whisper.cpp/tree/main";
const QByteArray kBaseFile = "/ggerganov/whisper.cpp/resolve/main/ggml-base.bin";

class WhisperModelManagerTest : public OnDeviceTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first, and the model must exist before the routes, because the
        // listing's size and hash and the served body are worked out from its bytes. A failed
        // assertion here keeps the test body from running.
        OnDeviceTest::SetUp();
        ASSERT_TRUE(server.listen());
        model = makeTinyWhisperModel().bytes;
        SetUpRoutes();
    }
    // Publishes a listing and a body that agree, so a download succeeds. Tables of cases call it
    // again before a row to undo what the previous row scripted.
    void SetUpRoutes()
    {
        serveListing(model.size(), QCryptographicHash::hash(model, QCryptographicHash::Sha256).toHex());
        HttpTestServer::Response file = HttpTestServer::Response::text(model, "application/octet-stream");
        server.route(kBaseFile, file);
    }
    // Takes size and hash as arguments so that a test can make the listing disagree with the file.
    // The README entry has no lfs object, so the listing also holds an entry that is no model.
    // Sizes go in as doubles, which hold whole numbers exactly up to 2^53.
    void serveListing(qint64 size, const QByteArray& sha)
    {
        const QJsonArray listing{
            QJsonObject{{QStringLiteral("type"), QStringLiteral("file")}, {QStringLiteral("path"), QStringLiteral("README.md")}, {QStringLiteral("size"), 10}},
            QJsonObject{{QStringLiteral("type"), QStringLiteral("file")},
                        {QStringLiteral("path"), QStringLiteral("ggml-base.bin")},
                        {QStringLiteral("size"), double(size)},
                        {QStringLiteral("lfs"), QJsonObject{{QStringLiteral("oid"), QString::fromLatin1(sha)}, {QStringLiteral("size"), double(size)}}}},
        };
        server.route(kListing, HttpTestServer::Response::text(QJsonDocument(listing).toJson(), "application/json"));
    }
    // The generated model stands in for the pinned one.
    WhisperModelPins pins() const
    {
        // The pin carries a SHA-1 while the listing carries a SHA-256, so a test can satisfy one
        // check and fail the other.
        return {{QStringLiteral("base"), QStringLiteral("ggml-base.bin"),
                 QCryptographicHash::hash(model, QCryptographicHash::Sha1).toHex(), qint64(model.size()),
                 qint64(model.size())}};
    }
    WhisperModelRepository repository() const
    {
        WhisperModelRepository local;
        local.base = server.url();
        return local;
    }
    // Limits and pins are handed over at creation, so a test that needs others needs another
    // manager. Without explicit pins, the generated model's are used, which requires SetUp to have
    // filled the model.
    std::shared_ptr<WhisperModelManager> makeManager(WhisperDownloadLimits limits = {},
                                                     std::optional<WhisperModelPins> pinned = std::nullopt)
    {
        return WhisperModelManager::create(
            std::make_unique<WhisperModelDownloader>(repository(), pinned.value_or(pins()), limits));
    }
    static bool waitIdle(WhisperModelManager& manager)
    {
        // qWaitFor processes events while it polls, so work queued on this thread can finish. The
        // result is false if a download is still active after 30 seconds.
        const bool idle = QTest::qWaitFor([&] { return !manager.activeDownloadModel(); }, 30000);
        QTest::qWait(50);  // let queued progress reports run
        return idle;
    }
    QStringList modelsEntries() const
    {
        // Hidden and System are included so that a dot-named working folder or a dangling link
        // counts as a leftover too. A folder that does not exist gives an empty list.
        return QDir(modelsFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    }

    // Belongs to the fixture, so it outlives the managers, which are locals of the test bodies.
    HttpTestServer server;
    QByteArray model;
};

// Covers a first install and a repeat over it. The repeat must replace the whole folder, not just
// write the model file into it.
TEST_F(WhisperModelManagerTest, DownloadsWithProgressAndInstallsTheCheckedModel)
{
    // No size is selected here, so the later check that this folder was cleared also relies on
    // base being the selected size by default.
    TranscriptionSettings::setManualModelFolder(tempPath(QStringLiteral("manual")));
    auto manager = makeManager();
    EXPECT_TRUE(manager->installedModels().isEmpty());
    QList<double> progress;
    // Samples the value inside the signal, so the list holds what an observer would have read at
    // each change.
    QObject::connect(manager.get(), &WhisperModelManager::downloadProgressChanged, manager.get(),
                     [&] { progress.append(manager->downloadProgress()); });

    // The next two checks run before the event loop turns again, so download() must have set the
    // active model and the first message by the time it returns.
    manager->download(WhisperModelSize::base);
    EXPECT_EQ(manager->activeDownloadModel(), WhisperModelSize::base);
    EXPECT_EQ(manager->statusMessage(), QStringLiteral("Preparing to download Base model..."));
    ASSERT_TRUE(waitIdle(*manager));

    EXPECT_EQ(manager->errorMessage(), std::nullopt);
    EXPECT_EQ(manager->downloadProgress(), 1.0);
    // Reports still queued when the transfer ended arrive after it and must not overwrite this.
    EXPECT_EQ(manager->statusMessage(), QStringLiteral("Base model download complete"));
    // An empty list would count as sorted, and last() needs an element, so this has to be checked
    // first. Equal neighbours are allowed in the order.
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.last(), 1.0);

    const QString folder = modelsFolder() + QStringLiteral("/openai_whisper-base");
    EXPECT_EQ(manager->installedModels().value(WhisperModelSize::base), folder);
    EXPECT_TRUE(manager->isInstalled(WhisperModelSize::base));
    EXPECT_EQ(Preferences::shared().stringValue(TranscriptionSettings::installedModelPathKeyPrefix + QStringLiteral("base")), folder);
    // The selected size was downloaded: the manual override is cleared so the engine loads it.
    EXPECT_EQ(Preferences::shared().stringValue(TranscriptionSettings::manualModelFolderKey), QString());
    QFile installed(folder + QStringLiteral("/ggml-base.bin"));
    ASSERT_TRUE(installed.open(QIODevice::ReadOnly));
    EXPECT_EQ(installed.readAll(), model);
    // No value means that the manifest check found nothing to complain about.
    EXPECT_EQ(WhisperModelFile::checkManifest(folder, QStringLiteral("ggml-base.bin")), std::nullopt);
    // An exact match also shows that no temporary file or folder remains beside the installed one.
    EXPECT_EQ(modelsEntries(), QStringList{QStringLiteral("openai_whisper-base")});

    // Again: downloads anew and replaces the folder.
    writeFile(folder + QStringLiteral("/stale"), "x");
    manager->download(WhisperModelSize::base);
    ASSERT_TRUE(waitIdle(*manager));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/stale")));
    EXPECT_EQ(modelsEntries(), QStringList{QStringLiteral("openai_whisper-base")});
    // One transfer per call: the second download did not reuse the installed file.
    EXPECT_EQ(server.requestCount(kBaseFile), 2);
}

// Runs one table of failures through the same checks: an error with the common prefix, no status,
// progress back at zero, and nothing installed or left on disk.
TEST_F(WhisperModelManagerTest, FailedTransfersLeaveNothingInstalled)
{
    WhisperDownloadLimits shortDeadline;
    shortDeadline.fileDeadline = std::chrono::milliseconds(500);
    // At 2^40 bytes a second even 64 MiB would take about 61 microseconds, so an allowance derived
    // from size and speed adds nothing noticeable to the 500 ms.
    shortDeadline.slowestBytesPerSecond = qint64(1) << 40;
    WhisperModelPins otherPin = pins();
    // Has the 40 hex digits of a SHA-1 but is not the model's, so the pin is well formed and still
    // does not match.
    otherPin[0].sha1Hex = QByteArray(40, 'b');
    // The last two members have defaults, so a row that needs no special limits or pins can leave
    // them out.
    struct Case {
        const char* name;
        std::function<void()> script;
        QString text;  // part of the error text; empty: any text
        WhisperDownloadLimits limits = {};
        std::optional<WhisperModelPins> pinned = std::nullopt;
    };
    const Case cases[] = {
        {"checksum mismatch", [&] { serveListing(model.size(), QByteArray(64, 'a')); }, {}},
        {"cut-off transfer",
         [&] {
             // The body breaks off halfway, while the listing still states the full size and the
             // right hash.
             HttpTestServer::Response cut = HttpTestServer::Response::text(model, "application/octet-stream");
             cut.dropAfterBytes = int(model.size() / 2);
             server.route(kBaseFile, cut);
         },
         {}},
        {"missing from the listing", [&] { server.route(kListing, HttpTestServer::Response::text("[]", "application/json")); }, {}},
        {"server error", [&] { server.route(kBaseFile, HttpTestServer::Response::withStatus(500)); }, QStringLiteral("HTTP 500")},
        // The listing agrees with the file, but the file is not the pinned one.
        {"another file than the pinned one", [] {}, QStringLiteral("SHA-1"), {}, otherPin},
        {"listing names another size than the pin", [&] { serveListing(model.size() + 1, QByteArray(64, 'a')); },
         QStringLiteral("another size")},
        {"body longer than listed",
         [&] {
             // The chunk is real model data, but the body does not stop at the listed size. The
             // expected text contains that size, so it is built from the model.
             HttpTestServer::Response endless;
             endless.streamChunk = model.left(4096);
             server.route(kBaseFile, endless);
         },
         QStringLiteral("larger than the %1 bytes").arg(model.size())},
        {"trickle past the whole-exchange deadline",
         [&] {
             // One byte every 50 ms is about ten bytes by the 500 ms deadline. Data keeps
             // arriving, so it is the limit on the whole exchange that has to end this one.
             HttpTestServer::Response trickle;
             trickle.streamChunk = "x";
             trickle.streamIntervalMs = 50;
             server.route(kBaseFile, trickle);
         },
         QStringLiteral("did not answer in time"), shortDeadline},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Good routes first, then the row's script on top; the other way round, the script's
        // answers would be overwritten.
        SetUpRoutes();
        c.script();
        auto manager = makeManager(c.limits, c.pinned);
        manager->download(WhisperModelSize::base);
        ASSERT_TRUE(waitIdle(*manager));
        // Must hold before the lines below dereference the message. Being an assertion, it ends
        // the whole test, so the rows after a failing one do not run.
        ASSERT_TRUE(manager->errorMessage().has_value());
        EXPECT_TRUE(manager->errorMessage()->startsWith(QStringLiteral("Model download failed: ")))
            << manager->errorMessage()->toStdString();
        // An empty text is contained in any string, so rows without an expected text pass here.
        EXPECT_TRUE(manager->errorMessage()->contains(c.text)) << manager->errorMessage()->toStdString();
        EXPECT_EQ(manager->statusMessage(), std::nullopt);
        EXPECT_EQ(manager->downloadProgress(), 0.0);
        EXPECT_FALSE(manager->isInstalled(WhisperModelSize::base));
        EXPECT_EQ(TranscriptionSettings::installedModelFolder(WhisperModelSize::base), std::nullopt);
        // The rows share one models folder, so a leftover would also disturb the rows that follow.
        // The names are printed on failure.
        EXPECT_TRUE(modelsEntries().isEmpty()) << modelsEntries().join(u',').toStdString();
    }
}

// A download that cannot end on its own (a full disk under an endless body, a server that
// stops sending, one the user gives up on) ends, leaves nothing behind and blocks nothing.
TEST_F(WhisperModelManagerTest, InterruptedDownloadsEndAndTheNextOneRuns)
{
    // An endless body claiming a file that the disk it is written to has room for when the
    // download starts, and not once something else has filled it meanwhile (the pin takes the
    // listing's size up to 64 MiB, so the same manager installs the real file later).
    const qint64 claimed = qint64(64) << 20;
    // With -1 the pin names no exact size and maxSize is the bound: the listing may claim
    // 67,108,864 bytes. The SHA-1 stays that of the generated model, which is why the real file
    // still installs under this pin.
    WhisperModelPins large = pins();
    large[0].size = -1;
    large[0].maxSize = claimed;
    WhisperDownloadLimits stallLimits;
    stallLimits.inactivity = std::chrono::milliseconds(300);
    // Unlike the table above, a script can report that its row is impossible here, and a row can
    // act in the middle of the transfer by cancelling or by running whileRunning.
    struct Case {
        const char* name;
        std::function<bool()> script;  // false: the row cannot run here
        QString text;
        bool cancel = false;
        WhisperDownloadLimits limits = {};
        std::optional<WhisperModelPins> pinned = std::nullopt;
        // Done once the first bytes have arrived.
        std::function<void()> whileRunning = {};
    };
    // Takes the rest of the models folder's disk.
    const auto fillTheDisk = [&] {
        const QByteArray filler = QFile::encodeName(modelsFolder() + QStringLiteral("/filler"));
        // The filler lies inside the models folder so that it uses up the same file system as the
        // download. The loop deletes it before looking for leftovers.
        const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        // Blocks available times the fragment size gives the free bytes. Allocating them takes the
        // space at once, whereas merely setting a file length could leave a sparse file that
        // occupies nothing.
        struct statvfs fs {};
        ASSERT_EQ(::statvfs(QFile::encodeName(modelsFolder()).constData(), &fs), 0);
        ::posix_fallocate(fd, 0, off_t(fs.f_bavail * fs.f_frsize));
        ::close(fd);
    };
    const Case cases[] = {
        {"endless body into a full folder",
         [&] {
             // A file system of its own keeps the real disk from being filled. Its 100 MiB leave
             // room for the 64 MiB claimed, so the download can start. Mounting needs privileges;
             // without them the row is skipped.
             if (::mount("tmpfs", QFile::encodeName(modelsFolder()).constData(), "tmpfs", 0, "size=100m,mode=0700") != 0)
                 return false;
             serveListing(claimed, QByteArray(64, 'a'));
             HttpTestServer::Response endless;
             // The claimed size amounts to 1024 of these chunks, so the transfer is still far from
             // its end when the first progress appears.
             endless.streamChunk = QByteArray(64 * 1024, 'w');
             server.route(kBaseFile, endless);
             return true;
         },
         QStringLiteral("No space left on device"), false, {}, large, fillTheDisk},
        {"stalled body",
         [&] {
             HttpTestServer::Response stalled;
             stalled.streamChunk = model.left(1000);
             // The next chunk would come after 60 seconds, far beyond the 300 ms of inactivity
             // allowed, so the limit ends the transfer.
             stalled.streamIntervalMs = 60000;
             server.route(kBaseFile, stalled);
             return true;
         },
         QStringLiteral("Model download failed: the server did not answer in time"), false, stallLimits},
        {"cancelled",
         [&] {
             HttpTestServer::Response slow;
             // 100 bytes every 20 ms is at most 5,000 bytes a second, slow enough to cancel while
             // the transfer is running.
             slow.streamChunk = model.left(100);
             slow.streamIntervalMs = 20;
             server.route(kBaseFile, slow);
             return true;
         },
         QStringLiteral("Base model download cancelled"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The mount in the first row needs an existing folder, so this call comes before the
        // script; its return value is not used.
        TranscriptionSettings::localModelsDirectory();
        SetUpRoutes();
        if (!c.script()) {
            std::cout << "[  SKIPPED ] " << c.name << ": a tmpfs cannot be mounted here\n";
            // Skips this row and lets the others run. The script mounted nothing in this case, so
            // there is nothing to undo.
            continue;
        }
        auto manager = makeManager(c.limits, c.pinned);
        manager->download(WhisperModelSize::base);
        if (c.cancel || c.whileRunning) {
            // Progress above zero shows that bytes have arrived, so the disk is filled or the
            // download cancelled during the transfer and not before it.
            ASSERT_TRUE(QTest::qWaitFor([&] { return manager->downloadProgress() > 0; }, 10000));
            if (c.whileRunning)
                c.whileRunning();
            if (c.cancel)
                manager->cancelDownload();
        }
        ASSERT_TRUE(waitIdle(*manager));
        // Has to go before the folder is checked for being empty. In rows without a filler the
        // call fails and changes nothing.
        QFile::remove(modelsFolder() + QStringLiteral("/filler"));
        // A cancel is no error: it ends with a status message and no error, while a failure ends
        // the other way round.
        if (c.cancel) {
            EXPECT_EQ(manager->errorMessage(), std::nullopt);
            EXPECT_EQ(manager->statusMessage(), c.text);
        } else {
            ASSERT_TRUE(manager->errorMessage().has_value());
            EXPECT_TRUE(manager->errorMessage()->contains(c.text)) << manager->errorMessage()->toStdString();
            EXPECT_EQ(manager->statusMessage(), std::nullopt);
        }
        EXPECT_EQ(manager->downloadProgress(), 0.0);
        // Checked while the tmpfs is still mounted, since unmounting would hide whatever the
        // download had left on it. In rows that mounted nothing, the unmount below fails and its
        // result is ignored.
        EXPECT_TRUE(modelsEntries().isEmpty()) << modelsEntries().join(u',').toStdString();
        ::umount2(QFile::encodeName(modelsFolder()).constData(), MNT_DETACH);

        // Nothing is stuck: the next download of the same manager installs the model.
        SetUpRoutes();
        // The row's limits and pins still apply to this run, because the manager is the same one.
        manager->download(WhisperModelSize::base);
        ASSERT_TRUE(waitIdle(*manager));
        EXPECT_EQ(manager->errorMessage(), std::nullopt);
        EXPECT_TRUE(manager->isInstalled(WhisperModelSize::base));
        // Leaves the models folder empty for the next row, which expects to find nothing in it.
        manager->remove(WhisperModelSize::base);
        EXPECT_FALSE(manager->isInstalled(WhisperModelSize::base));
    }
}

// The shipped table: "Large V3" is the quantised file, and a file that is not the pinned one is
// refused even when the listing vouches for it.
TEST_F(WhisperModelManagerTest, ProductionPinsNameTheQuantisedLargeModelAndRefuseOtherFiles)
{
    const auto pinned = WhisperModelPinTable::find(WhisperModelPinTable::production(), QStringLiteral("large-v3"));
    ASSERT_TRUE(pinned);
    EXPECT_EQ(pinned->file, QStringLiteral("ggml-large-v3-q5_0.bin"));
    EXPECT_EQ(pinned->sha1Hex, QByteArray("e6e2ed78495d403bef4b7cff42ef4aaadcfea8de"));
    // The list compares in order: the pinned quantised file comes first, then the full-size name,
    // which is also accepted for an installed model.
    EXPECT_EQ(WhisperModelPinTable::installedFileNames(QStringLiteral("large-v3")),
              (QList<QString>{QStringLiteral("ggml-large-v3-q5_0.bin"), QStringLiteral("ggml-large-v3.bin")}));

    const QByteArray largeFile = "/ggerganov/whisper.cpp/resolve/main/ggml-large-v3-q5_0.bin";
    // States the true size and SHA-256 of the served bytes, so the listing gives no ground for a
    // refusal and the pin alone has to supply one.
    const QJsonArray listing{QJsonObject{
        {QStringLiteral("type"), QStringLiteral("file")},
        {QStringLiteral("path"), QStringLiteral("ggml-large-v3-q5_0.bin")},
        {QStringLiteral("size"), double(model.size())},
        {QStringLiteral("lfs"),
         QJsonObject{{QStringLiteral("oid"), QString::fromLatin1(QCryptographicHash::hash(model, QCryptographicHash::Sha256).toHex())},
                     {QStringLiteral("size"), double(model.size())}}}}};
    server.route(kListing, HttpTestServer::Response::text(QJsonDocument(listing).toJson(), "application/json"));
    server.route(largeFile, HttpTestServer::Response::text(model, "application/octet-stream"));
    auto manager = makeManager({}, WhisperModelPinTable::production());
    manager->download(WhisperModelSize::largeV3);
    ASSERT_TRUE(waitIdle(*manager));
    // The file was really fetched, so the refusal came from its content and not from the listing.
    EXPECT_EQ(server.requestCount(largeFile), 1);
    ASSERT_TRUE(manager->errorMessage().has_value());
    EXPECT_TRUE(manager->errorMessage()->contains(QStringLiteral("SHA-1"))) << manager->errorMessage()->toStdString();
    EXPECT_FALSE(manager->isInstalled(WhisperModelSize::largeV3));
    EXPECT_TRUE(modelsEntries().isEmpty());
}

TEST_F(WhisperModelManagerTest, SecondRequestWhileOneRunsIsDropped)
{
    HttpTestServer::Response slow = HttpTestServer::Response::text(model, "application/octet-stream");
    // The delayed answer keeps the first download active while the second request is made.
    slow.delayMs = 500;
    server.route(kBaseFile, slow);
    // Selecting small makes base a size that is not selected, which is what the last check about
    // the manual folder depends on.
    TranscriptionSettings::setWhisperModelSize(WhisperModelSize::small);
    TranscriptionSettings::setManualModelFolder(QStringLiteral("/srv/mine"));
    auto manager = makeManager();
    manager->download(WhisperModelSize::base);
    // Copied before the second call, to show that the dropped request does not touch the message
    // of the running one.
    const auto status = manager->statusMessage();
    manager->download(WhisperModelSize::small);
    EXPECT_EQ(manager->activeDownloadModel(), WhisperModelSize::base);
    EXPECT_EQ(manager->statusMessage(), status);
    ASSERT_TRUE(waitIdle(*manager));
    EXPECT_TRUE(manager->isInstalled(WhisperModelSize::base));
    EXPECT_FALSE(manager->isInstalled(WhisperModelSize::small));
    // Checked once the manager is idle: the second request was neither started nor kept for later.
    EXPECT_EQ(server.requestCount("/ggerganov/whisper.cpp/resolve/main/ggml-small.bin"), 0);
    // Not the selected size: the manual folder stays.
    EXPECT_EQ(Preferences::shared().stringValue(TranscriptionSettings::manualModelFolderKey), QStringLiteral("/srv/mine"));
}

TEST_F(WhisperModelManagerTest, DeleteIsConfinedToTheModelsFolder)
{
    // A folder placed by hand counts as installed and can be deleted.
    const QString byHand = modelsFolder() + QStringLiteral("/openai_whisper-small-mine");
    // The folder name carries an extra suffix and the folder has no manifest, yet it must be found
    // as the small model.
    ASSERT_TRUE(writeFile(byHand + QStringLiteral("/ggml-small.bin"), "weights"));
    // A link in the models folder that leads outside it is not followed.
    const QString outside = tempPath(QStringLiteral("precious"));
    ASSERT_TRUE(writeFile(outside + QStringLiteral("/keep.txt"), "keep"));
    // The link has the name of a medium model folder and counts as installed, but its target lies
    // outside the models folder.
    ASSERT_TRUE(QFile::link(outside, modelsFolder() + QStringLiteral("/openai_whisper-medium")));
    TranscriptionSettings::setWhisperModelSize(WhisperModelSize::small);
    TranscriptionSettings::setManualModelFolder(outside);

    auto manager = makeManager();
    ASSERT_TRUE(manager->isInstalled(WhisperModelSize::small));
    ASSERT_TRUE(manager->isInstalled(WhisperModelSize::medium));

    // The refusal sets an error and leaves both the link and its target in place, so medium still
    // counts as installed.
    manager->remove(WhisperModelSize::medium);
    EXPECT_TRUE(manager->errorMessage().has_value());
    EXPECT_EQ(manager->statusMessage(), std::nullopt);
    EXPECT_TRUE(QFile::exists(outside + QStringLiteral("/keep.txt")));
    EXPECT_TRUE(manager->isInstalled(WhisperModelSize::medium));

    manager->remove(WhisperModelSize::small);
    // A successful delete also clears the error left by the refused one.
    EXPECT_EQ(manager->errorMessage(), std::nullopt);
    EXPECT_EQ(manager->statusMessage(), QStringLiteral("Small model deleted"));
    EXPECT_FALSE(QFile::exists(byHand));
    EXPECT_FALSE(manager->isInstalled(WhisperModelSize::small));
    // The selected size was deleted: the manual folder is cleared too.
    EXPECT_EQ(Preferences::shared().stringValue(TranscriptionSettings::manualModelFolderKey), QString());

    // Not installed: nothing happens.
    const auto status = manager->statusMessage();
    // The message from the last delete has to survive, so the call must not set a status of its
    // own.
    manager->remove(WhisperModelSize::largeV3);
    EXPECT_EQ(manager->statusMessage(), status);
    EXPECT_TRUE(QFile::exists(outside + QStringLiteral("/keep.txt")));
}

// The real downloader over the loopback repository, whose last progress report is still
// queued on the main thread when the download returns (as when the transfer's end and its last
// bytes are handled in one turn of the event loop).
class LateReportingDownloader : public WhisperModelDownloader {
public:
    using WhisperModelDownloader::WhisperModelDownloader;
    QCoro::Task<QString> download(QString variant, QString baseFolder, ProgressHandler onProgress,
                                  std::shared_ptr<CancelToken> cancelToken) override
    {
        // The real download gets an empty handler, so its own reports go nowhere and the late one
        // below is the single report that the manager receives.
        QCoro::Task<QString> real = WhisperModelDownloader::download(variant, baseFolder, {}, cancelToken);
        const QString folder = co_await real;
        auto late = std::make_shared<WhisperDownloadProgress>();
        // Differs from the final 1.0, so a report applied after the end would show up in the
        // progress.
        late->setFractionCompleted(0.5);
        // The coroutine returns right after this without giving the event loop a turn, so whatever
        // the handler queues is still waiting when the download ends.
        onProgress(late);
        co_return folder;
    }
};

// Relies on the short extra wait in waitIdle: without it the queued report might not have run
// before the checks.
TEST_F(WhisperModelManagerTest, ProgressArrivingAfterTheEndChangesNothing)
{
    auto manager = WhisperModelManager::create(std::make_unique<LateReportingDownloader>(repository(), pins()));
    manager->download(WhisperModelSize::base);
    ASSERT_TRUE(waitIdle(*manager));
    EXPECT_EQ(manager->downloadProgress(), 1.0);
    EXPECT_EQ(manager->statusMessage(), QStringLiteral("Base model download complete"));
}

TEST_F(WhisperModelManagerTest, DownloaderReportsGrowingFractions)
{
    WhisperModelDownloader downloader(repository(), pins());
    QList<double> fractions;
    std::shared_ptr<WhisperDownloadProgress> last;
    // The handler refers to locals by reference, which works because the call blocks until the
    // download has ended.
    const QString folder = awaitBlocking(downloader.download(
        QStringLiteral("base"), TranscriptionSettings::localModelsDirectory(),
        [&](std::shared_ptr<WhisperDownloadProgress> p) {
            // The fraction is copied at the time of the report, while the object kept in `last` is
            // read again after the end.
            fractions.append(p->fractionCompleted());
            last = p;
        }));
    EXPECT_EQ(folder, modelsFolder() + QStringLiteral("/openai_whisper-base"));
    ASSERT_FALSE(fractions.isEmpty());
    EXPECT_GT(fractions.first(), 0.0);
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    EXPECT_EQ(last->fractionCompleted(), 1.0);
}

TEST_F(WhisperModelManagerTest, TraversalNamesAndPlainHttpRepositoriesAreRefused)
{
    WhisperModelDownloader downloader(repository(), pins());
    const QString base = TranscriptionSettings::localModelsDirectory();
    EXPECT_THROW(awaitBlocking(downloader.download(QStringLiteral("../evil"), base, {})), WhisperModelDownloadError);
    EXPECT_THROW(awaitBlocking(downloader.download(QStringLiteral("a/b"), base, {})), WhisperModelDownloadError);
    EXPECT_THROW(awaitBlocking(downloader.download(QStringLiteral("a\\b"), base, {})), WhisperModelDownloadError);
    // The names with separators were rejected before anything was sent, not after a failed lookup
    // on the server.
    EXPECT_EQ(server.requests().size(), 0);

    WhisperModelRepository remote;
    // The .invalid domain is reserved and never resolves, so no real host can be reached from
    // here.
    remote.base = QUrl(QStringLiteral("http://example.invalid"));
    WhisperModelDownloader plain(remote);
    EXPECT_THROW(awaitBlocking(plain.download(QStringLiteral("base"), base, {})), WhisperModelDownloadError);
    EXPECT_TRUE(modelsEntries().isEmpty());
    // The absolute path of the base folder's info is its parent, where a single step up from the
    // base would have put the file.
    EXPECT_FALSE(QFile::exists(QFileInfo(base).absolutePath() + QStringLiteral("/ggml-evil.bin")));
}

}  // namespace
