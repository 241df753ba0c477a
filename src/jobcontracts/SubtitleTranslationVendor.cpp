/*
 * Converts translation vendors to their stored texts and back, the way back being a search through
 * allCases by rawValue.
 */
#include "jobcontracts/SubtitleTranslationVendor.h"

QString rawValue(SubtitleTranslationVendor vendor)
{
    switch (vendor) {
    case SubtitleTranslationVendor::gemini: return QStringLiteral("Gemini");
    case SubtitleTranslationVendor::openAI: return QStringLiteral("OpenAI");
    case SubtitleTranslationVendor::anthropic: return QStringLiteral("Anthropic Claude");
    }
    return {};
}

template <>
QList<SubtitleTranslationVendor> allCases<SubtitleTranslationVendor>()
{
    return {SubtitleTranslationVendor::gemini, SubtitleTranslationVendor::openAI, SubtitleTranslationVendor::anthropic};
}

// The text must match in full: "Anthropic Claude" gives anthropic, while "Anthropic" or "gemini"
// gives nothing.
template <>
std::optional<SubtitleTranslationVendor> fromRawValue<SubtitleTranslationVendor>(const QString& text)
{
    return matchRawValue<SubtitleTranslationVendor>(text);
}
