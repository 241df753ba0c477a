#pragma once

#include "ai/TranscriptionEngine.h"
#include "ai/ondevice/Recognizer.h"
#include "core/DescribedError.h"
#include "core/TranscriptionError.h"
#include "jobcontracts/WhisperModelSize.h"

#include <QString>

#include <memory>
#include <optional>

// Loads and keeps the recogniser of one engine. Loading and decoding run on the recogniser's
// thread pool, never on the main thread; the runtime's own state is touched on the main thread
// only. A failed load keeps the previous recogniser and its signature. Several calls may be in
// flight at once; each decodes with the instance its own load returned. The weights themselves
// are shared between runtimes by the backend (one copy per signature while anyone holds it).
class LocalWhisperRuntime {
public:
    explicit LocalWhisperRuntime(RecognizerBackend& backend);

    // Reuses the loaded recogniser when `rawValue(size) + "|" + modelFolder` equals its signature;
    // else loads one from that folder. Throws what the folders or the backend threw.
    QCoro::Task<std::shared_ptr<Recognizer>> loadIfNeeded(WhisperModelSize size, QString modelFolder);
    // Decodes on the recogniser's thread pool; throws what the recogniser threw.
    static QCoro::Task<QList<RecognitionResult>> transcribe(std::shared_ptr<Recognizer> recognizer, QString audioPath,
                                                            DecodingOptions options,
                                                            Recognizer::ProgressCallback onProgress);

    QString modelsDirectory() const;
    QString tokenizerDirectory() const;

    std::optional<QString> runtimeSignature() const { return m_state->signature; }
    std::shared_ptr<Recognizer> recognizer() const { return m_state->recognizer; }

private:
    struct State {
        RecognizerBackend* backend;
        std::shared_ptr<Recognizer> recognizer;
        std::optional<QString> signature;
    };
    // Shared with running calls, so a call that outlives its engine finishes safely.
    std::shared_ptr<State> m_state;
};

// The on-device transcription engine. Keeps nothing but its runtime: the selected size, the
// model folder and the language are read at every call.
class WhisperLocalEngine : public TranscriptionEngine {
public:
    explicit WhisperLocalEngine(std::unique_ptr<LocalWhisperRuntime> runtime);

    // A cancelled token ends the call with TranscriptionError::cancelled() before the load, before
    // the decode and after it; a decode already under way runs to its end first.
    QCoro::Task<QList<SubtitleCue>> transcribe(QUrl chunk, TranscriptionLanguage language, ProgressHandler onProgress,
                                               RawResponseHandler onRawResponse,
                                               std::shared_ptr<CancelToken> cancelToken = {}) override;
    bool isConfigured() const override;
    std::optional<QString> configurationMessage() const override;
    QCoro::Task<> prepare() override;

    LocalWhisperRuntime& runtime() { return *m_runtime; }

    // A TranscriptionError unchanged; anything else as processError with the load-failure text.
    static TranscriptionError transcriptionError(const std::exception& error);
    static DecodingOptions decodingOptions(TranscriptionLanguage language);

private:
    std::shared_ptr<LocalWhisperRuntime> m_runtime;
};
