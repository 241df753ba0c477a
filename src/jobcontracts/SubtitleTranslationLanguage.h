#pragma once

#include "jobcontracts/RawValue.h"

#include <QString>

// The target language of a translation job; the raw value (the language code) is also its
// identifier, its stored setting and the suffix of the saved subtitle file.
enum class SubtitleTranslationLanguage { korean, english, japanese, chinese };

// "ko", "en", "ja", "zh".
QString rawValue(SubtitleTranslationLanguage language);
// The language's own name, the same in every interface language: "한국어", "English", "日本語", "中文".
QString displayName(SubtitleTranslationLanguage language);

template <>
std::optional<SubtitleTranslationLanguage> fromRawValue<SubtitleTranslationLanguage>(const QString& text);
template <>
QList<SubtitleTranslationLanguage> allCases<SubtitleTranslationLanguage>();
