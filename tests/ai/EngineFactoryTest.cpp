#include "ai/EngineFactory.h"

#include "ai/AnthropicSubtitleTranslationEngine.h"
#include "ai/GeminiSubtitleTranslationEngine.h"
#include "ai/OpenAISubtitleTranslationEngine.h"
#include "ai/GeminiTranscriptionEngine.h"
#include "ai/OpenAITranscriptionEngine.h"
#include "ai/ondevice/WhisperLocalEngine.h"
#include "support/TempPreferences.h"

using namespace Qt::Literals::StringLiterals;

namespace {

class EngineFactoryTest : public TempPreferencesTest {};

template <typename Engine>
const Engine* as(const std::shared_ptr<SubtitleTranslationEngine>& engine)
{
    return dynamic_cast<const Engine*>(engine.get());
}

TEST_F(EngineFactoryTest, EveryCallMakesAFreshEngineOfTheVendor)
{
    for (SubtitleTranslationVendor vendor : allCases<SubtitleTranslationVendor>()) {
        const auto first = makeEngine(vendor);
        const auto second = makeEngine(vendor);
        ASSERT_TRUE(first && second);
        EXPECT_NE(first.get(), second.get()) << rawValue(vendor).toStdString();
        EXPECT_FALSE(first->isConfigured()) << "made without a key, and says so";
        EXPECT_TRUE(first->configurationMessage().has_value());
    }
    EXPECT_TRUE(as<GeminiSubtitleTranslationEngine>(makeEngine(SubtitleTranslationVendor::gemini)));
    EXPECT_TRUE(as<OpenAISubtitleTranslationEngine>(makeEngine(SubtitleTranslationVendor::openAI)));
    const auto anthropic = makeEngine(SubtitleTranslationVendor::anthropic);
    ASSERT_TRUE(as<AnthropicSubtitleTranslationEngine>(anthropic));
    EXPECT_EQ(as<AnthropicSubtitleTranslationEngine>(anthropic)->apiClient().apiVersion(), u"2023-06-01"_s);
    EXPECT_EQ(as<AnthropicSubtitleTranslationEngine>(anthropic)->apiClient().baseURL(), u"https://api.anthropic.com"_s);
}

// A new engine reads the API base when it is made, so a stand-in exported later is used.
TEST_F(EngineFactoryTest, EachEngineTakesTheBaseOfItsMoment)
{
    const auto before = makeEngine(SubtitleTranslationVendor::gemini);
    qputenv("MIRVANTA_GEMINI_API_BASE", "http://127.0.0.1:9");
    const auto after = makeEngine(SubtitleTranslationVendor::gemini);
    qunsetenv("MIRVANTA_GEMINI_API_BASE");
    EXPECT_EQ(as<GeminiSubtitleTranslationEngine>(before)->apiClient().baseURL(),
              u"https://generativelanguage.googleapis.com"_s);
    EXPECT_EQ(as<GeminiSubtitleTranslationEngine>(after)->apiClient().baseURL(), u"http://127.0.0.1:9"_s);
}

TEST_F(EngineFactoryTest, EveryCallMakesAFreshTranscriptionEngineOfTheType)
{
    for (TranscriptionEngineType type : allCases<TranscriptionEngineType>()) {
        const auto first = makeEngine(type);
        const auto second = makeEngine(type);
        ASSERT_TRUE(first && second);
        EXPECT_NE(first.get(), second.get()) << rawValue(type).toStdString();
    }
    const auto gemini = makeEngine(TranscriptionEngineType::gemini);
    EXPECT_TRUE(dynamic_cast<GeminiTranscriptionEngine*>(gemini.get()));
    EXPECT_FALSE(gemini->isConfigured()) << "made without a key, and says so";
    EXPECT_TRUE(dynamic_cast<OpenAITranscriptionEngine*>(makeEngine(TranscriptionEngineType::openai).get()));

    const auto local = makeEngine(TranscriptionEngineType::whisperLocal);
    const auto other = makeEngine(TranscriptionEngineType::whisperLocal);
    auto* a = dynamic_cast<WhisperLocalEngine*>(local.get());
    auto* b = dynamic_cast<WhisperLocalEngine*>(other.get());
    ASSERT_TRUE(a && b);
    EXPECT_NE(&a->runtime(), &b->runtime());
    EXPECT_EQ(a->runtime().recognizer(), nullptr);
    EXPECT_EQ(b->runtime().runtimeSignature(), std::nullopt);
}

}  // namespace
