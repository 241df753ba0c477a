/*
 * Pins the lookups that turn a language token into a code with a display name and a code into a
 * flag, and the equality of whole tracks. The token lookup returns an empty optional for a token
 * it does not know, while the flag lookup falls back to a globe emoji. Equality is checked on
 * copies of one track, each changed in a single field.
 */
#include "core/SubtitleTrack.h"

#include <gtest/gtest.h>

namespace {

// A null code marks a token that must be rejected. Case is ignored but the match is otherwise
// exact: " ko" fails on its leading space. The country codes kr, jp and cn are not accepted as
// languages, and chi is taken while ger and fre are not.
TEST(SubtitleTrackTest, LanguageTokensTable)
{
    struct Case { const char* token; const char* code; };
    const Case cases[] = {
        {"ko", "ko"}, {"KOR", "ko"}, {"Korean", "ko"}, {"kOrEaN", "ko"},
        {"en", "en"}, {"eng", "en"}, {"ENGLISH", "en"},
        {"ja", "ja"}, {"jpn", "ja"}, {"japanese", "ja"},
        {"chi", "zh"}, {"zho", "zh"}, {"zh", "zh"}, {"chinese", "zh"},
        {"spa", "es"}, {"fra", "fr"}, {"french", "fr"}, {"deu", "de"}, {"german", "de"},
        {"portuguese", "pt"}, {"por", "pt"}, {"rus", "ru"}, {"italian", "it"}, {"ita", "it"},
        {"kr", nullptr}, {"jp", nullptr}, {"cn", nullptr}, {" ko", nullptr}, {"", nullptr},
        {"ger", nullptr}, {"fre", nullptr},
    };
    for (const auto& c : cases) {
        const auto info = SubtitleTrack::languageInfo(QString::fromUtf8(c.token), "en_US");
        if (!c.code) {
            EXPECT_FALSE(info) << '"' << c.token << '"';
            continue;
        }
        ASSERT_TRUE(info) << c.token;
        EXPECT_EQ(info->code, QLatin1String(c.code)) << c.token;
    }
}

TEST(SubtitleTrackTest, DisplayNamesComeFromTheSystemLocale)
{
    EXPECT_EQ(SubtitleTrack::languageInfo("ja", "en_US")->displayName, QStringLiteral("Japanese"));
    EXPECT_EQ(SubtitleTrack::languageInfo("jpn", "ko_KR")->displayName, QStringLiteral("일본어"));
    EXPECT_EQ(SubtitleTrack::languageInfo("German", "ja_JP")->displayName, QStringLiteral("ドイツ語"));
    // Without an explicit locale the user's current one names it; some name is always given.
    const auto current = SubtitleTrack::languageInfo("ru");
    ASSERT_TRUE(current);
    EXPECT_FALSE(current->displayName.isEmpty());
}

TEST(SubtitleTrackTest, FlagsForTwoLetterCodesOnly)
{
    // The flag is UTF-32 because it is a pair of regional indicators outside the 16-bit range: pt
    // expects the indicators B and R, so Brazil.
    struct Case { const char* code; const char32_t* flag; };
    const Case cases[] = {
        {"ko", U"\U0001F1F0\U0001F1F7"}, {"EN", U"\U0001F1FA\U0001F1F8"}, {"ja", U"\U0001F1EF\U0001F1F5"},
        {"zh", U"\U0001F1E8\U0001F1F3"}, {"es", U"\U0001F1EA\U0001F1F8"}, {"fr", U"\U0001F1EB\U0001F1F7"},
        {"de", U"\U0001F1E9\U0001F1EA"}, {"pt", U"\U0001F1E7\U0001F1F7"}, {"ru", U"\U0001F1F7\U0001F1FA"},
        {"It", U"\U0001F1EE\U0001F1F9"},
        {"", U"\U0001F310"}, {"xx", U"\U0001F310"}, {"kor", U"\U0001F310"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SubtitleTrack::flagEmoji(c.code), QString::fromUcs4(c.flag)) << c.code;
}

TEST(SubtitleTrackTest, EqualityCoversCuesAndCurrentText)
{
    SubtitleTrack track{QUuid::createUuid(), "ko", "Korean", QUrl::fromLocalFile("/v/a.ko.srt"),
                        SubtitleTrackSource::autoDetected, {{QUuid::createUuid(), 0, 1, "a", std::nullopt}}, true, ""};
    SubtitleTrack showing = track;
    showing.currentText = "a";
    EXPECT_NE(showing, track);
    SubtitleTrack otherCue = track;
    // Text and times stay the same, so the cue's id alone must make the tracks differ.
    otherCue.cues[0].id = QUuid::createUuid();
    EXPECT_NE(otherCue, track);
    EXPECT_EQ(SubtitleTrack(track), track);
}

}  // namespace
