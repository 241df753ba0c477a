#pragma once

#include "jobcontracts/SubtitleTranslationLanguage.h"
#include "jobcontracts/SubtitleTranslationVendor.h"

#include <QString>

// The stored defaults of translation jobs, read from Preferences at every call. Readers never
// fail: a missing value, a value of another type or an unrecognised text reads as the default.
// Main thread only.
namespace TranslationSettings {

inline const QString defaultVendorKey = QStringLiteral("subtitle_translation_default_vendor");
inline const QString defaultTargetLanguageKey = QStringLiteral("subtitle_translation_default_target_language");
inline const QString chunkDurationKey = QStringLiteral("subtitle_translation_chunk_duration_seconds");
inline const QString preserveLineBreaksKey = QStringLiteral("subtitle_translation_preserve_line_breaks");
inline const QString maxConcurrentKey = QStringLiteral("subtitle_translation_max_concurrent");

// gemini when absent or unrecognised (exact, case-sensitive match).
SubtitleTranslationVendor defaultVendor();
void setDefaultVendor(SubtitleTranslationVendor vendor);
// english when absent or unrecognised.
SubtitleTranslationLanguage defaultTargetLanguage();
void setDefaultTargetLanguage(SubtitleTranslationLanguage language);
// Stores the value clamped to 60...600 and rounded to the nearest 10 (halves away from zero).
void setChunkDurationSeconds(qint64 seconds);
// The stored integer when it lies in 60...600, else 240.
int chunkDurationSeconds();
// True when absent.
bool preserveLineBreaks();
// The stored value when above 0, else 2.
int maxConcurrent();

}  // namespace TranslationSettings
