#pragma once

#include "ai/GeminiAPIClient.h"
#include "ai/TranscriptionEngine.h"

#include <QSet>

#include <exception>
#include <functional>

// Transcribes a chunk with Gemini: the whole WAV inline (base64) with the transcription prompt
// and reply schema, up to three attempts with waits of 3 s and 6 s when a failure looks
// temporary or the reply could not be used. A 429 that names its wait (Retry-After, seconds or
// an HTTP date) waits the longer of that and the scheduled wait, at most 60 s.
//
// - Settings read at every call: the Gemini key, the request time-out
//   (`TranscriptionSettings::geminiTimeoutMinutes()` × 60 s) and, before every attempt, the
//   chosen model.
// - Retried: a text holding "(429)", "(500)", "(502)" or "(503)" (the client writes the HTTP
//   status so); a transfer that timed out, lost its connection or found no network; a reply
//   the parser refused. Never a reply cut at the token limit, a cancel or anything else.
// - Log texts (`onRawResponse`), in this form whatever the interface language: each reply,
//   each failed attempt with whether it may be retried, each scheduled retry, and the
//   normalized cues after success.
class GeminiTranscriptionEngine : public TranscriptionEngine {
public:
    // Waits `seconds` on the main thread's event loop; ends early when the token is cancelled.
    using Sleeper = std::function<QCoro::Task<>(double seconds, std::shared_ptr<CancelToken> cancelToken)>;

    explicit GeminiTranscriptionEngine(GeminiAPIClient apiClient = GeminiAPIClient(), Sleeper sleeper = {});

    QCoro::Task<QList<SubtitleCue>> transcribe(QUrl chunk, TranscriptionLanguage language, ProgressHandler onProgress,
                                               RawResponseHandler onRawResponse,
                                               std::shared_ptr<CancelToken> cancelToken = {}) override;
    bool isConfigured() const override;
    std::optional<QString> configurationMessage() const override;
    QCoro::Task<> prepare() override;

    const GeminiAPIClient& apiClient() const { return m_apiClient; }

    static const QSet<int>& retryableStatusCodes();
    static bool isRetryable(const std::exception& error);
    // The default sleeper: a single-shot timer, restarted at zero when the token is cancelled.
    static QCoro::Task<> sleepOnTimer(double seconds, std::shared_ptr<CancelToken> cancelToken);

private:
    GeminiAPIClient m_apiClient;
    Sleeper m_sleeper;
};
