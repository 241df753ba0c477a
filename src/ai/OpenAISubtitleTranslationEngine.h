#pragma once

#include "ai/OpenAIAPIClient.h"
#include "ai/SubtitleTranslationEngine.h"

// Translates a chunk with an OpenAI chat model: system and user texts with the strict reply
// schema "subtitle_translation_response", 180 s, no retry; the reply is decoded as it comes.
// Check texts start with "OpenAI".
class OpenAISubtitleTranslationEngine : public SubtitleTranslationEngine {
public:
    static constexpr double kTimeoutSeconds = 180;
    static inline const QString kSchemaName = QStringLiteral("subtitle_translation_response");

    explicit OpenAISubtitleTranslationEngine(OpenAIAPIClient apiClient = OpenAIAPIClient());

    bool isConfigured() const override;
    std::optional<QString> configurationMessage() const override;
    QCoro::Task<QList<SubtitleCue>> translate(QList<SubtitleCue> cues, SubtitleTranslationLanguage targetLanguage,
                                              ProgressHandler onProgress,
                                              std::shared_ptr<CancelToken> cancelToken = {}) override;

    const OpenAIAPIClient& apiClient() const { return m_apiClient; }

private:
    OpenAIAPIClient m_apiClient;
};
