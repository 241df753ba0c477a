#pragma once

#include "jobcontracts/RawValue.h"

#include <QString>

// The spoken language of a transcription job; the raw value is the language code.
enum class TranscriptionLanguage { korean, english, japanese, chinese };

// "ko", "en", "ja", "zh".
QString rawValue(TranscriptionLanguage language);
// The language's own name for itself, the same in every interface language: "한국어", "English",
// "日本語", "中文". The job log and the transcription prompt show it.
QString displayName(TranscriptionLanguage language);

template <>
std::optional<TranscriptionLanguage> fromRawValue<TranscriptionLanguage>(const QString& text);
template <>
QList<TranscriptionLanguage> allCases<TranscriptionLanguage>();
