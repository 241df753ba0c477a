#pragma once

#include "ai/OpenAIAPIClient.h"
#include "ai/TranscriptionEngine.h"

// Transcribes a chunk with OpenAI's Whisper service: one upload of the chunk's WAV with the
// job's language and the transcription prompt ("whisper-1", 300 s), never retried. Each reply
// segment with numeric "start" and "end" and a text that is not blank becomes a cue (text
// trimmed, no speaker), in reply order, times as they come.
//
// Log texts (`onRawResponse`): "OpenAI raw response\n" + the reply, then "OpenAI normalized
// response\n" + the cues; nothing on failure.
class OpenAITranscriptionEngine : public TranscriptionEngine {
public:
    static inline const QString kModel = QStringLiteral("whisper-1");
    static constexpr double kTimeoutSeconds = 300;

    explicit OpenAITranscriptionEngine(OpenAIAPIClient apiClient = OpenAIAPIClient());

    QCoro::Task<QList<SubtitleCue>> transcribe(QUrl chunk, TranscriptionLanguage language, ProgressHandler onProgress,
                                               RawResponseHandler onRawResponse,
                                               std::shared_ptr<CancelToken> cancelToken = {}) override;
    bool isConfigured() const override;
    std::optional<QString> configurationMessage() const override;
    QCoro::Task<> prepare() override;

    const OpenAIAPIClient& apiClient() const { return m_apiClient; }

    // The cues of the reply's segments.
    static QList<SubtitleCue> cuesFromSegments(const QList<QJsonObject>& segments);

private:
    OpenAIAPIClient m_apiClient;
};
