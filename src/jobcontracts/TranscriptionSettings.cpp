/*
 * Maps preference values to typed settings and back: enum settings are stored as their raw text,
 * the others as integers. Each reader checks what it finds again, so a value stored by other means
 * cannot bring an out-of-range number or an unknown enum into a job.
 */
#include "jobcontracts/TranscriptionSettings.h"

#include "jobcontracts/ChunkDuration.h"
#include "platform/Preferences.h"

#include <algorithm>
#include <limits>

namespace TranscriptionSettings {

TranscriptionEngineType defaultEngine()
{
    const QString stored = Preferences::shared().stringOr(defaultEngineKey, QStringLiteral("Gemini"));
    // These labels are tested before the raw values and the stored text is left as it is, so the
    // mapping has to stay for as long as such a preference may exist.
    if (stored == QStringLiteral("Whisper (로컬)") || stored == kOnDeviceRecognizerLabel + QStringLiteral(" (로컬)"))
        return TranscriptionEngineType::whisperLocal;
    return fromRawValue<TranscriptionEngineType>(stored).value_or(TranscriptionEngineType::gemini);
}

void setDefaultEngine(TranscriptionEngineType engine) { Preferences::shared().setString(defaultEngineKey, rawValue(engine)); }

TranscriptionLanguage defaultLanguage()
{
    const QString stored = Preferences::shared().stringOr(defaultLanguageKey, QStringLiteral("ko"));
    return fromRawValue<TranscriptionLanguage>(stored).value_or(TranscriptionLanguage::korean);
}

void setDefaultLanguage(TranscriptionLanguage language)
{
    Preferences::shared().setString(defaultLanguageKey, rawValue(language));
}

WhisperModelSize whisperModelSize()
{
    const QString stored = Preferences::shared().stringOr(whisperModelKey, QStringLiteral("base"));
    return fromRawValue<WhisperModelSize>(stored).value_or(WhisperModelSize::base);
}

void setWhisperModelSize(WhisperModelSize size) { Preferences::shared().setString(whisperModelKey, rawValue(size)); }

void setChunkDurationSeconds(qint64 seconds) { Preferences::shared().setInteger(chunkDurationKey, storableChunkDurationSeconds(seconds)); }

int chunkDurationSeconds()
{
    // The fallback 0 lies outside the range, so an absent value takes the same path as a bad one.
    // Only the range is checked: 125 is returned as it stands, 59 reads as 180.
    const qint64 stored = Preferences::shared().integerOr(chunkDurationKey, 0);
    return stored >= 60 && stored <= 600 ? int(stored) : 180;
}

int maxConcurrent()
{
    const qint64 stored = Preferences::shared().integerOr(maxConcurrentKey, 0);
    if (stored < 1)
        return 3;
    // Limited before the cast, which would otherwise wrap: 5,000,000,000 reads as 2,147,483,647.
    return int(std::min<qint64>(stored, std::numeric_limits<int>::max()));
}

int geminiTimeoutMinutes()
{
    const qint64 stored = Preferences::shared().integerOr(geminiTimeoutKey, 0);
    // A value outside the range gives the default, not the nearest limit: 6 reads as 2, not 5.
    return stored >= 2 && stored <= 5 ? int(stored) : 2;
}

}  // namespace TranscriptionSettings
