#pragma once

#include "jobcontracts/RawValue.h"

#include <QString>

// The AI vendor of a translation job; the raw value is also its identifier and stored setting.
enum class SubtitleTranslationVendor { gemini, openAI, anthropic };

// "Gemini", "OpenAI", "Anthropic Claude".
QString rawValue(SubtitleTranslationVendor vendor);

template <>
std::optional<SubtitleTranslationVendor> fromRawValue<SubtitleTranslationVendor>(const QString& text);
template <>
QList<SubtitleTranslationVendor> allCases<SubtitleTranslationVendor>();
