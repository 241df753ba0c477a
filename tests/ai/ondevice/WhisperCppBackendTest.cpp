#include "ai/ondevice/OnDeviceTestSupport.h"

#include "support/AwaitBlocking.h"
#include "ai/ondevice/ModelFolders.h"
#include "ai/ondevice/WhisperCppBackend.h"
#include "ai/ondevice/WhisperLocalEngine.h"
#include "ai/ondevice/WhisperModelFile.h"
#include "core/TranscriptionError.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QThread>

#include <sys/stat.h>

namespace {

// Bytes this process has read through read(2) and friends so far (the kernel's count).
qint64 bytesRead()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

QByteArray sha256(const QByteArray& bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex(); }

class WhisperCppBackendTest : public OnDeviceTest {
protected:
    void SetUp() override
    {
        OnDeviceTest::SetUp();
        wav = speechWav(tempPath(QString()));
        ASSERT_FALSE(wav.isEmpty()) << "espeak-ng and sox make the speech clip";
    }
    // Writes `bytes` as the base model of a manual folder and selects it.
    QString useModel(const QString& name, const QByteArray& bytes)
    {
        const QString folder = tempPath(name);
        EXPECT_TRUE(writeFile(folder + QStringLiteral("/ggml-base.bin"), bytes));
        TranscriptionSettings::setManualModelFolder(folder);
        return folder;
    }
    std::unique_ptr<WhisperLocalEngine> makeEngine()
    {
        return std::make_unique<WhisperLocalEngine>(std::make_unique<LocalWhisperRuntime>(backend));
    }
    QCoro::Task<QList<SubtitleCue>> start(WhisperLocalEngine& engine)
    {
        return engine.transcribe(QUrl::fromLocalFile(wav), TranscriptionLanguage::english, [](double) {},
                                 [](const QString&) {});
    }

    WhisperCppBackend backend;
    QString wav;
};

TEST_F(WhisperCppBackendTest, TinyModelLoadsAndDecodesSpeechToCompletion)
{
    useModel(QStringLiteral("tiny"), makeTinyWhisperModel().bytes);
    EXPECT_EQ(WhisperModelFile::check(tempPath(QStringLiteral("tiny/ggml-base.bin"))), std::nullopt);

    auto engine = makeEngine();
    QList<double> progress;
    QList<SubtitleCue> cues = awaitBlocking(engine->transcribe(
        QUrl::fromLocalFile(wav), TranscriptionLanguage::english, [&](double p) { progress.append(p); },
        [](const QString&) {}));
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.first(), 0.1);
    EXPECT_EQ(progress.last(), 1.0);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    for (const SubtitleCue& cue : cues) {
        EXPECT_LT(cue.startTime, cue.endTime);
        EXPECT_FALSE(cue.text.isEmpty());
    }
}

