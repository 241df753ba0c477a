#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// The manifest row of one chunk file. Times are seconds on the media's timeline: the core range
// is the part of the timeline the chunk owns, the source range (in whole milliseconds) the
// audio its file holds, which starts at the file's first sample.
struct TranscriptionChunkMetadata {
    int index = 0;
    QString audioFileName;  // the file's name without folder: chunk_0000.wav
    double startTime = 0;   // core start
    double endTime = 0;     // core end
    double duration = 0;    // source end − source start
    qint64 sourceStartTimeMS = 0;
    qint64 sourceEndTimeMS = 0;

    bool operator==(const TranscriptionChunkMetadata&) const = default;

    // The field names are the keys; every key is required when reading.
    QJsonObject toJson() const;
    static std::optional<TranscriptionChunkMetadata> fromJson(const QJsonObject& object);
};
