/*
 * Converts the interface language between its enum value, its stored code and its chooser label,
 * and picks a language from the system's preferences. The parameterless systemDefault gathers the
 * ordered list of preferred languages and passes it to the overload, which depends on its argument
 * alone.
 */
#include "AppLanguage.h"

#include <QLocale>

namespace AppLanguages {

QString rawValue(AppLanguage language)
{
    switch (language) {
    case AppLanguage::english: return QStringLiteral("en");
    case AppLanguage::korean: return QStringLiteral("ko");
    case AppLanguage::japanese: return QStringLiteral("ja");
    }
    // Reached only by a value outside the enum; label returns an empty string in that case.
    return QStringLiteral("en");
}

std::optional<AppLanguage> fromRawValue(const QString& raw)
{
    if (raw == QLatin1String("en"))
        return AppLanguage::english;
    if (raw == QLatin1String("ko"))
        return AppLanguage::korean;
    if (raw == QLatin1String("ja"))
        return AppLanguage::japanese;
    return std::nullopt;
}

AppLanguage systemDefault()
{
    QStringList preferred = QLocale::system().uiLanguages();
    // LANGUAGE, when set, is the user's explicit ordered preference on Linux desktops.
    const QString languageVariable = qEnvironmentVariable("LANGUAGE");
    // Replaces the system's list instead of extending it. Empty parts are dropped, so ":ko:en"
    // starts with "ko", while ":" alone leaves an empty list and so gives English.
    if (!languageVariable.isEmpty())
        preferred = languageVariable.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    return systemDefault(preferred);
}

AppLanguage systemDefault(const QStringList& preferredLanguages)
{
    // Later entries are not consulted: "fr" followed by "ko" gives English, not Korean.
    const QString first = preferredLanguages.isEmpty() ? QString() : preferredLanguages.first();
    QString code;
    if (!first.isEmpty()) {
        // Take the language subtag ourselves: QLocale maps unknown tags to "C", whose code
        // would read as English anyway, and "ko_KR.UTF-8" style names carry an encoding.
        QString tag = first;
        // "ko_KR.UTF-8" becomes "ko-KR.UTF-8", then "ko-KR", then "ko"; "ja@x" loses its modifier
        // and gives "ja".
        tag.replace(QLatin1Char('_'), QLatin1Char('-'));
        tag = tag.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
        code = tag.section(QLatin1Char('-'), 0, 0).toLower();
    }
    if (code.isEmpty())
        code = QStringLiteral("en");
    if (code == QLatin1String("ko"))
        return AppLanguage::korean;
    if (code == QLatin1String("ja"))
        return AppLanguage::japanese;
    return AppLanguage::english;
}

QString label(AppLanguage language)
{
    switch (language) {
    case AppLanguage::english: return QStringLiteral("\U0001F1FA\U0001F1F8 English");
    case AppLanguage::korean: return QStringLiteral("\U0001F1F0\U0001F1F7 한국어");
    case AppLanguage::japanese: return QStringLiteral("\U0001F1EF\U0001F1F5 日本語");
    }
    return {};
}

}  // namespace AppLanguages
