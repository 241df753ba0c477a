#pragma once

#include <QString>

#include <optional>

// Names of languages as the system (ICU's locale data) writes them.
namespace LanguageNames {

// The name of the language `code` ("ko", "eng", ...) in the locale `localeName` ("ko_KR", "ja",
// ...); an empty `localeName` means the user's current locale (QLocale::system()).
//
// No value when the system has no name for the code (ICU then hands the code back), and for a
// code that is not a bare language subtag of ASCII letters: ICU would read an empty code as the
// default locale's language and a tag such as "ko-KR" by its language part only.
//
// Reads only immutable locale data: safe on any thread. Never fails otherwise.
std::optional<QString> displayName(const QString& code, const QString& localeName = {});

}  // namespace LanguageNames
