/*
 * Translates subtitle cues with one Anthropic message. The key, prompts and model are gathered
 * first, then the reply is awaited, stripped of code fences, decoded and matched with the original
 * cues. Settings are read on each call, so a new key or model applies from the next translation
 * on.
 */
#include "ai/AnthropicSubtitleTranslationEngine.h"

#include "ai/AIProviderSettings.h"
#include "ai/SubtitleTranslationPrompts.h"
#include "ai/SubtitleTranslationResponseEnvelope.h"
#include "core/LocalizedText.h"
#include "core/TranscriptionError.h"

using namespace Qt::Literals::StringLiterals;

AnthropicSubtitleTranslationEngine::AnthropicSubtitleTranslationEngine(AnthropicAPIClient apiClient)
    : m_apiClient(std::move(apiClient))
{
}

bool AnthropicSubtitleTranslationEngine::isConfigured() const
{
    return !AIProviderSettings::anthropicAPIKey().isEmpty();
}

std::optional<QString> AnthropicSubtitleTranslationEngine::configurationMessage() const
{
    if (isConfigured())
        return std::nullopt;
    return LocalizedText::setAPIKeyInSettings(u"Anthropic"_s);
}

QCoro::Task<QList<SubtitleCue>> AnthropicSubtitleTranslationEngine::translate(QList<SubtitleCue> cues,
                                                                              SubtitleTranslationLanguage targetLanguage,
                                                                              ProgressHandler onProgress,
                                                                              std::shared_ptr<CancelToken> cancelToken)
{
    // A copy in the coroutine frame keeps the client alive across the co_await, whatever happens
    // to this engine meanwhile.
    const AnthropicAPIClient client = m_apiClient;
    const QString apiKey = AIProviderSettings::anthropicAPIKey();
    // Checked before the first progress report, so a missing key fails without any progress or
    // request.
    if (apiKey.isEmpty())
        throw TranscriptionError::apiKeyMissing(u"Anthropic"_s);
    onProgress(0.1);
    const QString system = SubtitleTranslationPrompts::anthropicSystemPrompt(targetLanguage);
    const QString user = SubtitleTranslationPrompts::anthropicUserPrompt(cues, targetLanguage);
    onProgress(0.3);
    const QString model = AIProviderSettings::selectedAnthropicModelID();
    const QString reply =
        co_await client.createMessage(apiKey, model, system, user, kMaxTokens, kTimeoutSeconds, cancelToken);
    onProgress(0.8);
    const QString cleaned = SubtitleTranslationResponseEnvelope::withoutCodeFences(reply);
    // The fences have to go before this step, since they are not part of the JSON. The original
    // cues are needed again below to build the result.
    const SubtitleTranslationResponseEnvelope envelope = SubtitleTranslationResponseEnvelope::decode(cleaned.toUtf8());
    onProgress(1.0);
    co_return envelope.cues(cues, u"Claude"_s);
}
