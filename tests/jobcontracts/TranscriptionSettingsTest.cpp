/*
 * Checks how each transcription setting is read from and written to the preferences store. A case
 * puts a raw value under the key through a Store function, then calls the getter, so values no
 * setter would write are covered too: wrong types, unknown texts and numbers out of range. Such
 * values make the getter return its default and never fail. Setters are checked by reading the raw
 * stored value back.
 */
#include "jobcontracts/TranscriptionSettings.h"

#include "platform/Preferences.h"
#include "support/TempPreferences.h"

#include <functional>

using namespace Qt::Literals::StringLiterals;
namespace S = TranscriptionSettings;

namespace {

class TranscriptionSettingsTest : public TempPreferencesTest {};

// How a case puts a value in the store (or leaves the key absent).
using Store = std::function<void(Preferences&, const QString& key)>;
// Works because the loops remove the key before each case; doing nothing then leaves it absent.
Store absent() { return [](Preferences&, const QString&) {}; }
// The value is captured by copy because the returned function outlives the parameter.
Store text(const QString& v) { return [v](Preferences& p, const QString& k) { p.setString(k, v); }; }
Store integer(qint64 v) { return [v](Preferences& p, const QString& k) { p.setInteger(k, v); }; }
Store real(double v) { return [v](Preferences& p, const QString& k) { p.setDouble(k, v); }; }
Store boolean(bool v) { return [v](Preferences& p, const QString& k) { p.setBool(k, v); }; }

TEST_F(TranscriptionSettingsTest, EngineLanguageAndModelSizeFallBack)
{
    struct EngineCase {
        const char* name;
        Store store;
        TranscriptionEngineType expected;
    };
    // The text must match exactly, including case: "openai whisper" falls back to gemini. The
    // older Korean label is still understood when read, although setDefaultEngine writes "Whisper
    // (Local)" for the same engine.
    const EngineCase engines[] = {
        {"absent", absent(), TranscriptionEngineType::gemini},
        {"OpenAI Whisper", text(u"OpenAI Whisper"_s), TranscriptionEngineType::openai},
        {"lower case", text(u"openai whisper"_s), TranscriptionEngineType::gemini},
        {"on-device", text(u"Whisper (Local)"_s), TranscriptionEngineType::whisperLocal},
        {"older Korean label", text(u"Whisper (로컬)"_s), TranscriptionEngineType::whisperLocal},
        {"unknown", text(u"Claude"_s), TranscriptionEngineType::gemini},
        {"wrong type", integer(1), TranscriptionEngineType::gemini},
    };
    for (const EngineCase& c : engines) {
        // Clears what the case before left behind, which absent() would otherwise read.
        prefs().remove(S::defaultEngineKey);
        c.store(prefs(), S::defaultEngineKey);
        EXPECT_EQ(S::defaultEngine(), c.expected) << c.name;
    }
    for (TranscriptionEngineType engine : allCases<TranscriptionEngineType>()) {
        S::setDefaultEngine(engine);
        // Looking at the raw text as well as the getter catches a setter and a getter that are
        // wrong in the same way.
        EXPECT_EQ(prefs().stringValue(S::defaultEngineKey), rawValue(engine));
        EXPECT_EQ(S::defaultEngine(), engine);
    }
    // Pins the order of the engines as well as which ones there are.
    EXPECT_EQ(allCases<TranscriptionEngineType>(),
              (QList{TranscriptionEngineType::gemini, TranscriptionEngineType::openai, TranscriptionEngineType::whisperLocal}));
    // The stored text is tied to the label. Changing the label changes what is written to
    // preferences, so text saved under the old one must still be recognised or the engine falls
    // back to gemini.
    EXPECT_EQ(rawValue(TranscriptionEngineType::whisperLocal), kOnDeviceRecognizerLabel + u" (Local)"_s);

    struct LanguageCase {
        Store store;
        TranscriptionLanguage expected;
    };
    // Codes are case-sensitive, so "EN" is as unknown as "fr", and both give Korean.
    const LanguageCase languages[] = {
        {absent(), TranscriptionLanguage::korean},   {text(u"ja"_s), TranscriptionLanguage::japanese},
        {text(u"zh"_s), TranscriptionLanguage::chinese}, {text(u"fr"_s), TranscriptionLanguage::korean},
        {text(u"EN"_s), TranscriptionLanguage::korean},  {boolean(true), TranscriptionLanguage::korean},
    };
    for (const LanguageCase& c : languages) {
        prefs().remove(S::defaultLanguageKey);
        c.store(prefs(), S::defaultLanguageKey);
        EXPECT_EQ(S::defaultLanguage(), c.expected);
    }
    S::setDefaultLanguage(TranscriptionLanguage::english);
    EXPECT_EQ(prefs().stringValue(S::defaultLanguageKey), u"en"_s);

    struct SizeCase {
        Store store;
        WhisperModelSize expected;
    };
    // The stored form is "large-v3"; the enumerator's spelling "largeV3" is not accepted and gives
    // base.
    const SizeCase sizes[] = {
        {absent(), WhisperModelSize::base},
        {text(u"large-v3"_s), WhisperModelSize::largeV3},
        {text(u"largeV3"_s), WhisperModelSize::base},
        {text(u"tiny"_s), WhisperModelSize::base},
        {integer(2), WhisperModelSize::base},
    };
    for (const SizeCase& c : sizes) {
        prefs().remove(S::whisperModelKey);
        c.store(prefs(), S::whisperModelKey);
        EXPECT_EQ(S::whisperModelSize(), c.expected);
    }
    S::setWhisperModelSize(WhisperModelSize::medium);
    EXPECT_EQ(prefs().stringValue(S::whisperModelKey), u"medium"_s);
    EXPECT_EQ(displayName(WhisperModelSize::largeV3), u"Large V3"_s);
}

TEST_F(TranscriptionSettingsTest, ChunkLengthIsWrittenClampedToTensAndReadInRangeElse180)
{
    // Writing rounds to the nearest ten, with halves going up, and keeps the result within 60 to
    // 600: 64 gives 60, 65 gives 70, and 1000 gives 600.
    const std::pair<qint64, qint64> writes[] = {{65, 70}, {64, 60}, {595, 600}, {0, 60},
                                                {-50, 60}, {1000, 600}, {125, 130}, {180, 180}};
    for (const auto& [given, stored] : writes) {
        S::setChunkDurationSeconds(given);
        EXPECT_EQ(prefs().integerValue(S::chunkDurationKey), stored) << given;
        EXPECT_EQ(prefs().typeOf(S::chunkDurationKey), Preferences::Type::Integer);
    }

    struct ReadCase {
        const char* name;
        Store store;
        int expected;
    };
    // Reading does not repair a value as writing does. 245 comes back unrounded, and a value out
    // of range gives 180 and not the nearest limit, so a stored 59 reads as 180. The double 300.0
    // counts as a number, while the text "300" and a Boolean do not.
    const ReadCase reads[] = {
        {"absent", absent(), 180},          {"59", integer(59), 180},   {"601", integer(601), 180},
        {"60", integer(60), 60},            {"600", integer(600), 600}, {"unrounded 245", integer(245), 245},
        {"text", text(u"300"_s), 180},      {"double", real(300.0), 300}, {"bool", boolean(true), 180},
    };
    for (const ReadCase& c : reads) {
        prefs().remove(S::chunkDurationKey);
        c.store(prefs(), S::chunkDurationKey);
        EXPECT_EQ(S::chunkDurationSeconds(), c.expected) << c.name;
    }
}

TEST_F(TranscriptionSettingsTest, ConcurrencyAndGeminiTimeOutFallBack)
{
    // Anything below 1 gives the default of 3. Larger values pass unchanged, as 12 does here.
    const std::pair<Store, int> concurrency[] = {{absent(), 3},   {integer(0), 3},  {integer(-2), 3},
                                                 {integer(1), 1}, {integer(12), 12}, {text(u"5"_s), 3}};
    for (const auto& [store, expected] : concurrency) {
        prefs().remove(S::maxConcurrentKey);
        store(prefs(), S::maxConcurrentKey);
        EXPECT_EQ(S::maxConcurrent(), expected);
    }
    // The accepted range is 2 to 5. The 6 shows that a value out of range falls back to the
    // default of 2; limiting it to the range would give 5.
    const std::pair<Store, int> timeouts[] = {{absent(), 2},   {integer(1), 2}, {integer(2), 2}, {integer(3), 3},
                                              {integer(5), 5}, {integer(6), 2}, {text(u"4"_s), 2}};
    for (const auto& [store, expected] : timeouts) {
        prefs().remove(S::geminiTimeoutKey);
        store(prefs(), S::geminiTimeoutKey);
        EXPECT_EQ(S::geminiTimeoutMinutes(), expected);
    }
}

}  // namespace
