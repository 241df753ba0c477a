#pragma once

#include "core/ItemUuid.h"
#include "core/SubtitleCue.h"
#include "jobcontracts/RawValue.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

// One audio chunk of a transcription job. Times are seconds on the media's timeline; the core
// range is the chunk's own, the source range the audio its WAV file holds (core plus overlap).
// The result cues are timed from the start of the WAV file.
struct TranscriptionChunk {
    enum class ChunkStatus { pending, processing, completed, failed, cancelled };

    QUuid id = ItemUuid::make();
    int index = 0;
    QUrl audioFileURL;
    double coreStartTime = 0;
    double coreEndTime = 0;
    double sourceStartTime = 0;
    double sourceEndTime = 0;
    ChunkStatus status = ChunkStatus::pending;
    double progress = 0;
    QList<SubtitleCue> resultCues;
    std::optional<QString> errorMessage;
};

// The case names: "pending", "processing", "completed", "failed", "cancelled".
QString rawValue(TranscriptionChunk::ChunkStatus status);

template <>
std::optional<TranscriptionChunk::ChunkStatus> fromRawValue<TranscriptionChunk::ChunkStatus>(const QString& text);
template <>
QList<TranscriptionChunk::ChunkStatus> allCases<TranscriptionChunk::ChunkStatus>();
