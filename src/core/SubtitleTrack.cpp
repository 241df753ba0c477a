/*
 * Looks up subtitle languages in one fixed table: languageInfo turns a token into a code and a
 * name, and flagEmoji turns a code into a flag. Both lower-case their input first, so the table's
 * codes and tokens must be lower case.
 */
#include "SubtitleTrack.h"

#include "platform/LanguageNames.h"

namespace {

struct Language {
    const char* code;
    // Slots a row does not fill are null, which is why languageInfo tests each pointer before
    // comparing.
    const char* tokens[4];
    const char* region;  // of the flag shown for the language
};

const Language languages[] = {
    {"ko", {"ko", "kor", "korean"}, "KR"},
    {"en", {"en", "eng", "english"}, "US"},
    {"ja", {"ja", "jpn", "japanese"}, "JP"},
    {"zh", {"zh", "zho", "chi", "chinese"}, "CN"},
    {"es", {"es", "spa", "spanish"}, "ES"},
    {"fr", {"fr", "fra", "french"}, "FR"},
    {"de", {"de", "deu", "german"}, "DE"},
    {"pt", {"pt", "por", "portuguese"}, "BR"},
    {"ru", {"ru", "rus", "russian"}, "RU"},
    {"it", {"it", "ita", "italian"}, "IT"},
};

// Shifts each letter into the regional indicator symbols, which start at U+1F1E6 for A. "KR" gives
// U+1F1F0 (K is 10 after A) and U+1F1F7 (R is 17 after A), shown together as one flag. Only the
// letters A to Z in upper case work.
QString regionalIndicators(const char* region)
{
    QString flag;
    for (const char* c = region; *c; ++c)
        flag += QString::fromUcs4(std::array<char32_t, 1>{char32_t(0x1F1E6 + (*c - 'A'))}.data(), 1);
    return flag;
}

}  // namespace

std::optional<SubtitleTrack::LanguageInfo> SubtitleTrack::languageInfo(const QString& token, const QString& localeName)
{
    const QString lowered = token.toLower();
    for (const Language& language : languages) {
        for (const char* accepted : language.tokens) {
            if (accepted && lowered == QLatin1String(accepted)) {
                const QString code = QLatin1String(language.code);
                return LanguageInfo{code, LanguageNames::displayName(code, localeName).value_or(code.toUpper())};
            }
        }
    }
    return std::nullopt;
}

QString SubtitleTrack::flagEmoji(const QString& languageCode)
{
    const QString lowered = languageCode.toLower();
    // Compares the code column only, so "kor" gets the globe although languageInfo accepts it.
    for (const Language& language : languages)
        if (lowered == QLatin1String(language.code))
            return regionalIndicators(language.region);
    return QStringLiteral("\U0001F310");
}
