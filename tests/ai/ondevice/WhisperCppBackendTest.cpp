#include "ai/ondevice/OnDeviceTestSupport.h"

#include "support/AwaitBlocking.h"
#include "ai/ondevice/ModelFolders.h"
#include "ai/ondevice/WhisperCppBackend.h"
#include "ai/ondevice/WhisperLocalEngine.h"
#include "ai/ondevice/WhisperModelFile.h"
#include "core/TranscriptionError.h"

#include <QCryptographicHash>
#include <QDir>

namespace {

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
        {"magic", 3},
        {"before-first-tensor", model.firstTensorOffset - 7},
        {"inside-weights", model.tokenEmbeddingDataOffset + model.tokenEmbeddingDataSize / 2},
        {"inside-last-tensor", size - 1},
        {"inside-last-tensor-header", model.lastTensorDataOffset - 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useModel(QString::fromLatin1(c.name), model.bytes.left(c.length));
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
    const QString folder = useModel(QStringLiteral("installed"), bytes);
    const QByteArray sha = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
    ASSERT_TRUE(WhisperModelFile::writeManifest(folder, QStringLiteral("ggml-base.bin"), bytes.size(), sha));
    EXPECT_NO_THROW(awaitBlocking(start(*makeEngine())));

    // Same size, one weight changed: the header still adds up, the checksum does not.
    QByteArray changed = bytes;
    changed[changed.size() - 3] = char(changed[changed.size() - 3] ^ 0x40);
    const QString other = useModel(QStringLiteral("changed"), changed);
    ASSERT_TRUE(WhisperModelFile::writeManifest(other, QStringLiteral("ggml-base.bin"), bytes.size(), sha));
    EXPECT_THROW(awaitBlocking(start(*makeEngine())), TranscriptionError);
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