TEST_F(WhisperCppBackendTest, DamagedModelFilesFailAsLoadErrorsWithoutTakingTheProcessDown)
{
    const TinyWhisperModel model = makeTinyWhisperModel();
    const qint64 size = model.bytes.size();
    struct Case {
        const char* name;
        qint64 length;
    };
    const Case cases[] = {
        // A FIFO at the model's name is refused at once instead of waiting for a writer.
        {"fifo", -1},
        {"magic", 3},
        {"before-first-tensor", model.firstTensorOffset - 7},
        {"inside-weights", model.tokenEmbeddingDataOffset + model.tokenEmbeddingDataSize / 2},
        {"inside-last-tensor", size - 1},
        {"inside-last-tensor-header", model.lastTensorDataOffset - 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.length < 0) {
            const QString folder = tempPath(QString::fromLatin1(c.name));
            ASSERT_TRUE(QDir().mkpath(folder));
            ASSERT_EQ(::mkfifo(QFile::encodeName(folder + QStringLiteral("/ggml-base.bin")).constData(), 0600), 0);
            TranscriptionSettings::setManualModelFolder(folder);
            EXPECT_NE(WhisperModelFile::check(folder + QStringLiteral("/ggml-base.bin")), std::nullopt);
        } else {
            useModel(QString::fromLatin1(c.name), model.bytes.left(c.length));
        }
        auto engine = makeEngine();
        try {
            awaitBlocking(start(*engine));
            ADD_FAILURE() << "a damaged model decoded";
        } catch (const TranscriptionError& error) {
            EXPECT_EQ(error.kind(), TranscriptionError::Kind::processError);
            EXPECT_TRUE(error.payload().startsWith(QStringLiteral("Whisper 모델 로드에 실패했습니다: "))) << error.payload().toStdString();
        }
        EXPECT_EQ(engine->runtime().recognizer(), nullptr);
    }

    // A byte appended, or a flipped header value, fails too.
    EXPECT_NE(WhisperModelFile::check([&] {
                  const QString path = tempPath(QStringLiteral("long.bin"));
                  writeFile(path, model.bytes + QByteArray(1, '\0'));
                  return path;
              }()),
              std::nullopt);
    QByteArray f32 = model.bytes;
    f32[4 + 10 * 4] = 0;  // ftype 0
    const QString f32Path = tempPath(QStringLiteral("f32.bin"));
    writeFile(f32Path, f32);
    EXPECT_NE(WhisperModelFile::check(f32Path), std::nullopt);
}

