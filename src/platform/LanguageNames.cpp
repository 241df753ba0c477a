/*
 * Asks ICU for a language's display name, after letting through only a bare run of ASCII letters,
 * and turns ICU's fallback of echoing the code into no value.
 */
#include "LanguageNames.h"

#include <QLocale>

#include <unicode/uloc.h>
#include <unicode/utypes.h>

#include <array>

namespace {

bool isLanguageSubtag(const QString& code)
{
    // The capacity includes the terminating NUL, so the longest accepted code is one character
    // shorter.
    if (code.isEmpty() || code.size() > ULOC_LANG_CAPACITY - 1)
        return false;
    for (const QChar c : code) {
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')))
            return false;
    }
    return true;
}

}  // namespace

namespace LanguageNames {

std::optional<QString> displayName(const QString& code, const QString& localeName)
{
    if (!isLanguageSubtag(code))
        return std::nullopt;
    const QByteArray language = code.toLatin1();
    const QByteArray displayLocale = (localeName.isEmpty() ? QLocale::system().name() : localeName).toUtf8();

    std::array<UChar, 256> buffer{};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = uloc_getDisplayLanguage(language.constData(), displayLocale.constData(), buffer.data(),
                                                   static_cast<int32_t>(buffer.size()), &status);
    // A name too long for the buffer ends here too, as ICU reports overflow as a failure; mere
    // warnings pass.
    if (U_FAILURE(status) || length <= 0)
        return std::nullopt;
    const QString name = QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer.data()), length);

    // Without a name ICU returns the code, or its canonical form ("kor" comes back as "ko").
    char canonical[ULOC_LANG_CAPACITY] = {};
    UErrorCode languageStatus = U_ZERO_ERROR;
    uloc_getLanguage(language.constData(), canonical, ULOC_LANG_CAPACITY, &languageStatus);
    // If ICU cannot give the canonical form, only the code as passed is compared, since the
    // contents of `canonical` then mean nothing.
    if (name.compare(code, Qt::CaseInsensitive) == 0
        || (U_SUCCESS(languageStatus) && name.compare(QLatin1String(canonical), Qt::CaseInsensitive) == 0))
        return std::nullopt;
    return name;
}

}  // namespace LanguageNames
