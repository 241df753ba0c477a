/*
 * Translates one chunk of cues with a single OpenAI chat completion. translate() checks the key,
 * builds the prompts and the schema, awaits the reply, decodes it and hands the source cues to the
 * envelope, which joins them to the reply items by index. The key and the model are read from the
 * settings on each call, so one engine object can serve calls made under different settings.
 */
#include "ai/OpenAISubtitleTranslationEngine.h"

#include "ai/AIProviderSettings.h"
#include "ai/SubtitleTranslationPrompts.h"
#include "ai/SubtitleTranslationResponseEnvelope.h"
#include "core/LocalizedText.h"
#include "core/TranscriptionError.h"

using namespace Qt::Literals::StringLiterals;

OpenAISubtitleTranslationEngine::OpenAISubtitleTranslationEngine(OpenAIAPIClient apiClient)
    : m_apiClient(std::move(apiClient))
{
}

bool OpenAISubtitleTranslationEngine::isConfigured() const { return !AIProviderSettings::openAIAPIKey().isEmpty(); }

std::optional<QString> OpenAISubtitleTranslationEngine::configurationMessage() const
{
    if (isConfigured())
        return std::nullopt;
    return LocalizedText::setAPIKeyInSettings(u"OpenAI"_s);
}

QCoro::Task<QList<SubtitleCue>> OpenAISubtitleTranslationEngine::translate(QList<SubtitleCue> cues,
                                                                           SubtitleTranslationLanguage targetLanguage,
                                                                           ProgressHandler onProgress,
                                                                           std::shared_ptr<CancelToken> cancelToken)
{
    // After the await below the code uses locals, parameters and statics, not members, so the
    // suspended call does not depend on m_apiClient.
    const OpenAIAPIClient client = m_apiClient;
    const QString apiKey = AIProviderSettings::openAIAPIKey();
    if (apiKey.isEmpty())
        throw TranscriptionError::apiKeyMissing(u"OpenAI"_s);
    onProgress(0.1);
    const QString system = SubtitleTranslationPrompts::openAISystemPrompt(targetLanguage);
    const QString user = SubtitleTranslationPrompts::openAIUserPrompt(cues, targetLanguage);
    onProgress(0.3);
    const QString model = AIProviderSettings::selectedOpenAIModelID();
    const std::optional<QString> schemaName = kSchemaName;
    const std::optional<QJsonObject> schema = SubtitleTranslationPrompts::responseSchema();
    const QString reply =
        co_await client.chatCompletion(apiKey, model, system, user, schemaName, schema, kTimeoutSeconds, cancelToken);
    onProgress(0.8);
    const SubtitleTranslationResponseEnvelope envelope = SubtitleTranslationResponseEnvelope::decode(reply.toUtf8());
    // The count, index and blank-text checks in cues() run after this, so an error can still
    // follow 1.0.
    onProgress(1.0);
    co_return envelope.cues(cues, u"OpenAI"_s);
}
