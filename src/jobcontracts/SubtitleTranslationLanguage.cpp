/*
 * Maps each target language to its stored code and to its own name, and maps the code back.
 * Reading compares the text with rawValue of each entry in allCases, so the two must list the same
 * languages.
 */
#include "jobcontracts/SubtitleTranslationLanguage.h"

QString rawValue(SubtitleTranslationLanguage language)
{
    switch (language) {
    case SubtitleTranslationLanguage::korean: return QStringLiteral("ko");
    case SubtitleTranslationLanguage::english: return QStringLiteral("en");
    case SubtitleTranslationLanguage::japanese: return QStringLiteral("ja");
    case SubtitleTranslationLanguage::chinese: return QStringLiteral("zh");
    }
    return {};
}

// For display only: the reverse lookup knows just the codes, so "ko" gives korean while "한국어"
// gives nothing.
QString displayName(SubtitleTranslationLanguage language)
{
    switch (language) {
    case SubtitleTranslationLanguage::korean: return QStringLiteral("한국어");
    case SubtitleTranslationLanguage::english: return QStringLiteral("English");
    case SubtitleTranslationLanguage::japanese: return QStringLiteral("日本語");
    case SubtitleTranslationLanguage::chinese: return QStringLiteral("中文");
    }
    return {};
}

template <>
QList<SubtitleTranslationLanguage> allCases<SubtitleTranslationLanguage>()
{
    return {SubtitleTranslationLanguage::korean, SubtitleTranslationLanguage::english,
            SubtitleTranslationLanguage::japanese, SubtitleTranslationLanguage::chinese};
}

// Case and spacing count: "EN" or "en " gives nothing.
template <>
std::optional<SubtitleTranslationLanguage> fromRawValue<SubtitleTranslationLanguage>(const QString& text)
{
    return matchRawValue<SubtitleTranslationLanguage>(text);
}
