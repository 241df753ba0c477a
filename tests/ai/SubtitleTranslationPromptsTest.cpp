/*
 * Pins the texts and JSON that the translation prompts are made of. Preferences choose the
 * optional rules, so the fixture sets them before each prompt is built and the functions read them
 * at call time. Whole prompts are compared with files on disk, while the rules block, the input
 * JSON and the response schema are compared with literals. The two sample cues carry quotes, a
 * line break and outer spaces so that escaping and unwanted trimming show up.
 */
#include "ai/SubtitleTranslationPrompts.h"

#include "AITestSupport.h"
#include "core/TranscriptionError.h"
#include "jobcontracts/TranslationSettings.h"
#include "platform/Preferences.h"
#include "support/TempPreferences.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
namespace P = SubtitleTranslationPrompts;
using Lang = SubtitleTranslationLanguage;

namespace {

// Opened without text mode, so line endings are compared exactly as stored and a checkout that
// converts them would break the tests.
QString golden(const QString& name)
{
    QFile file(QStringLiteral(AI_TEST_DATA_DIR "/") + name);
    // An ASSERT needs a function returning void, so a missing file is reported here and the
    // comparison then runs against an empty string.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return QString::fromUtf8(file.readAll());
}

// The speaker is set so that the tests would notice if it slipped into a prompt or the input JSON.
SubtitleCue cue(const QString& text, double start = 0, double end = 1)
{
    return SubtitleCue{QUuid::createUuid(), start, end, text, u"speaker"_s};
}

class SubtitleTranslationPromptsTest : public TempPreferencesTest {
protected:
    // An empty optional removes the key instead of storing false, which is how a test reaches the
    // default. The custom text is stored in every case, even when its switch is off.
    void setRules(std::optional<bool> preserve, std::optional<bool> customOn, const QString& custom)
    {
        if (preserve)
            prefs().setBool(TranslationSettings::preserveLineBreaksKey, *preserve);
        else
            prefs().remove(TranslationSettings::preserveLineBreaksKey);
        if (customOn)
            prefs().setBool(P::customPromptEnabledKey, *customOn);
        else
            prefs().remove(P::customPromptEnabledKey);
        prefs().setString(P::customPromptKey, custom);
    }

    const QList<SubtitleCue> m_cues{cue(u"Say \"hi\""_s), cue(u" 안녕\n하세요 "_s, 3, 4)};
};

// The golden files hold each prompt byte for byte, written out from the prompt texts by hand.
TEST_F(SubtitleTranslationPromptsTest, GoldenPromptsForEachRuleVariant)
{
    struct Case {
        const char* golden;
        std::optional<bool> preserve;
        std::optional<bool> customOn;
        QString custom;
    };
    // The first row has neither switch stored and expects the same file as preserve on and custom
    // off, so those are the defaults. The second and third rows show that custom text has no
    // effect while disabled or when it is only whitespace.
    const Case cases[] = {
        {"gemini_preserve.txt", std::nullopt, std::nullopt, u"ignored: never enabled"_s},
        {"gemini_preserve.txt", true, false, u"ignored: disabled"_s},
        {"gemini_preserve.txt", true, true, u" \n  \n"_s},  // blank instructions add nothing
        {"gemini_plain.txt", false, false, u""_s},
        {"gemini_preserve_custom.txt", true, true, u"  Keep honorifics  "_s},
        {"gemini_custom_multiline.txt", false, true, u"\n Use polite forms.\n\n  Keep names in Latin letters.  \n"_s},
    };
    for (const Case& c : cases) {
        setRules(c.preserve, c.customOn, c.custom);
        EXPECT_EQ(P::geminiPrompt(m_cues, Lang::japanese), golden(QString::fromLatin1(c.golden))) << c.golden;
    }

    // The vendors with separate system and user prompts get one combined variant; the rule
    // switches were already walked through above.
    setRules(true, true, u"  Keep honorifics  "_s);
    EXPECT_EQ(P::anthropicSystemPrompt(Lang::japanese), golden(u"anthropic_system_preserve_custom.txt"_s));
    EXPECT_EQ(P::anthropicUserPrompt(m_cues, Lang::japanese), golden(u"anthropic_user.txt"_s));
    EXPECT_EQ(P::openAISystemPrompt(Lang::japanese), golden(u"openai_system_preserve_custom.txt"_s));
    EXPECT_EQ(P::openAIUserPrompt(m_cues, Lang::japanese), golden(u"openai_user.txt"_s));

    // With both rules off, the system prompts must end with their last fixed sentence and one line
    // break, leaving no empty rules block behind.
    setRules(false, false, u""_s);
    EXPECT_TRUE(P::anthropicSystemPrompt(Lang::korean).endsWith(u"Produce concise subtitle-ready text only.\n"_s));
    EXPECT_TRUE(P::openAISystemPrompt(Lang::korean).endsWith(u"Produce subtitle-friendly text only.\n"_s));
}

TEST_F(SubtitleTranslationPromptsTest, RulesBlockAndCustomInstructions)
{
    setRules(true, true, u"  Keep honorifics  "_s);
    // The instructions alone start with a line break. In extraRules() the block follows the
    // preserve rule on the next line, and without that rule the leading break is gone, as the next
    // case shows.
    EXPECT_EQ(P::customInstructions(), u"\nAdditional user instructions:\nKeep honorifics"_s);
    EXPECT_EQ(P::extraRules(), u"- Preserve line breaks when they meaningfully separate subtitle lines.\n"
                               u"Additional user instructions:\nKeep honorifics"_s);
    setRules(false, true, u"x"_s);
    EXPECT_EQ(P::extraRules(), u"Additional user instructions:\nx"_s);
    // Whitespace counts as no instructions, so the heading is dropped along with the text.
    setRules(false, true, u"\t\n"_s);
    EXPECT_EQ(P::customInstructions(), u""_s);
    EXPECT_EQ(P::extraRules(), u""_s);
}

TEST_F(SubtitleTranslationPromptsTest, InputJSON)
{
    const QString json = P::inputJSON(m_cues);
    // Fixes the exact layout: two-space indentation, index before text, and no line break after
    // the closing bracket. Non-ASCII letters stay as they are.
    EXPECT_EQ(json, u"[\n  {\n    \"index\": 0,\n    \"text\": \"Say \\\"hi\\\"\"\n  },\n"
                    u"  {\n    \"index\": 1,\n    \"text\": \" 안녕\\n하세요 \"\n  }\n]"_s);
    // It reads back as the items: positions, texts untouched, nothing else of the cue.
    const QJsonArray items = QJsonDocument::fromJson(json.toUtf8()).array();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[1].toObject(), (QJsonObject{{"index", 1}, {"text", " 안녕\n하세요 "}}));
    const QList<SubtitleTranslationRequestItem> expected{{0, u"Say \"hi\""_s}, {1, u" 안녕\n하세요 "_s}};
    EXPECT_EQ(P::requestItems(m_cues), expected);

