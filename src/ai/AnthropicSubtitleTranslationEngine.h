#pragma once

#include "ai/AnthropicAPIClient.h"
#include "ai/SubtitleTranslationEngine.h"

// Translates a chunk with a Claude model: system and user texts, at most 4096 output tokens,
// 180 s, no retry; the reply's code fences are removed before it is decoded. Check texts start
// with "Claude".
class AnthropicSubtitleTranslationEngine : public SubtitleTranslationEngine {
public:
    static constexpr double kTimeoutSeconds = 180;
    static constexpr int kMaxTokens = 4096;

    explicit AnthropicSubtitleTranslationEngine(AnthropicAPIClient apiClient = AnthropicAPIClient());

    bool isConfigured() const override;
    std::optional<QString> configurationMessage() const override;
    QCoro::Task<QList<SubtitleCue>> translate(QList<SubtitleCue> cues, SubtitleTranslationLanguage targetLanguage,
                                              ProgressHandler onProgress,
                                              std::shared_ptr<CancelToken> cancelToken = {}) override;

    const AnthropicAPIClient& apiClient() const { return m_apiClient; }

private:
    AnthropicAPIClient m_apiClient;
};
