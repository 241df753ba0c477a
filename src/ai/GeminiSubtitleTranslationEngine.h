#pragma once

#include "ai/GeminiAPIClient.h"
#include "ai/SubtitleTranslationEngine.h"

// Translates a chunk with Gemini: the one prompt with the reply schema, 180 s, no retry; the
// reply's code fences are removed before it is decoded. Check texts start with "Gemini".
class GeminiSubtitleTranslationEngine : public SubtitleTranslationEngine {
public:
    static constexpr double kTimeoutSeconds = 180;

    explicit GeminiSubtitleTranslationEngine(GeminiAPIClient apiClient = GeminiAPIClient());

    bool isConfigured() const override;
    std::optional<QString> configurationMessage() const override;
    QCoro::Task<QList<SubtitleCue>> translate(QList<SubtitleCue> cues, SubtitleTranslationLanguage targetLanguage,
                                              ProgressHandler onProgress,
                                              std::shared_ptr<CancelToken> cancelToken = {}) override;

    const GeminiAPIClient& apiClient() const { return m_apiClient; }

private:
    GeminiAPIClient m_apiClient;
};
