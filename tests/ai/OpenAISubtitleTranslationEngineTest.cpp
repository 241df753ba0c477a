/*
 * Checks the request body that a subtitle translation sends when the vendor is OpenAI. The fixture
 * brings up the shared harness for that single vendor. The test queues a reply, runs a translation
 * and reads the recorded request back as JSON, so the reply has to be in place before translate()
 * is called.
 */
#include "ai/OpenAISubtitleTranslationEngine.h"

#include "ai/SubtitleTranslationPrompts.h"
#include "TranslationEngineHarness.h"
#include "jobcontracts/TranslationSettings.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::Literals::StringLiterals;

namespace {

class OpenAISubtitleTranslationEngineTest : public TranslationEngineHarness {
protected:
    void SetUp() override
    {
        TranslationEngineHarness::SetUp();
        // The vendor is picked by position, so reordering kTranslationVendors would point these
        // expectations at a different service.
        start(kTranslationVendors[1]);
    }
};

// The strict form the service accepts: lower-case types, closed objects, every property required.
TEST_F(OpenAISubtitleTranslationEngineTest, SystemAndUserTextsWithTheStrictSchema)
{
    prefs().setBool(TranslationSettings::preserveLineBreaksKey, false);
    reply(uR"({"items": [{"index": 0, "translated_text": "하나"}, {"index": 1, "translated_text": "둘"}]})"_s);
    translate({m_cues[0], m_cues[1]}, SubtitleTranslationLanguage::korean);

    const auto sent = requests();
    ASSERT_EQ(sent.size(), 1);
    const QJsonObject body = jsonBody(sent[0].body);
    EXPECT_EQ(body["model"].toString(), u"gpt-4o-mini"_s);
    EXPECT_EQ(body["temperature"].toDouble(), 0.2);
    EXPECT_FALSE(body.contains("max_tokens")) << "no token limit";
    // The expected texts come from the same prompt functions under the same preferences, so this
    // pins which text goes into which role and in what order, not the wording.
    EXPECT_EQ(body["messages"].toArray(),
              (QJsonArray{QJsonObject{{"role", "system"},
                                      {"content", SubtitleTranslationPrompts::openAISystemPrompt(SubtitleTranslationLanguage::korean)}},
                          QJsonObject{{"role", "user"},
                                      {"content", SubtitleTranslationPrompts::openAIUserPrompt({m_cues[0], m_cues[1]},
                                                                                               SubtitleTranslationLanguage::korean)}}}));
    const QJsonObject format = body["response_format"].toObject();
    EXPECT_EQ(format["type"].toString(), u"json_schema"_s);
    EXPECT_EQ(format["json_schema"]["name"].toString(), u"subtitle_translation_response"_s);
    EXPECT_EQ(format["json_schema"]["strict"].toBool(), true);
    const QJsonObject strict = QJsonDocument::fromJson(R"({
        "type": "object",
        "properties": {"items": {"type": "array", "items": {
            "type": "object",
            "properties": {"index": {"type": "integer"}, "translated_text": {"type": "string"}},
            "required": ["index", "translated_text"],
            "additionalProperties": false}}},
        "required": ["items"],
        "additionalProperties": false})").object();
    // A typing slip in the literal would parse to an empty object, which would equal a schema
    // missing from the request; this stops the test first.
    ASSERT_FALSE(strict.isEmpty());
    EXPECT_EQ(format["json_schema"]["schema"].toObject(), strict);
}

}  // namespace
