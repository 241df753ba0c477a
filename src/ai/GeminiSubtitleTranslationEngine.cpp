/*
 * Translates cues in a single Gemini request and reports progress at fixed points around it. The
 * key, the model and the prompt are gathered first, then the call suspends once for the reply.
 * That reply loses its code fences, is checked for valid UTF-16, decoded into an envelope and
 * finally combined with the cues that were sent. Errors from the client or the decoder are not
 * caught here and reach the caller with their own type.
 */
#include "ai/GeminiSubtitleTranslationEngine.h"

#include "ai/AIProviderSettings.h"
#include "ai/SubtitleTranslationPrompts.h"
#include "ai/SubtitleTranslationResponseEnvelope.h"
#include "core/LocalizedText.h"
#include "core/TranscriptionError.h"

using namespace Qt::Literals::StringLiterals;

GeminiSubtitleTranslationEngine::GeminiSubtitleTranslationEngine(GeminiAPIClient apiClient)
    : m_apiClient(std::move(apiClient))
{
}

bool GeminiSubtitleTranslationEngine::isConfigured() const { return !AIProviderSettings::geminiAPIKey().isEmpty(); }

std::optional<QString> GeminiSubtitleTranslationEngine::configurationMessage() const
{
    if (isConfigured())
        return std::nullopt;
    return LocalizedText::setAPIKeyInSettings(u"Gemini"_s);
}

QCoro::Task<QList<SubtitleCue>> GeminiSubtitleTranslationEngine::translate(QList<SubtitleCue> cues,
                                                                           SubtitleTranslationLanguage targetLanguage,
                                                                           ProgressHandler onProgress,
                                                                           std::shared_ptr<CancelToken> cancelToken)
{
    // The copy keeps the call independent of the engine, which may be dropped during the
    // suspension. No member is used after this line, and new code below should keep to that.
    const GeminiAPIClient client = m_apiClient;
    const QString apiKey = AIProviderSettings::geminiAPIKey();
    // The check stands before the first progress report and before the request, so a missing key
    // sends nothing.
    if (apiKey.isEmpty())
        throw TranscriptionError::apiKeyMissing(u"Gemini"_s);
    onProgress(0.1);
    const QString prompt = SubtitleTranslationPrompts::geminiPrompt(cues, targetLanguage);
    onProgress(0.3);
    const QString model = AIProviderSettings::selectedGeminiModelID();
    const std::optional<QJsonObject> schema = SubtitleTranslationPrompts::responseSchema();
    const QList<QJsonObject> noExtraParts;
    const QString reply =
        co_await client.generateContent(apiKey, model, prompt, noExtraParts, schema, kTimeoutSeconds, cancelToken);
    onProgress(0.8);
    const QString cleaned = SubtitleTranslationResponseEnvelope::withoutCodeFences(reply);
    // A reply can carry an escaped lone surrogate, which has no UTF-8 form.
    if (!cleaned.isValidUtf16())
        throw TranscriptionError::parseError(u"Gemini 번역 JSON 응답을 읽을 수 없습니다"_s);
    // The check above has to come first, because toUtf8() would replace a lone surrogate silently
    // and the changed text would pass as a translation.
    const SubtitleTranslationResponseEnvelope envelope = SubtitleTranslationResponseEnvelope::decode(cleaned.toUtf8());
    onProgress(1.0);
    co_return envelope.cues(cues, u"Gemini"_s);
}
