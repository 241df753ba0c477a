/*
 * Maps the preferences of translation jobs to typed values and back, under keys of their own, so
 * changing them leaves the transcription settings alone. Numbers are checked when read as well as
 * when stored, and an unusable one gives the default instead of the nearest limit.
 */
#include "jobcontracts/TranslationSettings.h"

#include "jobcontracts/ChunkDuration.h"
#include "platform/Preferences.h"

#include <algorithm>
#include <limits>

namespace TranslationSettings {

SubtitleTranslationVendor defaultVendor()
{
    const QString stored = Preferences::shared().stringOr(defaultVendorKey, QStringLiteral("Gemini"));
    return fromRawValue<SubtitleTranslationVendor>(stored).value_or(SubtitleTranslationVendor::gemini);
}

void setDefaultVendor(SubtitleTranslationVendor vendor)
{
    Preferences::shared().setString(defaultVendorKey, rawValue(vendor));
}

SubtitleTranslationLanguage defaultTargetLanguage()
{
    const QString stored = Preferences::shared().stringOr(defaultTargetLanguageKey, QStringLiteral("en"));
    return fromRawValue<SubtitleTranslationLanguage>(stored).value_or(SubtitleTranslationLanguage::english);
}

void setDefaultTargetLanguage(SubtitleTranslationLanguage language)
{
    Preferences::shared().setString(defaultTargetLanguageKey, rawValue(language));
}

void setChunkDurationSeconds(qint64 seconds)
{
    Preferences::shared().setInteger(chunkDurationKey, storableChunkDurationSeconds(seconds));
}

int chunkDurationSeconds()
{
    // 0 stands for "absent" and fails the range test, so it reads as 240, as do 59 and 601.
    const qint64 stored = Preferences::shared().integerOr(chunkDurationKey, 0);
    return stored >= 60 && stored <= 600 ? int(stored) : 240;
}

bool preserveLineBreaks() { return Preferences::shared().boolOr(preserveLineBreaksKey, true); }

int maxConcurrent()
{
    const qint64 stored = Preferences::shared().integerOr(maxConcurrentKey, 0);
    if (stored < 1)
        return 2;
    // The upper limit only keeps the cast to int from wrapping; it is no advice on a sensible
    // number of parallel requests.
    return int(std::min<qint64>(stored, std::numeric_limits<int>::max()));
}

}  // namespace TranslationSettings