TEST_F(WhisperCppBackendTest, InstalledModelMustStillMatchItsInstallRecord)
{
    const QByteArray bytes = makeTinyWhisperModel().bytes;
    struct Case {
        const char* name;
        std::function<void(const QString& model)> afterInstall;
        bool loads;
    };
    const Case cases[] = {
        {"untouched", [](const QString&) {}, true},
        // Same size, one weight changed in place: the header still adds up, the file's time does not.
        {"changed in place",
         [&](const QString& model) {
             QThread::msleep(20);  // past the file system's clock tick
             QFile file(model);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             ASSERT_TRUE(file.seek(bytes.size() - 3));
             ASSERT_EQ(file.write(QByteArray(1, char(bytes[bytes.size() - 3] ^ 0x40))), 1);
         },
         false},
        // Replaced by other bytes of the same size under the same name: another inode.
        {"replaced",
         [&](const QString& model) {
             QByteArray other = bytes;
             other[other.size() - 3] = char(other[other.size() - 3] ^ 0x40);
             QSaveFile file(model);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write(other);
             ASSERT_TRUE(file.commit());
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = useModel(QString::fromLatin1(c.name), bytes);
        ASSERT_TRUE(WhisperModelFile::writeManifest(folder, QStringLiteral("ggml-base.bin"), bytes.size(), sha256(bytes)));
        c.afterInstall(folder + QStringLiteral("/ggml-base.bin"));
        if (c.loads)
            EXPECT_NO_THROW(awaitBlocking(start(*makeEngine())));
        else
            EXPECT_THROW(awaitBlocking(start(*makeEngine())), TranscriptionError);
    }

    // A record from before identities were kept is checked by its checksum once, then by identity.
    const QString older = useModel(QStringLiteral("older"), bytes);
    QFile record(older + u'/' + WhisperModelFile::manifestName);
    ASSERT_TRUE(record.open(QIODevice::WriteOnly));
    record.write(QJsonDocument(QJsonObject{{QStringLiteral("file"), QStringLiteral("ggml-base.bin")},
                                           {QStringLiteral("size"), double(bytes.size())},
                                           {QStringLiteral("sha256"), QString::fromLatin1(sha256(bytes))}})
                     .toJson());
    record.close();
    EXPECT_EQ(WhisperModelFile::checkManifest(older, QStringLiteral("ggml-base.bin")), std::nullopt);
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QJsonDocument::fromJson(record.readAll()).object().contains(QStringLiteral("inode")));
}

// The install hashed the file; a load only compares the record, and a job's chunk engines take
// the model that its check loaded instead of reading it again.
TEST_F(WhisperCppBackendTest, ACheckedModelIsNotReadAgain)
{
    const QByteArray bytes = makeTinyWhisperModel(3, 64).bytes;
    const QString folder = useModel(QStringLiteral("checked"), bytes);
    const QString file = QStringLiteral("ggml-base.bin");
    ASSERT_TRUE(WhisperModelFile::writeManifest(folder, file, bytes.size(), sha256(bytes)));

    const qint64 beforeCheck = bytesRead();
    EXPECT_EQ(WhisperModelFile::checkManifest(folder, file), std::nullopt);
    EXPECT_EQ(WhisperModelFile::check(folder + u'/' + file), std::nullopt);
    EXPECT_LT(bytesRead() - beforeCheck, bytes.size() / 10) << "the checks read the weights";

    // The first load reads the file once: the library's read, no hash besides.
    auto checking = makeEngine();
    const qint64 beforeLoad = bytesRead();
    awaitBlocking(checking->prepare());
    const qint64 firstLoad = bytesRead() - beforeLoad;
    EXPECT_GE(firstLoad, bytes.size());
    EXPECT_LT(firstLoad, bytes.size() + bytes.size() / 2);

    // The chunk engine starts while the checking engine still holds the model, which then goes.
    auto chunkEngine = makeEngine();
    const qint64 beforeChunk = bytesRead();
    QCoro::Task<QList<SubtitleCue>> chunk = start(*chunkEngine);
    const std::weak_ptr<Recognizer> prepared = checking->runtime().recognizer();
    // Held from the start of the call, not from whenever a loading thread gets to it.
    EXPECT_EQ(chunkEngine->runtime().recognizer(), prepared.lock());
    checking.reset();
    EXPECT_NO_THROW(awaitBlocking(std::move(chunk)));
    EXPECT_LT(bytesRead() - beforeChunk, bytes.size() / 2) << "the chunk engine loaded the model again";
    EXPECT_EQ(chunkEngine->runtime().recognizer(), prepared.lock());
}

// Large V3 is installed as the quantised file; a full-precision file that an earlier version
// installed under the variant's plain name still loads.
TEST_F(WhisperCppBackendTest, LargeV3LoadsUnderEitherName)
{
    struct Case {
        const char* name;
        QString file;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"quantised", QStringLiteral("ggml-large-v3-q5_0.bin"), makeTinyWhisperModel(5, 32, true).bytes},
        {"earlier name", QStringLiteral("ggml-large-v3.bin"), makeTinyWhisperModel(6).bytes},
    };
    TranscriptionSettings::setWhisperModelSize(WhisperModelSize::largeV3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = tempPath(QString::fromLatin1(c.name));
        ASSERT_TRUE(writeFile(folder + u'/' + c.file, c.bytes));
        EXPECT_EQ(WhisperModelFile::check(folder + u'/' + c.file), std::nullopt);
        TranscriptionSettings::setManualModelFolder(folder);
        auto engine = makeEngine();
        EXPECT_NO_THROW(awaitBlocking(start(*engine)));
        EXPECT_NE(engine->runtime().recognizer(), nullptr);
    }
}

TEST_F(WhisperCppBackendTest, OverlappingTranscriptionsOfOneSignatureShareOneLoadedModel)
{
    useModel(QStringLiteral("shared"), makeTinyWhisperModel().bytes);
    auto first = makeEngine();
    auto second = makeEngine();
    QCoro::Task<QList<SubtitleCue>> a = start(*first);
    QCoro::Task<QList<SubtitleCue>> b = start(*second);
    EXPECT_NO_THROW(awaitBlocking(std::move(a)));
    EXPECT_NO_THROW(awaitBlocking(std::move(b)));
    ASSERT_NE(first->runtime().recognizer(), nullptr);
    EXPECT_EQ(first->runtime().recognizer(), second->runtime().recognizer());

    // Overlapping decodes on that one model, through one engine.
    QCoro::Task<QList<SubtitleCue>> c = start(*first);
    QCoro::Task<QList<SubtitleCue>> d = start(*first);
    EXPECT_NO_THROW(awaitBlocking(std::move(c)));
    EXPECT_NO_THROW(awaitBlocking(std::move(d)));
}

}  // namespace
