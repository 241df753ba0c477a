/*
 * Checks the Gemini subtitle engine from both ends: what it sends for a batch of cues, and what it
 * raises when a reply cannot be read. The fixture starts the harness for the first entry of
 * kTranslationVendors, and each test queues its replies before it calls translate. Requests and
 * progress values are then read back and compared exactly.
 */
#include "ai/GeminiSubtitleTranslationEngine.h"

#include "ai/SubtitleTranslationPrompts.h"
#include "core/TranscriptionError.h"
#include "platform/Preferences.h"
#include "TranslationEngineHarness.h"

#include <QJsonArray>

using namespace Qt::Literals::StringLiterals;

namespace {

class GeminiSubtitleTranslationEngineTest : public TranslationEngineHarness {
protected:
    void SetUp() override
    {
        TranslationEngineHarness::SetUp();
        start(kTranslationVendors[0]);
    }
};

TEST_F(GeminiSubtitleTranslationEngineTest, OnePromptWithTheUpperCaseSchema)
{
    reply(uR"({"items": [{"index": 0, "translated_text": "x"}]})"_s);
    translate({m_cues[0]}, SubtitleTranslationLanguage::chinese);
    prefs().setString(AIProviderSettings::geminiSelectedModelKey, u"gemini-2.0-flash"_s);
    reply(uR"({"items": [{"index": 0, "translated_text": "y"}]})"_s);
    translate({m_cues[0]});

    const auto sent = requests();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].pathOnly(), "/v1beta/models/gemini-2.5-flash:generateContent");
    EXPECT_EQ(sent[1].pathOnly(), "/v1beta/models/gemini-2.0-flash:generateContent") << "the model is read per call";
    // The first request is the one opened, as it was made with chinese passed explicitly; the
    // second is there for its path.
    const QJsonObject body = jsonBody(sent[0].body);
    const QJsonArray parts = body["contents"][0]["parts"].toArray();
    ASSERT_EQ(parts.size(), 1) << "no extra parts";
    EXPECT_EQ(parts[0].toObject(),
              (QJsonObject{{"text", SubtitleTranslationPrompts::geminiPrompt({m_cues[0]}, SubtitleTranslationLanguage::chinese)}}));
    const QJsonObject schema = body["generationConfig"]["responseSchema"].toObject();
    EXPECT_EQ(schema, SubtitleTranslationPrompts::responseSchema());
    EXPECT_EQ(schema["type"].toString(), u"OBJECT"_s);
}

// A reply can escape a lone surrogate; such a text has no UTF-8 form to decode.
TEST_F(GeminiSubtitleTranslationEngineTest, AReplyWithoutAUTF8Form)
{
    // The single backslash puts the escape in the outer JSON, so reading the reply body already
    // leaves a bare U+D800 inside the inner JSON text.
    VendorStandIn::Response response = VendorStandIn::Response::text(
        R"({"candidates": [{"content": {"parts": [{"text": "{\"items\": [{\"index\": 0, \"translated_text\": \"\ud800\"}]}"}]}}]})",
        "application/json");
    m_standIn->enqueue(VendorStandIn::Operation::generateContent, response);
    const auto error = errorOf<TranscriptionError>([&] { translate({m_cues[0]}); });
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, TranscriptionError::parseError(u"Gemini 번역 JSON 응답을 읽을 수 없습니다"_s));
    // The reply had arrived, hence 0.8, but no 1.0 follows a failed parse.
    EXPECT_EQ(m_progress, (QList<double>{0.1, 0.3, 0.8}));
}

}  // namespace
