#include "ai/ondevice/OnDeviceTestSupport.h"

#include "support/AwaitBlocking.h"
#include "support/HttpTestServer.h"
#include "ai/ondevice/ModelFolders.h"
#include "ai/ondevice/WhisperModelFile.h"
#include "ai/ondevice/WhisperModelManager.h"
#include "platform/Preferences.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

const QByteArray kListing = "/api/models/ggerganov/whisper.cpp/tree/main";
const QByteArray kBaseFile = "/ggerganov/whisper.cpp/resolve/main/ggml-base.bin";

class WhisperModelManagerTest : public OnDeviceTest {
protected:
    void SetUp() override
    {
        OnDeviceTest::SetUp();
        ASSERT_TRUE(server.listen());
        model = makeTinyWhisperModel().bytes;
        SetUpRoutes();
    }
    void SetUpRoutes()
    {
        serveListing(model.size(), QCryptographicHash::hash(model, QCryptographicHash::Sha256).toHex());
        HttpTestServer::Response file = HttpTestServer::Response::text(model, "application/octet-stream");
        server.route(kBaseFile, file);
    }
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
    std::shared_ptr<WhisperModelManager> makeManager()
    {
        WhisperModelRepository repository;
        repository.base = server.url();
        return WhisperModelManager::create(repository);
    }
    static bool waitIdle(WhisperModelManager& manager)
    {
        const bool idle = QTest::qWaitFor([&] { return !manager.activeDownloadModel(); }, 30000);
        QTest::qWait(50);  // let queued progress reports run
        return idle;
    }
    QStringList modelsEntries() const
    {
        return QDir(modelsFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    }

    HttpTestServer server;
    QByteArray model;
};

TEST_F(WhisperModelManagerTest, DownloadsWithProgressAndInstallsTheCheckedModel)
{
    TranscriptionSettings::setManualModelFolder(tempPath(QStringLiteral("manual")));
    auto manager = makeManager();
    EXPECT_TRUE(manager->installedModels().isEmpty());
    QList<double> progress;
    QObject::connect(manager.get(), &WhisperModelManager::downloadProgressChanged, manager.get(),
                     [&] { progress.append(manager->downloadProgress()); });

    manager->download(WhisperModelSize::base);
    EXPECT_EQ(manager->activeDownloadModel(), WhisperModelSize::base);
    EXPECT_EQ(manager->statusMessage(), QStringLiteral("Preparing to download Base model..."));
    ASSERT_TRUE(waitIdle(*manager));

    EXPECT_EQ(manager->errorMessage(), std::nullopt);
    EXPECT_EQ(manager->downloadProgress(), 1.0);
    // Reports still queued when the transfer ended arrive after it and must not overwrite this.
    EXPECT_EQ(manager->statusMessage(), QStringLiteral("Base model download complete"));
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
    EXPECT_EQ(WhisperModelFile::checkManifest(folder, QStringLiteral("ggml-base.bin")), std::nullopt);
    EXPECT_EQ(modelsEntries(), QStringList{QStringLiteral("openai_whisper-base")});

    // Again: downloads anew and replaces the folder.
    writeFile(folder + QStringLiteral("/stale"), "x");
    manager->download(WhisperModelSize::base);
    ASSERT_TRUE(waitIdle(*manager));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/stale")));
    EXPECT_EQ(modelsEntries(), QStringList{QStringLiteral("openai_whisper-base")});
    EXPECT_EQ(server.requestCount(kBaseFile), 2);
}

TEST_F(WhisperModelManagerTest, FailedTransfersLeaveNothingInstalled)
{
    struct Case {
        const char* name;
        std::function<void()> script;
    };
    const Case cases[] = {
        {"checksum mismatch", [&] { serveListing(model.size(), QByteArray(64, 'a')); }},
        {"cut-off transfer",
         [&] {
             HttpTestServer::Response cut = HttpTestServer::Response::text(model, "application/octet-stream");
             cut.dropAfterBytes = int(model.size() / 2);
             server.route(kBaseFile, cut);
         }},
        {"missing from the listing", [&] { server.route(kListing, HttpTestServer::Response::text("[]", "application/json")); }},
        {"server error", [&] { server.route(kBaseFile, HttpTestServer::Response::withStatus(500)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUpRoutes();
        c.script();
        auto manager = makeManager();
        manager->download(WhisperModelSize::base);
        ASSERT_TRUE(waitIdle(*manager));
        EXPECT_TRUE(manager->errorMessage().has_value());
        EXPECT_EQ(manager->statusMessage(), std::nullopt);
        EXPECT_EQ(manager->downloadProgress(), 0.0);
        EXPECT_FALSE(manager->isInstalled(WhisperModelSize::base));
        EXPECT_EQ(TranscriptionSettings::installedModelFolder(WhisperModelSize::base), std::nullopt);
        EXPECT_TRUE(modelsEntries().isEmpty()) << modelsEntries().join(u',').toStdString();
    }
}

TEST_F(WhisperModelManagerTest, SecondRequestWhileOneRunsIsDropped)
{
    HttpTestServer::Response slow = HttpTestServer::Response::text(model, "application/octet-stream");
    slow.delayMs = 500;
    server.route(kBaseFile, slow);
    TranscriptionSettings::setWhisperModelSize(WhisperModelSize::small);
    TranscriptionSettings::setManualModelFolder(QStringLiteral("/srv/mine"));
    auto manager = makeManager();
    manager->download(WhisperModelSize::base);
    const auto status = manager->statusMessage();
    manager->download(WhisperModelSize::small);
    EXPECT_EQ(manager->activeDownloadModel(), WhisperModelSize::base);
    EXPECT_EQ(manager->statusMessage(), status);
    ASSERT_TRUE(waitIdle(*manager));
    EXPECT_TRUE(manager->isInstalled(WhisperModelSize::base));
    EXPECT_FALSE(manager->isInstalled(WhisperModelSize::small));
    EXPECT_EQ(server.requestCount("/ggerganov/whisper.cpp/resolve/main/ggml-small.bin"), 0);
    // Not the selected size: the manual folder stays.
    EXPECT_EQ(Preferences::shared().stringValue(TranscriptionSettings::manualModelFolderKey), QStringLiteral("/srv/mine"));
}

TEST_F(WhisperModelManagerTest, DeleteIsConfinedToTheModelsFolder)
{
    // A folder placed by hand counts as installed and can be deleted.
    const QString byHand = modelsFolder() + QStringLiteral("/openai_whisper-small-mine");
    ASSERT_TRUE(writeFile(byHand + QStringLiteral("/ggml-small.bin"), "weights"));
    // A link in the models folder that leads outside it is not followed.
    const QString outside = tempPath(QStringLiteral("precious"));
    ASSERT_TRUE(writeFile(outside + QStringLiteral("/keep.txt"), "keep"));
    ASSERT_TRUE(QFile::link(outside, modelsFolder() + QStringLiteral("/openai_whisper-medium")));
    TranscriptionSettings::setWhisperModelSize(WhisperModelSize::small);
    TranscriptionSettings::setManualModelFolder(outside);

    auto manager = makeManager();
    ASSERT_TRUE(manager->isInstalled(WhisperModelSize::small));
    ASSERT_TRUE(manager->isInstalled(WhisperModelSize::medium));

    manager->remove(WhisperModelSize::medium);
    EXPECT_TRUE(manager->errorMessage().has_value());
    EXPECT_EQ(manager->statusMessage(), std::nullopt);
    EXPECT_TRUE(QFile::exists(outside + QStringLiteral("/keep.txt")));
    EXPECT_TRUE(manager->isInstalled(WhisperModelSize::medium));

    manager->remove(WhisperModelSize::small);
    EXPECT_EQ(manager->errorMessage(), std::nullopt);
    EXPECT_EQ(manager->statusMessage(), QStringLiteral("Small model deleted"));
    EXPECT_FALSE(QFile::exists(byHand));
    EXPECT_FALSE(manager->isInstalled(WhisperModelSize::small));
    // The selected size was deleted: the manual folder is cleared too.
    EXPECT_EQ(Preferences::shared().stringValue(TranscriptionSettings::manualModelFolderKey), QString());

    // Not installed: nothing happens.
    const auto status = manager->statusMessage();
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
    QCoro::Task<QString> download(QString variant, QString baseFolder, ProgressHandler onProgress) override
    {
        QCoro::Task<QString> real = WhisperModelDownloader::download(variant, baseFolder, {});
        const QString folder = co_await real;
        auto late = std::make_shared<WhisperDownloadProgress>();
        late->setFractionCompleted(0.5);
        onProgress(late);
        co_return folder;
    }
};

TEST_F(WhisperModelManagerTest, ProgressArrivingAfterTheEndChangesNothing)
{
    WhisperModelRepository local;
    local.base = server.url();
    auto manager = WhisperModelManager::create(std::make_unique<LateReportingDownloader>(local));
    manager->download(WhisperModelSize::base);
    ASSERT_TRUE(waitIdle(*manager));
    EXPECT_EQ(manager->downloadProgress(), 1.0);
    EXPECT_EQ(manager->statusMessage(), QStringLiteral("Base model download complete"));
}

TEST_F(WhisperModelManagerTest, DownloaderReportsGrowingFractions)
{
    WhisperModelRepository local;
    local.base = server.url();
    WhisperModelDownloader downloader(local);
    QList<double> fractions;
    std::shared_ptr<WhisperDownloadProgress> last;
    const QString folder = awaitBlocking(downloader.download(
        QStringLiteral("base"), TranscriptionSettings::localModelsDirectory(),
        [&](std::shared_ptr<WhisperDownloadProgress> p) {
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
    WhisperModelRepository local;
    local.base = server.url();
    WhisperModelDownloader downloader(local);
    const QString base = TranscriptionSettings::localModelsDirectory();
    EXPECT_THROW(awaitBlocking(downloader.download(QStringLiteral("../evil"), base, {})), WhisperModelDownloadError);
    EXPECT_THROW(awaitBlocking(downloader.download(QStringLiteral("a/b"), base, {})), WhisperModelDownloadError);
    EXPECT_THROW(awaitBlocking(downloader.download(QStringLiteral("a\\b"), base, {})), WhisperModelDownloadError);
    EXPECT_EQ(server.requests().size(), 0);

    WhisperModelRepository remote;
    remote.base = QUrl(QStringLiteral("http://example.invalid"));
    WhisperModelDownloader plain(remote);
    EXPECT_THROW(awaitBlocking(plain.download(QStringLiteral("base"), base, {})), WhisperModelDownloadError);
    EXPECT_TRUE(modelsEntries().isEmpty());
    EXPECT_FALSE(QFile::exists(QFileInfo(base).absolutePath() + QStringLiteral("/ggml-evil.bin")));
}

}  // namespace
