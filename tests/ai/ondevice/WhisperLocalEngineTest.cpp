/*
 * Runs WhisperLocalEngine against the fake backend, so segments, progress reports and failures are
 * scripted and no real model is read. A test prepares a model folder and the preferences, runs an
 * engine, then compares its cues, errors and callbacks with the script. Engines made in one test
 * share the fixture's backend, whose load list shows whether they shared a model. Tests that use
 * the gate close it before starting a transcription and open it before awaiting the result.
 */
#include "ai/ondevice/OnDeviceTestSupport.h"

#include "support/AwaitBlocking.h"
#include "ai/ondevice/ModelFolders.h"
#include "ai/ondevice/WhisperLocalEngine.h"
#include "core/TranscriptionError.h"
#include "platform/CancelToken.h"
#include "platform/Preferences.h"

#include <QDir>
#include <QMutex>
#include <QTest>

namespace {

const QString kE1 = QStringLiteral("Whisper 모델이 설치되지 않았습니다. 환경설정에서 모델을 다운로드하세요");

class WhisperLocalEngineTest : public OnDeviceTest {
protected:
    std::unique_ptr<WhisperLocalEngine> makeEngine()
    {
        return std::make_unique<WhisperLocalEngine>(std::make_unique<LocalWhisperRuntime>(backend));
    }
    QString makeFolder(const QString& path)
    {
        QDir().mkpath(path);
        return path;
    }
    QString installBase() { return makeFolder(modelsFolder() + QStringLiteral("/openai_whisper-base")); }

    // Locked because the callbacks may run on another thread. The tests read the lists without the
    // lock, but only after run() has returned.
    struct Recorded {
        QMutex mutex;
        QList<double> progress;
        QStringList raw;
    };
    QList<SubtitleCue> run(WhisperLocalEngine& engine, Recorded& recorded)
    {
        auto onProgress = [&recorded](double value) {
            QMutexLocker lock(&recorded.mutex);
            recorded.progress.append(value);
        };
        auto onRaw = [&recorded](const QString& text) {
            QMutexLocker lock(&recorded.mutex);
            recorded.raw.append(text);
        };
        return awaitBlocking(engine.transcribe(QUrl::fromLocalFile(tempPath(QStringLiteral("chunk.wav"))),
                                               TranscriptionLanguage::english, onProgress, onRaw));
    }
    QList<SubtitleCue> run(WhisperLocalEngine& engine)
    {
        Recorded ignored;
        return run(engine, ignored);
    }
    // Hands back the error for comparison. Any other exception type passes through. When nothing
    // is thrown the failure is recorded first, so the cancelled() returned then is only a filler
    // and cannot turn the test green.
    static TranscriptionError errorOf(const std::function<void()>& call)
    {
        try {
            call();
        } catch (const TranscriptionError& error) {
            return error;
        }
        ADD_FAILURE() << "no TranscriptionError thrown";
        return TranscriptionError::cancelled();
    }

