/*
 * Turns one audio chunk into subtitle cues by way of a transcription upload. transcribe() checks
 * the key, reads the file for its size, passes a length estimate based on that size to the prompt
 * builder, awaits the client and maps the reply's segments through cuesFromSegments(). The raw
 * reply and the cues made from it go to the log handler as two separate entries.
 */
#include "ai/OpenAITranscriptionEngine.h"

#include "ai/AIProviderSettings.h"
#include "ai/FileReadError.h"
#include "core/ItemUuid.h"
#include "core/LocalizedText.h"
#include "core/TranscriptionError.h"
#include "jobcontracts/TranscriptionPrompt.h"

#include <QFileInfo>
#include <QUuid>

using namespace Qt::Literals::StringLiterals;

OpenAITranscriptionEngine::OpenAITranscriptionEngine(OpenAIAPIClient apiClient) : m_apiClient(std::move(apiClient)) {}

bool OpenAITranscriptionEngine::isConfigured() const { return !AIProviderSettings::openAIAPIKey().isEmpty(); }

std::optional<QString> OpenAITranscriptionEngine::configurationMessage() const
{
    if (isConfigured())
        return std::nullopt;
    return LocalizedText::setAPIKeyInSettings(u"OpenAI"_s);
}

QCoro::Task<> OpenAITranscriptionEngine::prepare() { co_return; }

QList<SubtitleCue> OpenAITranscriptionEngine::cuesFromSegments(const QList<QJsonObject>& segments)
{
    QList<SubtitleCue> cues;
    for (const QJsonObject& segment : segments) {
        const QJsonValue start = segment.value("start"_L1);
        const QJsonValue end = segment.value("end"_L1);
        const QJsonValue text = segment.value("text"_L1);
        if (!start.isDouble() || !end.isDouble() || !text.isString())
            continue;
        const QString trimmed = text.toString().trimmed();
        if (trimmed.isEmpty())
            continue;
        cues.append(SubtitleCue{ItemUuid::make(), start.toDouble(), end.toDouble(), trimmed, std::nullopt});
    }
    return cues;
}

QCoro::Task<QList<SubtitleCue>> OpenAITranscriptionEngine::transcribe(QUrl chunk, TranscriptionLanguage language,
                                                                      ProgressHandler onProgress,
                                                                      RawResponseHandler onRawResponse,
                                                                      std::shared_ptr<CancelToken> cancelToken)
{
    // The coroutine keeps its own copy, so the upload does not touch m_apiClient while suspended.
    const OpenAIAPIClient client = m_apiClient;

    const QString apiKey = AIProviderSettings::openAIAPIKey();
    if (apiKey.isEmpty())
        throw TranscriptionError::apiKeyMissing(u"OpenAI"_s);

    // Only the size is needed here (the client uploads the file), but an unreadable file must
    // fail before anything is reported.
    const qint64 byteCount = FileReadError::readAll(chunk.toLocalFile()).size();
    const qint64 estimate = estimatedChunkSeconds(byteCount);
    onProgress(0.01);

    const QString code = rawValue(language);
    const std::optional<QString> prompt = makeTranscriptionPrompt(language, estimate);
    const OpenAIAPIClient::Transcription reply =
        co_await client.transcribeAudio(apiKey, chunk, code, prompt, kModel, kTimeoutSeconds, cancelToken);
    // Logged before the segments are mapped, so the reply is on record even when no segment yields
    // a cue.
    onRawResponse(u"OpenAI raw response\n"_s + reply.text);
    onProgress(0.8);

    QList<SubtitleCue> cues = cuesFromSegments(reply.segments);
    // An empty text here means no second log entry; the call still reports 1.0 and returns its
    // cues.
    const QString normalized = normalizedTranscriptionReply(cues);
    if (!normalized.isEmpty())
        onRawResponse(u"OpenAI normalized response\n"_s + normalized);
    onProgress(1.0);
    co_return cues;
}
