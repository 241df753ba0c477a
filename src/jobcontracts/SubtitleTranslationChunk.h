#pragma once

#include "core/ItemUuid.h"
#include "core/SubtitleCue.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// One time window of a translation job: the source cues it translates (in track order) and,
// once completed, the translated cues. A new chunk is pending, at progress 0, with no result
// and no message.
struct SubtitleTranslationChunk {
    enum class ChunkStatus { pending, processing, completed, failed };

    QUuid id = ItemUuid::make();
    // The number of the audio chunk it was planned from: ascending, not necessarily contiguous.
    int index = 0;
    double startTime = 0;
    double endTime = 0;
    QList<SubtitleCue> sourceCues;
    QList<SubtitleCue> translatedCues;
    ChunkStatus status = ChunkStatus::pending;
    double progress = 0;
    std::optional<QString> errorMessage;
};
