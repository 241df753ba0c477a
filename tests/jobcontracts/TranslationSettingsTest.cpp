/*
 * Checks the translation settings against a preferences store, first empty and then with values
 * written straight under their keys. Unknown texts, wrong types and numbers out of range read as
 * the default, whereas the chunk length setter rounds and limits what it is given. Within the
 * second test each write replaces the one before, so the order of the steps matters.
 */
#include "jobcontracts/TranslationSettings.h"

#include "platform/Preferences.h"
#include "support/TempPreferences.h"

using namespace Qt::Literals::StringLiterals;
namespace S = TranslationSettings;

namespace {

class TranslationSettingsTest : public TempPreferencesTest {};

TEST_F(TranslationSettingsTest, AnEmptyStoreGivesTheDefaults)
{
    // Nothing is written first, so these checks rely on the fixture starting with an empty store.
    EXPECT_EQ(S::defaultVendor(), SubtitleTranslationVendor::gemini);
    EXPECT_EQ(S::defaultTargetLanguage(), SubtitleTranslationLanguage::english);
    EXPECT_EQ(S::chunkDurationSeconds(), 240);
    EXPECT_TRUE(S::preserveLineBreaks());
    EXPECT_EQ(S::maxConcurrent(), 2);
}

TEST_F(TranslationSettingsTest, StoredValuesInAndOutOfRange)
{
    // The whole stored text has to match: "Anthropic Claude" is known, but "Anthropic" alone gives
    // gemini.
    const std::pair<QString, SubtitleTranslationVendor> vendors[] = {
        {u"OpenAI"_s, SubtitleTranslationVendor::openAI},
        {u"openai"_s, SubtitleTranslationVendor::gemini},
        {u"Anthropic Claude"_s, SubtitleTranslationVendor::anthropic},
        {u"Anthropic"_s, SubtitleTranslationVendor::gemini},
    };
    for (const auto& [stored, expected] : vendors) {
        prefs().setString(S::defaultVendorKey, stored);
        EXPECT_EQ(S::defaultVendor(), expected) << stored.toStdString();
    }
    prefs().setInteger(S::defaultVendorKey, 2);
    EXPECT_EQ(S::defaultVendor(), SubtitleTranslationVendor::gemini) << "wrong type";
    S::setDefaultVendor(SubtitleTranslationVendor::anthropic);
    EXPECT_EQ(prefs().stringValue(S::defaultVendorKey), u"Anthropic Claude"_s);

    prefs().setString(S::defaultTargetLanguageKey, u"fr"_s);
    EXPECT_EQ(S::defaultTargetLanguage(), SubtitleTranslationLanguage::english);
    prefs().setString(S::defaultTargetLanguageKey, u"ja"_s);
    EXPECT_EQ(S::defaultTargetLanguage(), SubtitleTranslationLanguage::japanese);
    S::setDefaultTargetLanguage(SubtitleTranslationLanguage::chinese);
    EXPECT_EQ(prefs().stringValue(S::defaultTargetLanguageKey), u"zh"_s);

    // Rounds to the nearest ten within 60 to 600: 64 goes down to 60, 65 up to 70, and 10000 stops
    // at 600.
    const std::pair<qint64, qint64> writes[] = {{0, 60},  {59, 60},   {60, 60},   {64, 60},
                                                {65, 70}, {599, 600}, {10000, 600}};
    for (const auto& [given, stored] : writes) {
        S::setChunkDurationSeconds(given);
        EXPECT_EQ(prefs().integerValue(S::chunkDurationKey), stored) << given;
    }
    // A stored value out of range gives the default of 240, not the nearest limit: 610 does not
    // become 600.
    const std::pair<qint64, int> reads[] = {{30, 240}, {610, 240}, {600, 600}, {60, 60}};
    for (const auto& [stored, expected] : reads) {
        prefs().setInteger(S::chunkDurationKey, stored);
        EXPECT_EQ(S::chunkDurationSeconds(), expected) << stored;
    }
    // 300 would be in range as a number, so getting 240 can only come from the type.
    prefs().setString(S::chunkDurationKey, u"300"_s);
    EXPECT_EQ(S::chunkDurationSeconds(), 240);

    prefs().setBool(S::preserveLineBreaksKey, false);
    EXPECT_FALSE(S::preserveLineBreaks());
    // The false stored just before is replaced by a text, so the default of true must come back.
    prefs().setString(S::preserveLineBreaksKey, u"false"_s);
    EXPECT_TRUE(S::preserveLineBreaks()) << "a text is not a Boolean";

    // Zero and negative counts give the default of 2, while 1 is the smallest value kept.
    const std::pair<qint64, int> concurrency[] = {{0, 2}, {-1, 2}, {1, 1}, {4, 4}};
    for (const auto& [stored, expected] : concurrency) {
        prefs().setInteger(S::maxConcurrentKey, stored);
        EXPECT_EQ(S::maxConcurrent(), expected) << stored;
    }
}

}  // namespace
