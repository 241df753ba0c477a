#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// The three interface languages, in the order the language choosers list them.
enum class AppLanguage { english, korean, japanese };

namespace AppLanguages {

inline constexpr std::array<AppLanguage, 3> allCases{AppLanguage::english, AppLanguage::korean,
                                                     AppLanguage::japanese};

// "en", "ko", "ja".
QString rawValue(AppLanguage language);
// Exactly "en", "ko" or "ja" (case-sensitive, untrimmed); anything else is no language.
std::optional<AppLanguage> fromRawValue(const QString& raw);

// The language chosen from the user's preferred languages when nothing valid is stored:
// the first preferred language's code; "ko" is Korean, "ja" Japanese, anything else English.
AppLanguage systemDefault();
AppLanguage systemDefault(const QStringList& preferredLanguages);

// The chooser label: flag, one space, the language's own name.
QString label(AppLanguage language);

}  // namespace AppLanguages
