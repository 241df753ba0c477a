/*
 * Checks the lookup that turns a language code and a locale name into the language's name as
 * written in that locale. One table pairs codes with exact names, a second set of codes must give
 * an empty optional in three locales, and the last test ties the one-argument call to the system
 * locale.
 */
#include "platform/LanguageNames.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

TEST(LanguageNamesTest, NamesInTheGivenLocale)
{
    struct Case { const char* code; const char* locale; QString expected; };
    const Case cases[] = {
        {"ko", "en", u"Korean"_s},
        {"ja", "en_US", u"Japanese"_s},
        {"de", "en", u"German"_s},
        {"en", "ko", u"영어"_s},
        {"ja", "ko_KR", u"일본어"_s},
        {"zh", "ko", u"중국어"_s},
        {"ko", "ja", u"韓国語"_s},
        {"ja", "ja_JP", u"日本語"_s},
        {"fr", "ja", u"フランス語"_s},
        // Three-letter and upper-case codes name the same language.
        {"kor", "en", u"Korean"_s},
        {"EN", "en", u"English"_s},
    };
    for (const auto& c : cases) {
        const auto name = LanguageNames::displayName(QString::fromLatin1(c.code), QString::fromLatin1(c.locale));
        // Ends the test here on an empty optional, because the next line dereferences it.
        ASSERT_TRUE(name.has_value()) << c.code << " in " << c.locale;
        EXPECT_EQ(*name, c.expected) << c.code << " in " << c.locale;
    }
}

TEST(LanguageNamesTest, NoValueWhenTheSystemHasNoName)
{
    for (const char* locale : {"en", "ko", "ja"}) {
        for (const char* code : {"xx", "zz", "qaa", "", "ko-KR", "ko_KR", "e1"})
            EXPECT_FALSE(LanguageNames::displayName(QString::fromLatin1(code), QString::fromLatin1(locale)).has_value())
                << code << " in " << locale;
    }
}

TEST(LanguageNamesTest, DefaultsToTheSystemLocale)
{
    const auto name = LanguageNames::displayName(u"ja"_s);
    ASSERT_TRUE(name.has_value());
    // Compared with the explicit call, not with a fixed text, because the name depends on the
    // machine's locale.
    EXPECT_EQ(name, LanguageNames::displayName(u"ja"_s, QLocale::system().name()));
}

}  // namespace
