/*
 * Transcribes one audio chunk on the machine itself and returns subtitle cues. A call reads the
 * selected size and folder from the settings, gets a recogniser from the runtime, decodes on a
 * private thread pool and filters the segments into cues. Blocking work runs as a pool task that
 * hands back its value or its exception as data; the coroutine awaits the future and rethrows.
 * prepare does the same load ahead of time, so a later transcription can find the model in the
 * runtime.
 */
#include "ai/ondevice/WhisperLocalEngine.h"

#include "ai/ondevice/ModelFolders.h"
#include "core/ItemUuid.h"
#include "jobcontracts/TranscriptionSettings.h"
#include "jobcontracts/TranscriptionEngineType.h"

#include <QFileInfo>
#include <QFuture>
#include <QThreadPool>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>

namespace {

QThreadPool& recognizerPool()
{
    // Own threads, so long decodes never starve the application's global pool.
    static QThreadPool* pool = [] {
        // The pool is not deleted, so program exit does not wait in its destructor for a decode
        // that still runs.
        auto* p = new QThreadPool;
        // Half the cores but at least two threads: 16 cores give 8, and 2 cores still give 2.
        p->setMaxThreadCount(std::max(2, QThread::idealThreadCount() / 2));
        return p;
    }();
    return *pool;
}

// capture fills exactly one of the two fields, so a null error means that value is set.
template <typename T>
struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;
};

// Runs on the pool thread and keeps a thrown exception with its own type. QtConcurrent would pass
// one not derived from QException on as QUnhandledException, and the type tests in
// transcriptionError could then miss it.
template <typename T, typename F>
Outcome<T> capture(F&& work)
{
    Outcome<T> outcome;
    try {
        outcome.value.emplace(work());
    } catch (...) {
        outcome.error = std::current_exception();
    }
    return outcome;
}

QString notInstalledText()
{
    return kOnDeviceRecognizerLabel + QStringLiteral(" 모델이 설치되지 않았습니다. 환경설정에서 모델을 다운로드하세요");
}

}  // namespace

// The backend is kept as a bare pointer, so it must outlive the runtime and the loads still
// running for it.
LocalWhisperRuntime::LocalWhisperRuntime(RecognizerBackend& backend)
    : m_state(std::make_shared<State>(State{&backend, nullptr, std::nullopt}))
{
}

QString LocalWhisperRuntime::modelsDirectory() const
{
    return OnDeviceFolders::modelsDirectory();
}

QString LocalWhisperRuntime::tokenizerDirectory() const
{
    return OnDeviceFolders::tokenizerDirectory();
}

// Tries the cheapest source first: this runtime's recogniser, then a model that another holder
// keeps alive, then a load on the pool.
QCoro::Task<std::shared_ptr<Recognizer>> LocalWhisperRuntime::loadIfNeeded(WhisperModelSize size, QString modelFolder)
{
    // Copied into the coroutine because the runtime may be gone after the await; the code below
    // uses this copy and not the member.
    const std::shared_ptr<State> state = m_state;
    const QString signature = RecognizerBackend::signature(rawValue(size), modelFolder);
    if (state->recognizer && state->signature == signature) {
        // A named copy: GCC 12 moves from a member named in co_return.
        std::shared_ptr<Recognizer> loaded = state->recognizer;
        co_return loaded;
    }

    RecognizerConfiguration configuration;
    configuration.modelVariant = rawValue(size);
    configuration.modelFolder = modelFolder;
    configuration.downloadBaseFolder = OnDeviceFolders::modelsDirectory();
    configuration.tokenizerFolder = OnDeviceFolders::tokenizerDirectory();

    RecognizerBackend* backend = state->backend;
    // A job checks its engine with one runtime and transcribes with others: taking the model
    // here, while the checking engine still holds it, keeps it from being freed and read again.
    if (std::shared_ptr<Recognizer> alive = backend->loaded(signature)) {
        state->recognizer = alive;
        state->signature = signature;
        co_return alive;
    }
    auto work = [backend, configuration] {
        return capture<std::shared_ptr<Recognizer>>([&] { return backend->load(configuration); });
    };
    QFuture<Outcome<std::shared_ptr<Recognizer>>> future = QtConcurrent::run(&recognizerPool(), work);
    Outcome<std::shared_ptr<Recognizer>> outcome = co_await future;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    // Set after the rethrow, so a failed load leaves the earlier pair in place. When two loads
    // overlap, the one that finishes last stays here, while each call returns its own result.
    state->recognizer = *outcome.value;
    state->signature = signature;
    co_return *outcome.value;
}

QCoro::Task<QList<RecognitionResult>> LocalWhisperRuntime::transcribe(std::shared_ptr<Recognizer> recognizer,
                                                                      QString audioPath, DecodingOptions options,
                                                                      Recognizer::ProgressCallback onProgress)
{
    // The task holds copies of all its inputs, the shared recogniser included, so the model stays
    // alive until the decode ends even if the runtime has moved on to another.
    auto work = [recognizer, audioPath, options, onProgress] {
        return capture<QList<RecognitionResult>>([&] { return recognizer->transcribe(audioPath, options, onProgress); });
    };
    QFuture<Outcome<QList<RecognitionResult>>> future = QtConcurrent::run(&recognizerPool(), work);
    Outcome<QList<RecognitionResult>> outcome = co_await future;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return std::move(*outcome.value);
}

WhisperLocalEngine::WhisperLocalEngine(std::unique_ptr<LocalWhisperRuntime> runtime) : m_runtime(std::move(runtime))
{
}

