#pragma once

#include "jobcontracts/TranscriptionEngineType.h"
#include "jobcontracts/TranscriptionLanguage.h"
#include "jobcontracts/WhisperModelSize.h"

#include <QString>

// The stored defaults of transcription jobs, read from Preferences at every call (nothing is
// cached). Readers never fail: a missing value, a value of another type or an unrecognised
// text reads as the default. Main thread only.
namespace TranscriptionSettings {

inline const QString defaultEngineKey = QStringLiteral("transcription_default_engine");
inline const QString defaultLanguageKey = QStringLiteral("transcription_default_language");
inline const QString whisperModelKey = QStringLiteral("transcription_whisper_model");
inline const QString chunkDurationKey = QStringLiteral("transcription_chunk_duration_seconds");
inline const QString maxConcurrentKey = QStringLiteral("transcription_max_concurrent");
inline const QString geminiTimeoutKey = QStringLiteral("transcription_gemini_timeout_minutes");

// gemini when absent or unrecognised; the older labels of the on-device engine
// ("Whisper (로컬)", the recogniser label + " (로컬)") read as whisperLocal.
TranscriptionEngineType defaultEngine();
void setDefaultEngine(TranscriptionEngineType engine);
// korean when absent or unrecognised.
TranscriptionLanguage defaultLanguage();
void setDefaultLanguage(TranscriptionLanguage language);
// base when absent or unrecognised.
WhisperModelSize whisperModelSize();
void setWhisperModelSize(WhisperModelSize size);

// Stores the value clamped to 60...600 and rounded to the nearest 10 (halves away from zero).
void setChunkDurationSeconds(qint64 seconds);
// The stored integer when it lies in 60...600, else 180.
int chunkDurationSeconds();
// The number of chunks transcribed at once: the stored value, 3 when it is below 1; no upper bound.
int maxConcurrent();
// The Gemini request time-out in minutes: the stored value when it lies in 2...5, else 2.
int geminiTimeoutMinutes();

}  // namespace TranscriptionSettings
