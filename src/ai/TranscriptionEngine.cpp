/*
 * Derives a chunk's duration from its file size alone and renders cues as log text; neither
 * function keeps state.
 */
#include "ai/TranscriptionEngine.h"

#include "jobcontracts/TranscriptionResponseEnvelope.h"

#include <algorithm>
#include <cmath>

qint64 estimatedChunkSeconds(qint64 wavByteCount)
{
    const qint64 audioBytes = std::max<qint64>(0, wavByteCount - 44);
    // 16000 samples of 2 bytes fill a second: 80044 bytes give 2.5, rounded to 3.
    return static_cast<qint64>(std::round(static_cast<double>(audioBytes) / 32000.0));
}

QString normalizedTranscriptionReply(const QList<SubtitleCue>& cues)
{
    TranscriptionResponseEnvelope envelope;
    for (const SubtitleCue& cue : cues)
        envelope.subtitles.append(TranscriptionResponseItem::fromCue(cue));
    return QString::fromUtf8(envelope.toPrettyJson());
}