// No message means ready. This tests that something exists at the path, not that a model in it can
// be read; such a problem shows up in the load.
std::optional<QString> WhisperLocalEngine::configurationMessage() const
{
    const std::optional<QString> path = TranscriptionSettings::modelFolderPath(TranscriptionSettings::whisperModelSize());
    if (!path)
        return notInstalledText();
    if (QFileInfo::exists(*path))
        return std::nullopt;
    return kOnDeviceRecognizerLabel + QStringLiteral(" 모델 폴더를 찾을 수 없습니다: ") + *path;
}

bool WhisperLocalEngine::isConfigured() const
{
    return !configurationMessage().has_value();
}

// Load errors leave here as they were thrown, whereas transcribe turns them into a
// TranscriptionError.
QCoro::Task<> WhisperLocalEngine::prepare()
{
    // Keeps the runtime alive across the await even if the engine is destroyed meanwhile.
    const std::shared_ptr<LocalWhisperRuntime> runtime = m_runtime;
    const WhisperModelSize size = TranscriptionSettings::whisperModelSize();
    const std::optional<QString> path = TranscriptionSettings::modelFolderPath(size);
    if (!path)
        throw TranscriptionError::invalidConfiguration(notInstalledText());
    QCoro::Task<std::shared_ptr<Recognizer>> load = runtime->loadIfNeeded(size, *path);
    co_await load;
}

DecodingOptions WhisperLocalEngine::decodingOptions(TranscriptionLanguage language)
{
    DecodingOptions options;  // the defaults are the engine's values
    options.language = rawValue(language);
    return options;
}

TranscriptionError WhisperLocalEngine::transcriptionError(const std::exception& error)
{
    // Tested first so that an error such as an invalid configuration keeps its kind and text
    // instead of being wrapped as a process error.
    if (const auto* known = dynamic_cast<const TranscriptionError*>(&error))
        return *known;
    QString description;
    if (const auto* described = dynamic_cast<const DescribedError*>(&error))
        description = described->localizedDescription();
    else
        description = QString::fromUtf8(error.what());
    return TranscriptionError::processError(kOnDeviceRecognizerLabel + QStringLiteral(" 모델 로드에 실패했습니다: ")
                                            + description.trimmed());
}

// Progress goes to 0.1 after the settings checks, 0.2 once the model is ready, 0.55 at each report
// from the decoder, 0.9 after the decode and 1.0 at the end.
QCoro::Task<QList<SubtitleCue>> WhisperLocalEngine::transcribe(QUrl chunk, TranscriptionLanguage language,
                                                               ProgressHandler onProgress,
                                                               RawResponseHandler onRawResponse,
                                                               std::shared_ptr<CancelToken> cancelToken)
{
    const auto throwIfCancelled = [&cancelToken] {
        if (cancelToken && cancelToken->isCancelled())
            throw TranscriptionError::cancelled();
    };
    const std::shared_ptr<LocalWhisperRuntime> runtime = m_runtime;
    if (!TranscriptionSettings::modelFolderPath(TranscriptionSettings::whisperModelSize()))
        throw TranscriptionError::invalidConfiguration(notInstalledText());
    if (const std::optional<QString> message = configurationMessage())
        throw TranscriptionError::invalidConfiguration(*message);
    throwIfCancelled();
    onProgress(0.1);

    const WhisperModelSize size = TranscriptionSettings::whisperModelSize();
    const std::optional<QString> path = TranscriptionSettings::modelFolderPath(size);
    if (!path)  // the folder went away between the checks above and now
        throw TranscriptionError::invalidConfiguration(kOnDeviceRecognizerLabel + QStringLiteral(" 설정을 확인하세요"));

    std::shared_ptr<Recognizer> recognizer;
    std::optional<TranscriptionError> failure;
    try {
        QCoro::Task<std::shared_ptr<Recognizer>> load = runtime->loadIfNeeded(size, *path);
        recognizer = co_await load;
    } catch (const std::exception& error) {
        failure = transcriptionError(error);
    }
    if (failure)
        throw *failure;
    throwIfCancelled();
    onProgress(0.2);

    const DecodingOptions options = decodingOptions(language);
    // Called on the decoding thread, so the progress handler must accept calls from there.
    // Returning no value lets the decode continue.
    Recognizer::ProgressCallback report = [onProgress]() -> std::optional<bool> {
        onProgress(0.55);
        return std::nullopt;
    };
    QList<RecognitionResult> results;
    try {
        QCoro::Task<QList<RecognitionResult>> decode =
            LocalWhisperRuntime::transcribe(recognizer, chunk.toLocalFile(), options, report);
        results = co_await decode;
    } catch (const std::exception& error) {
        failure = transcriptionError(error);
    }
    if (failure)
        throw *failure;
    // A cancel that came during the decode takes effect here, and the results are dropped.
    throwIfCancelled();
    onProgress(0.9);

    QList<SubtitleCue> cues;
    for (const RecognitionResult& result : results) {
        for (const RecognizedSegment& segment : result.segments) {
            const QString text = segment.text.trimmed();
            // Written as a negated comparison so that a NaN time is skipped too, along with a
            // segment that starts and ends at 2.0.
            if (text.isEmpty() || !(segment.end > segment.start))
                continue;
            cues.append(SubtitleCue{ItemUuid::make(), double(segment.start), double(segment.end), text, std::nullopt});
        }
    }

    // Built from the filtered cues, so the skipped segments do not appear in the raw response.
    const QString json = normalizedTranscriptionReply(cues);
    if (!json.isEmpty())
        onRawResponse(kOnDeviceRecognizerLabel + QStringLiteral(" normalized response\n") + json);
    onProgress(1.0);
    co_return cues;
}