    // Empty input is spelled [] on one line, without the line breaks used for a filled array.
    EXPECT_EQ(P::inputJSON({}), u"[]"_s);
    EXPECT_TRUE(P::openAIUserPrompt({}, Lang::english).endsWith(u"Input:\n[]"_s)) << "the prompt is still built";

    // Tab and U+0001 must be escaped inside a JSON string; parsing the result back shows that they
    // survive without pinning which escape form is used.
    const QString control = P::inputJSON({cue(u"tab\there \u0001"_s)});
    EXPECT_EQ(QJsonDocument::fromJson(control.toUtf8()).array().at(0).toObject().value("text").toString(), u"tab\there \u0001"_s);

    QString lone = u"broken "_s;
    // A high surrogate without its partner is not valid Unicode and has no UTF-8 form. The valid
    // cue before it shows that one bad text fails the whole input and is not skipped or replaced.
    lone.append(QChar(0xD800));
    const auto error = errorOf<TranscriptionError>([&] { P::inputJSON({cue(u"fine"_s), cue(lone)}); });
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, TranscriptionError::parseError(u"번역 입력 JSON을 만들 수 없습니다"_s));
}

TEST(SubtitleTranslationPrompts, LanguageNamesAndSchema)
{
    EXPECT_EQ(P::promptName(Lang::korean), u"한국어"_s);
    EXPECT_EQ(P::promptName(Lang::english), u"English"_s);
    EXPECT_EQ(P::promptName(Lang::japanese), u"日本語"_s);
    EXPECT_EQ(P::promptName(Lang::chinese), u"中文"_s);

    // This schema uses upper-case type names and has no additionalProperties, unlike the strict
    // one sent to OpenAI, so the two cannot be swapped.
    const QJsonObject expected = QJsonDocument::fromJson(R"({
        "type": "OBJECT",
        "properties": {"items": {"type": "ARRAY", "items": {
            "type": "OBJECT",
            "properties": {"index": {"type": "INTEGER"}, "translated_text": {"type": "STRING"}},
            "required": ["index", "translated_text"]}}},
        "required": ["items"]})").object();
    // Guards against a malformed literal, which would parse to an empty object and make the
    // comparison below meaningless.
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(P::responseSchema(), expected);
}

}  // namespace
