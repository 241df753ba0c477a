#pragma once

#include "jobs/TranscriptionChunkMetadata.h"
#include "jobs/VADSegment.h"

#include <QByteArray>
#include <QList>

#include <optional>

// The manifest "meta.json" of a chunk folder: the speech segments the chunks were planned from
// and one row per chunk file, in index order.
struct TranscriptionChunkManifest {
    static constexpr int currentVersion = 2;

    int version = currentVersion;
    qint64 targetChunkDuration = 0;  // whole seconds, the requested target truncated
    QList<VADSegment> vadSegments;
    QList<TranscriptionChunkMetadata> chunks;

    bool operator==(const TranscriptionChunkManifest&) const = default;

    // Keys "version", "targetChunkDuration", "vadSegments", "chunks", all required when reading.
    QJsonObject toJson() const;
    static std::optional<TranscriptionChunkManifest> fromJson(const QJsonObject& object);
    // The file's bytes: compact JSON. Readers go by the keys only.
    QByteArray encoded() const;
    static std::optional<TranscriptionChunkManifest> decode(const QByteArray& bytes);
};
