/*
 * Maps a vendor or engine type to a newly created engine, returned through its base interface. The
 * cloud engines get a client of their own, while the on-device one comes from its own factory.
 * Engines are not cached, so each call gives a separate object.
 */
#include "ai/EngineFactory.h"

#include "ai/AnthropicSubtitleTranslationEngine.h"
#include "ai/GeminiSubtitleTranslationEngine.h"
#include "ai/OpenAISubtitleTranslationEngine.h"
#include "ai/GeminiTranscriptionEngine.h"
#include "ai/OpenAITranscriptionEngine.h"
#include "ai/ondevice/OnDeviceEngineFactory.h"

std::shared_ptr<SubtitleTranslationEngine> makeEngine(SubtitleTranslationVendor vendor)
{
    switch (vendor) {
    case SubtitleTranslationVendor::gemini: return std::make_shared<GeminiSubtitleTranslationEngine>(GeminiAPIClient());
    case SubtitleTranslationVendor::openAI: return std::make_shared<OpenAISubtitleTranslationEngine>(OpenAIAPIClient());
    case SubtitleTranslationVendor::anthropic:
        return std::make_shared<AnthropicSubtitleTranslationEngine>(
            AnthropicAPIClient(AnthropicAPIClient::kDefaultAPIVersion));
    }
    // Reached only by a value that matches no case, such as one cast from an integer. Without this
    // return the function would run off its end, which is undefined behaviour.
    return std::make_shared<GeminiSubtitleTranslationEngine>(GeminiAPIClient());
}

std::shared_ptr<TranscriptionEngine> makeEngine(TranscriptionEngineType type)
{
    switch (type) {
    case TranscriptionEngineType::gemini: return std::make_shared<GeminiTranscriptionEngine>(GeminiAPIClient());
    case TranscriptionEngineType::openai: return std::make_shared<OpenAITranscriptionEngine>(OpenAIAPIClient());
    case TranscriptionEngineType::whisperLocal: return makeOnDeviceTranscriptionEngine();
    }
    return std::make_shared<GeminiTranscriptionEngine>(GeminiAPIClient());
}
