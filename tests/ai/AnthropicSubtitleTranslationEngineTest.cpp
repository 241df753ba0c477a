#include "ai/AnthropicSubtitleTranslationEngine.h"

#include "ai/SubtitleTranslationPrompts.h"
#include "TranslationEngineHarness.h"

#include <QJsonArray>

using namespace Qt::Literals::StringLiterals;

namespace {

class AnthropicSubtitleTranslationEngineTest : public TranslationEngineHarness {
protected:
    void SetUp() override
    {
        TranslationEngineHarness::SetUp();
        start(kTranslationVendors[2]);
    }
};

TEST_F(AnthropicSubtitleTranslationEngineTest, SystemAndUserTextsWithTheTokenLimit)
{
    prefs().setBool(SubtitleTranslationPrompts::customPromptEnabledKey, true);
    prefs().setString(SubtitleTranslationPrompts::customPromptKey, u"Keep honorifics"_s);
    prefs().setString(AIProviderSettings::anthropicSelectedModelKey, u"claude-opus-4-20250514"_s);
    reply(uR"({"items": [{"index": 0, "translated_text": "一"}]})"_s);
    translate({m_cues[0]}, SubtitleTranslationLanguage::japanese);

    const auto sent = requests();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].header("anthropic-version"), "2023-06-01");
    const QJsonObject expected{
        {"model", "claude-opus-4-20250514"},
        {"max_tokens", 4096},
        {"system", SubtitleTranslationPrompts::anthropicSystemPrompt(SubtitleTranslationLanguage::japanese)},
        {"messages",
         QJsonArray{QJsonObject{
             {"role", "user"},
             {"content", QJsonArray{QJsonObject{
                             {"type", "text"},
                             {"text", SubtitleTranslationPrompts::anthropicUserPrompt({m_cues[0]},
                                                                                      SubtitleTranslationLanguage::japanese)}}}}}}}};
    EXPECT_EQ(jsonBody(sent[0].body), expected);
    EXPECT_TRUE(expected["system"].toString().endsWith(u"Additional user instructions:\nKeep honorifics"_s));
}

}  // namespace
