/*
 * Checks how audio tracks become menu entries: a language code from the track's tag, a name from
 * its title, language or position, and the index of the selected track. The names follow the
 * application language, so the naming test sets it on the shared manager before each call to
 * describe.
 */
#include "playback/AudioTrackDescriptions.h"

#include "core/LocalizationManager.h"
#include "support/TempPreferences.h"

namespace {

class AudioTrackDescriptionsTest : public TempPreferencesTest {};

TEST_F(AudioTrackDescriptionsTest, LanguageCodeOfATag)
{
    // Three-letter tags shrink to two letters whatever their case, an undetermined or empty tag
    // gives an empty code, and a tag with no short form, such as qaa, comes back unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"eng", "en"}, {"en", "en"}, {"jpn", "ja"}, {"JPN", "ja"}, {"kor", "ko"},
        {"ger", "de"}, {"und", ""},  {"", ""},      {"qaa", "qaa"},
    };
    for (const auto& [tag, code] : cases)
        EXPECT_EQ(AudioTrackDescriptions::languageCode(QString::fromUtf8(tag)), QString::fromUtf8(code)) << tag;
}

TEST_F(AudioTrackDescriptionsTest, NamesFromTitleLanguageOrPosition)
{
    // The third track stays default-constructed, so only its position is left to name it: index 2
    // reads as "Track 3".
    QList<AudioTrack> tracks(3);
    tracks[0].title = QStringLiteral("Director's commentary");
    tracks[0].language = QStringLiteral("eng");
    tracks[1].language = QStringLiteral("kor");
    tracks[1].isSelected = true;
    struct Case {
        AppLanguage language;
        QString untitledKorean;
        QString untagged;
    };
    const Case cases[] = {
        {AppLanguage::english, QStringLiteral("Korean"), QStringLiteral("Track 3")},
        {AppLanguage::japanese, QStringLiteral("韓国語"), QStringLiteral("トラック 3")},
    };
    for (const Case& c : cases) {
        LocalizationManager::shared().setCurrentLanguage(c.language);
        const auto infos = AudioTrackDescriptions::describe(tracks);
        ASSERT_EQ(infos.size(), 3);
        EXPECT_EQ(infos[0].name, QStringLiteral("Director's commentary"));
        EXPECT_EQ(infos[0].displayName, QStringLiteral("Director's commentary (English)"));
        EXPECT_EQ(infos[1].name, c.untitledKorean);
        // The parentheses hold the language's own name, so they stay the same in both application
        // languages.
        EXPECT_EQ(infos[1].displayName, c.untitledKorean + QStringLiteral(" (한국어)"));
        EXPECT_EQ(infos[2].name, c.untagged);
        EXPECT_EQ(infos[2].displayName, c.untagged) << "no language, nothing in parentheses";
        EXPECT_EQ(infos[2].languageCode, QString());
        EXPECT_EQ(infos[2].index, 2);
        EXPECT_NE(infos[0].id, infos[1].id);
    }
    EXPECT_EQ(AudioTrackDescriptions::selectedIndex(tracks), 1);
    tracks[1].isSelected = false;
    EXPECT_EQ(AudioTrackDescriptions::selectedIndex(tracks), std::nullopt);
}

}  // namespace