    FakeRecognizerBackend backend;
};

TEST_F(WhisperLocalEngineTest, UnconfiguredFoldersFailBeforeAnyLoad)
{
    auto engine = makeEngine();
    EXPECT_FALSE(engine->isConfigured());
    EXPECT_EQ(engine->configurationMessage(), kE1);
    EXPECT_EQ(errorOf([&] { run(*engine); }), TranscriptionError::invalidConfiguration(kE1));
    EXPECT_EQ(errorOf([&] { awaitBlocking(engine->prepare()); }), TranscriptionError::invalidConfiguration(kE1));

    // A manual folder typed with blanks around it is used trimmed; a missing one is E2.
    const QString missing = tempPath(QStringLiteral("nowhere"));
    TranscriptionSettings::setManualModelFolder(QStringLiteral("  ") + missing + QStringLiteral("\n"));
    const QString e2 = QStringLiteral("Whisper 모델 폴더를 찾을 수 없습니다: ") + missing;
    EXPECT_EQ(engine->configurationMessage(), e2);
    EXPECT_FALSE(engine->isConfigured());
    EXPECT_EQ(errorOf([&] { run(*engine); }), TranscriptionError::invalidConfiguration(e2));
    EXPECT_TRUE(backend.loads().isEmpty());

    // This is the same engine that was refused above, so its earlier answer was not cached:
    // creating the folder, even an empty one, is enough to make it configured.
    makeFolder(missing);
    EXPECT_TRUE(engine->isConfigured());
}

TEST_F(WhisperLocalEngineTest, KeepsTimedNonEmptySegmentsInOrderAndReportsProgressInOrder)
{
    installBase();
    backend.progressReports = 3;
    // Two of the five segments survive: a cue needs an end after its start and some text left
    // after trimming. The spans 2.0 to 2.0 and 4.0 to 3.5 and the blank text drop out. The rest
    // keep the backend's order, so the cue at 0.25 stays behind the one at 0.5.
    backend.results = {
        {{{0.5f, 1.25f, QStringLiteral("  hello \n")}, {2.0f, 2.0f, QStringLiteral("zero length")}, {1.0f, 3.0f, QStringLiteral(" \n\t")}}},
        {{{4.0f, 3.5f, QStringLiteral("backwards")}, {0.25f, 0.75f, QStringLiteral("later result, earlier time")}}},
    };
    auto engine = makeEngine();
    Recorded recorded;
    const QList<SubtitleCue> cues = run(*engine, recorded);

    ASSERT_EQ(cues.size(), 2);
    EXPECT_EQ(cues[0].text, QStringLiteral("hello"));
    EXPECT_DOUBLE_EQ(cues[0].startTime, 0.5);
    EXPECT_DOUBLE_EQ(cues[0].endTime, 1.25);
    EXPECT_EQ(cues[1].text, QStringLiteral("later result, earlier time"));
    EXPECT_DOUBLE_EQ(cues[1].startTime, 0.25);
    EXPECT_FALSE(cues[0].speaker.has_value());
    EXPECT_NE(cues[0].id, cues[1].id);
    // 0.1 and 0.2 come before the first report, each of the three scripted reports gives 0.55, and
    // 0.9 and 1.0 follow.
    EXPECT_EQ(recorded.progress, (QList<double>{0.1, 0.2, 0.55, 0.55, 0.55, 0.9, 1.0}));
    ASSERT_EQ(recorded.raw.size(), 1);
    EXPECT_TRUE(recorded.raw[0].startsWith(QStringLiteral("Whisper normalized response\n{")));
    EXPECT_TRUE(recorded.raw[0].contains(QStringLiteral("1.250")));
}

TEST_F(WhisperLocalEngineTest, NoSegmentsGiveNoCuesButStillLogAndFinish)
{
    installBase();
    backend.progressReports = 0;
    auto engine = makeEngine();
    Recorded recorded;
    EXPECT_TRUE(run(*engine, recorded).isEmpty());
    EXPECT_EQ(recorded.progress, (QList<double>{0.1, 0.2, 0.9, 1.0}));
    ASSERT_EQ(recorded.raw.size(), 1);
    EXPECT_TRUE(recorded.raw[0].startsWith(QStringLiteral("Whisper normalized response\n")));
}

// The number of loads is the measure: prepare and two runs make one, the manual folder a second,
// the small size a third, and the final run none. The signature joins variant and folder with a
// bar, so a change in either one calls for a new load.
TEST_F(WhisperLocalEngineTest, ReusesTheLoadedModelUntilSizeOrFolderChanges)
{
    const QString base = installBase();
    auto engine = makeEngine();
    awaitBlocking(engine->prepare());
    run(*engine);
    run(*engine);
    ASSERT_EQ(backend.loads().size(), 1);
    EXPECT_EQ(backend.loads()[0].variant, QStringLiteral("base"));
    EXPECT_EQ(backend.loads()[0].folder, base);
    EXPECT_EQ(engine->runtime().runtimeSignature(), QStringLiteral("base|") + base);

    // One manual folder for every size: another size reloads it as the new variant.
    const QString manual = makeFolder(tempPath(QStringLiteral("manual")));
    TranscriptionSettings::setManualModelFolder(manual);
    run(*engine);
    TranscriptionSettings::setWhisperModelSize(WhisperModelSize::small);
    run(*engine);
    run(*engine);
    const auto loads = backend.loads();
    ASSERT_EQ(loads.size(), 3);
    EXPECT_EQ(loads[1].variant, QStringLiteral("base"));
    EXPECT_EQ(loads[1].folder, manual);
    EXPECT_EQ(loads[2].variant, QStringLiteral("small"));
    EXPECT_EQ(engine->runtime().runtimeSignature(), QStringLiteral("small|") + manual);
}

TEST_F(WhisperLocalEngineTest, FailedLoadIsProcessErrorAndKeepsThePreviousModel)
{
    installBase();
    auto engine = makeEngine();
    run(*engine);
    // Holding the pointer keeps this object alive, so the equality check below cannot match a new
    // recogniser at a reused address.
    const std::shared_ptr<Recognizer> loaded = engine->runtime().recognizer();

    const QString broken = makeFolder(tempPath(QStringLiteral("broken")));
    backend.failingFolders = {broken};
    TranscriptionSettings::setManualModelFolder(broken);
    // The backend's scripted text has blanks and a newline around it; the engine's message carries
    // it trimmed, behind its own prefix.
    EXPECT_EQ(errorOf([&] { run(*engine); }),
              TranscriptionError::processError(QStringLiteral("Whisper 모델 로드에 실패했습니다: broken weights")));
    EXPECT_EQ(engine->runtime().recognizer(), loaded);
    // prepare passes the load's own error on unchanged.
    EXPECT_THROW(awaitBlocking(engine->prepare()), ScriptedError);

    // An empty manual folder goes back to the installed base model, whose signature still matches
    // the recogniser that was kept. The count is compared with a baseline because the failed
    // attempts are in the list as well.
    TranscriptionSettings::setManualModelFolder(QString());
    const int loadsBefore = backend.loads().size();
    run(*engine);
    EXPECT_EQ(backend.loads().size(), loadsBefore);

    // An error thrown while decoding is reported with the same prefix as one thrown while loading.
    backend.decodeFailure = QStringLiteral("decoder gave up");
    EXPECT_EQ(errorOf([&] { run(*engine); }),
              TranscriptionError::processError(QStringLiteral("Whisper 모델 로드에 실패했습니다: decoder gave up")));
}

TEST_F(WhisperLocalEngineTest, ConcurrentEnginesOfOneSignatureShareOneLoadedModel)
{
    installBase();
    backend.results = {{{{0.0f, 1.0f, QStringLiteral("shared")}}}};
    auto first = makeEngine();
    auto second = makeEngine();
    // Closed before either call starts. With an open gate the first decode could end before the
    // second begins, and the two might never be inside together.
    backend.closeGate();
    const QUrl chunk = QUrl::fromLocalFile(tempPath(QStringLiteral("chunk.wav")));
    auto ignoreProgress = [](double) {};
    auto ignoreRaw = [](const QString&) {};
    QCoro::Task<QList<SubtitleCue>> a = first->transcribe(chunk, TranscriptionLanguage::korean, ignoreProgress, ignoreRaw);
    QCoro::Task<QList<SubtitleCue>> b = second->transcribe(chunk, TranscriptionLanguage::korean, ignoreProgress, ignoreRaw);
    EXPECT_TRUE(QTest::qWaitFor([&] { return backend.decodesInside() == 2; }, 20000));
    backend.openGate();
    EXPECT_EQ(awaitBlocking(std::move(a)).size(), 1);
    EXPECT_EQ(awaitBlocking(std::move(b)).size(), 1);

    EXPECT_EQ(backend.loads().size(), 1);
    EXPECT_EQ(backend.maxConcurrentDecodes(), 2);
    EXPECT_EQ(first->runtime().recognizer(), second->runtime().recognizer());

    // Once nobody holds it, the next engine loads afresh.
    first.reset();
    // Both engines have to go, as either one alone keeps the shared model alive.
    second.reset();
    run(*makeEngine());
    EXPECT_EQ(backend.loads().size(), 2);
}

// Cancelling does not interrupt a decode already inside the backend. The test holds it at the
// gate, cancels, then lets it finish; the call ends as cancelled, with its segments dropped, no
// raw log and no final 1.0.
TEST_F(WhisperLocalEngineTest, CancelledChunkEndsAfterTheRunningDecode)
{
    installBase();
    backend.results = {{{{0.0f, 1.0f, QStringLiteral("never shown")}}}};
    auto engine = makeEngine();
    auto token = std::make_shared<CancelToken>();
    QList<double> progress;
    bool logged = false;
    backend.closeGate();
    QCoro::Task<QList<SubtitleCue>> running = engine->transcribe(
        QUrl::fromLocalFile(tempPath(QStringLiteral("chunk.wav"))), TranscriptionLanguage::korean,
        [&](double p) { progress.append(p); }, [&](const QString&) { logged = true; }, token);
    // Waits until the decode is really inside, since cancelling sooner could take the path tested
    // further down, where nothing is loaded.
    EXPECT_TRUE(QTest::qWaitFor([&] { return backend.decodesInside() == 1; }, 20000));
    token->cancel();
    backend.openGate();
    EXPECT_EQ(errorOf([&] { awaitBlocking(std::move(running)); }), TranscriptionError::cancelled());
    EXPECT_FALSE(logged);
    EXPECT_FALSE(progress.contains(1.0));

    // Cancelled before it starts: nothing is loaded.
    auto fresh = makeEngine();
    const int loads = backend.loads().size();
    EXPECT_EQ(errorOf([&] {
                  awaitBlocking(fresh->transcribe(QUrl::fromLocalFile(tempPath(QStringLiteral("chunk.wav"))),
                                                  TranscriptionLanguage::korean, [](double) {}, [](const QString&) {}, token));
              }),
              TranscriptionError::cancelled());
    EXPECT_EQ(backend.loads().size(), loads);
}

}  // namespace
