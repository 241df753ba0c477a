/*
 * Checks how a subtitle file's base name turns into a language code and a display name, both on
 * its own and beside a video's base name. A table of names goes through subtitleLanguage and is
 * compared as whole Result values, which two fixture helpers build for a known language and for
 * the fallback. The interface language is a shared setting that decides the fallback's name, so
 * the tests set it before they compare.
 */
#include "playback/SubtitleFileLanguage.h"

#include "core/LocalizationManager.h"
#include "core/SubtitleTrack.h"
#include "support/TempPreferences.h"

#include <gtest/gtest.h>

namespace {

using SubtitleFileLanguage::Result;
using SubtitleFileLanguage::subtitleLanguage;

class SubtitleFileLanguageTest : public TempPreferencesTest {
protected:
    // The code must be one that SubtitleTrack::languageInfo knows, because its answer is
    // dereferenced here.
    static Result language(const char* code)
    {
        return Result{QString::fromLatin1(code), SubtitleTrack::languageInfo(QString::fromLatin1(code))->displayName,
                      false};
    }
    // The name is the English one, so this matches only while the interface language is English.
    static Result fallback() { return Result{QString(), QStringLiteral("Default"), true}; }
};

TEST_F(SubtitleFileLanguageTest, NamesFromTheFileNameAloneAndBesideAVideo)
{
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
    struct Case {
        const char* file;
        // With nullopt the name is judged alone, so "show_KOR" gives ko whatever stands before the
        // token. With a video, what follows the video's name must be one token: "Movie.en.forced"
        // leaves "en.forced", which names no language.
        std::optional<QString> video;
        Result expected;
    };
    const Case cases[] = {
        {"Movie.en", std::nullopt, language("en")},
        {"my-movie", std::nullopt, fallback()},
        {"show_KOR", std::nullopt, language("ko")},
        {"japanese", std::nullopt, language("ja")},
        {"Movie.ko", QStringLiteral("Movie"), language("ko")},
        {"movie", QStringLiteral("Movie"), fallback()},
        {"Movie-eng", QStringLiteral("Movie"), language("en")},
        {"Movie.en.forced", QStringLiteral("Movie"), fallback()},
        {"Movie_ja", QStringLiteral("Movie"), language("ja")},
        {"MOVIE.Fr", QStringLiteral("movie"), language("fr")},
        {"Other.ko", QStringLiteral("Movie"), fallback()},
        {"Movie.x.ko", QStringLiteral("Movie"), fallback()},  // beside a video only the whole rest counts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(subtitleLanguage(QString::fromUtf8(c.file), c.video), c.expected);
    }
    // The expected names come from the same table as the code under test, so two empty names would
    // compare equal without this check.
    EXPECT_FALSE(language("en").displayName.isEmpty());
}

TEST_F(SubtitleFileLanguageTest, DefaultNameFollowsTheInterfaceLanguage)
{
    const std::pair<AppLanguage, QString> cases[] = {
        {AppLanguage::english, QStringLiteral("Default")},
        {AppLanguage::korean, QStringLiteral("기본")},
        {AppLanguage::japanese, QStringLiteral("デフォルト")},
    };
    for (const auto& [ui, name] : cases) {
        LocalizationManager::shared().setCurrentLanguage(ui);
        EXPECT_EQ(subtitleLanguage(QStringLiteral("movie")).displayName, name);
    }
}

}  // namespace
