#include "ai/EngineFactory.h"

#include "ai/AnthropicSubtitleTranslationEngine.h"
#include "ai/GeminiSubtitleTranslationEngine.h"
#include "ai/OpenAISubtitleTranslationEngine.h"

std::shared_ptr<SubtitleTranslationEngine> makeEngine(SubtitleTranslationVendor vendor)
{
    switch (vendor) {
    case SubtitleTranslationVendor::gemini: return std::make_shared<GeminiSubtitleTranslationEngine>(GeminiAPIClient());
    case SubtitleTranslationVendor::openAI: return std::make_shared<OpenAISubtitleTranslationEngine>(OpenAIAPIClient());
    case SubtitleTranslationVendor::anthropic:
        return std::make_shared<AnthropicSubtitleTranslationEngine>(
            AnthropicAPIClient(AnthropicAPIClient::kDefaultAPIVersion));
    }
    return std::make_shared<GeminiSubtitleTranslationEngine>(GeminiAPIClient());
}
