/*
 * Maps each spoken language to its code and to its own name, and maps the code back by searching
 * allCases for an equal rawValue.
 */
#include "jobcontracts/TranscriptionLanguage.h"

QString rawValue(TranscriptionLanguage language)
{
    switch (language) {
    case TranscriptionLanguage::korean: return QStringLiteral("ko");
    case TranscriptionLanguage::english: return QStringLiteral("en");
    case TranscriptionLanguage::japanese: return QStringLiteral("ja");
    case TranscriptionLanguage::chinese: return QStringLiteral("zh");
    }
    return {};
}

// This text also becomes part of the transcription prompt, so a change here alters the request as
// well as what the user sees.
QString displayName(TranscriptionLanguage language)
{
    switch (language) {
    case TranscriptionLanguage::korean: return QStringLiteral("한국어");
    case TranscriptionLanguage::english: return QStringLiteral("English");
    case TranscriptionLanguage::japanese: return QStringLiteral("日本語");
    case TranscriptionLanguage::chinese: return QStringLiteral("中文");
    }
    return {};
}

template <>
QList<TranscriptionLanguage> allCases<TranscriptionLanguage>()
{
    return {TranscriptionLanguage::korean, TranscriptionLanguage::english, TranscriptionLanguage::japanese,
            TranscriptionLanguage::chinese};
}

// Expects the bare code: "ja" gives japanese, while "JA", "ja-JP" and "日本語" give nothing.
template <>
std::optional<TranscriptionLanguage> fromRawValue<TranscriptionLanguage>(const QString& text)
{
    return matchRawValue<TranscriptionLanguage>(text);
}
