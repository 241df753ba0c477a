#include "ai/AIProviderSettings.h"

#include "platform/Preferences.h"
#include "support/TempPreferences.h"

using namespace Qt::Literals::StringLiterals;
namespace S = AIProviderSettings;

namespace {

// The fixture's secret store keeps keys in memory; the secret service itself is tested with the
// store.
class AIProviderSettingsTest : public TempPreferencesTest {};

const AIModelOption a{u"a"_s, u"A"_s};
const AIModelOption b{u"b"_s, u"B"_s};

TEST_F(AIProviderSettingsTest, ResolveRule)
{
    struct Case {
        const char* name;
        std::optional<QString> stored;
        QList<AIModelOption> options;
        std::optional<QString> fallback;
        QString expected;
    };
    const Case cases[] = {
        {"stored id in the list", u"b"_s, {a, b}, u"a"_s, u"b"_s},
        {"stored id not listed: default", u"c"_s, {a, b}, u"d"_s, u"d"_s},
        {"default used even when unlisted", std::nullopt, {a, b}, u"zzz"_s, u"zzz"_s},
        {"letter case matters", u"B"_s, {a, b}, u"a"_s, u"a"_s},
        {"empty default: first option", std::nullopt, {a, b}, u""_s, u"a"_s},
        {"no default: first option", u"c"_s, {b, a}, std::nullopt, u"b"_s},
        {"nothing at all", std::nullopt, {}, u""_s, u""_s},
        {"stored id without options", u"a"_s, {}, std::nullopt, u""_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(S::resolveModelID(c.stored, c.options, c.fallback), c.expected) << c.name;
}

TEST_F(AIProviderSettingsTest, UnreadableOrEmptyCachedListsFallBackToTheBuiltIns)
{
    const QString key = S::geminiModelListKey;
    const QList<AIModelOption>& builtIn = S::geminiFallbackModels();
    EXPECT_EQ(S::loadModelList(key, builtIn), builtIn) << "nothing stored";

    prefs().setData(key, "[]");
    EXPECT_EQ(S::loadModelList(key, builtIn), builtIn) << "empty array";
    prefs().setData(key, R"([{"id":"m"}])");
    EXPECT_EQ(S::loadModelList(key, builtIn), builtIn) << "an entry without displayName";
    prefs().setData(key, "{broken");
    EXPECT_EQ(S::loadModelList(key, builtIn), builtIn) << "not JSON";
    prefs().setString(key, R"([{"id":"m","displayName":"M"}])");
    EXPECT_EQ(S::loadModelList(key, builtIn), builtIn) << "text, not data";
    EXPECT_EQ(prefs().typeOf(key), Preferences::Type::String) << "the stored value is not repaired";

    S::saveModelList({a, b}, key);
    EXPECT_EQ(S::loadModelList(key, builtIn), (QList<AIModelOption>{a, b}));
    S::saveModelList({}, key);
    EXPECT_EQ(S::loadModelList(key, builtIn), (QList<AIModelOption>{a, b})) << "an empty list keeps the cache";
    EXPECT_EQ(reloaded().dataValue(key), AIModelOption::listToJson({a, b}));
}

TEST_F(AIProviderSettingsTest, BuiltInListsAndSelectedModels)
{
    EXPECT_EQ(S::geminiFallbackModels().first(), (AIModelOption{u"gemini-2.5-flash"_s, u"Gemini 2.5 Flash"_s}));
    EXPECT_EQ(S::geminiFallbackModels().size(), 3);
    EXPECT_EQ(S::openAIFallbackModels().last(), (AIModelOption{u"gpt-4o"_s, u"GPT-4o"_s}));
    EXPECT_EQ(S::anthropicFallbackModels().last(), (AIModelOption{u"claude-opus-4-20250514"_s, u"Claude Opus 4"_s}));

    EXPECT_EQ(S::selectedGeminiModelID(), u"gemini-2.5-flash"_s);
    EXPECT_EQ(S::selectedOpenAIModelID(), u"gpt-4o-mini"_s);
    EXPECT_EQ(S::selectedAnthropicModelID(), u"claude-sonnet-4-20250514"_s);

    prefs().setString(S::geminiSelectedModelKey, u"gemini-2.5-pro"_s);
    EXPECT_EQ(S::selectedGeminiModelID(), u"gemini-2.5-pro"_s) << "listed in the built-in list";

    // A cached list lacking the chosen id (and the default too): the default wins.
    prefs().setString(S::geminiSelectedModelKey, u"gemini-2.0-flash"_s);
    S::saveModelList({AIModelOption{u"gemini-exp"_s, u"Exp"_s}}, S::geminiModelListKey);
    EXPECT_EQ(S::selectedGeminiModelID(), u"gemini-2.5-flash"_s);
    EXPECT_EQ(prefs().stringValue(S::geminiSelectedModelKey), u"gemini-2.0-flash"_s) << "reading writes nothing";

    prefs().setString(S::anthropicSelectedModelKey, u"claude-opus-4-20250514"_s);
    EXPECT_EQ(S::selectedAnthropicModelID(), u"claude-opus-4-20250514"_s);
}

TEST_F(AIProviderSettingsTest, NormalizeAlwaysWritesTheResolvedID)
{
    prefs().setString(S::geminiSelectedModelKey, u"stale"_s);
    S::normalizeSelectedModelID(S::geminiSelectedModelKey, {a, b}, S::geminiDefaultModelID);
    EXPECT_EQ(prefs().stringValue(S::geminiSelectedModelKey), u"gemini-2.5-flash"_s);

    S::normalizeSelectedModelID(u"absent_key"_s, {}, u""_s);
    EXPECT_EQ(prefs().stringValue(u"absent_key"_s), u""_s) << "the empty result is written too";
}

TEST_F(AIProviderSettingsTest, DisplayNameOfAnUnlistedIDIsTheID)
{
    EXPECT_EQ(S::displayName(u"b"_s, {a, b}), u"B"_s);
    EXPECT_EQ(S::displayName(u"B"_s, {a, b}), u"B"_s);
    EXPECT_EQ(S::displayName(u"zz"_s, {a, b}), u"zz"_s);
}

// A pasted key with a trailing line break or spaces is stored as typed but sent trimmed; one
// that still holds a control character is not configured, so it never reaches a header.
TEST_F(AIProviderSettingsTest, KeyReadersTrimAndRefuseControlCharacters)
{
    struct Case {
        QString stored;
        QString sent;
    };
    const Case cases[] = {
        {u"AIzaKey"_s, u"AIzaKey"_s},
        {u"AIzaKey\n"_s, u"AIzaKey"_s},
        {u"  AIzaKey \r\n"_s, u"AIzaKey"_s},
        {u"\tsk-abc\u3000"_s, u"sk-abc"_s},
        {u"   "_s, u""_s},
        {u"sk-abc\r\nX-Evil: 1"_s, u""_s},
        {u"sk-\u0007abc"_s, u""_s},
        {u"sk-abc\u2028def"_s, u""_s},
        {u""_s, u""_s},
    };
    for (const Case& c : cases) {
        S::setStoredAPIKey(S::geminiAPIKeyName, c.stored);
        EXPECT_EQ(S::storedAPIKey(S::geminiAPIKeyName), c.stored);
        EXPECT_EQ(S::geminiAPIKey(), c.sent) << c.stored.toStdString();
    }
    S::setStoredAPIKey(S::anthropicAPIKeyName, u" sk-ant \n"_s);
    EXPECT_EQ(S::anthropicAPIKey(), u"sk-ant"_s);
    EXPECT_EQ(S::openAIAPIKey(), u""_s);
    EXPECT_FALSE(prefs().contains(S::anthropicAPIKeyName));
}

}  // namespace
