/*
 * Converts the chunk states to their texts and back. Reading tries the states of allCases in turn
 * against rawValue, so a state left out of that list could be written but not read.
 */
#include "jobcontracts/TranscriptionChunk.h"

using ChunkStatus = TranscriptionChunk::ChunkStatus;

QString rawValue(ChunkStatus status)
{
    switch (status) {
    case ChunkStatus::pending: return QStringLiteral("pending");
    case ChunkStatus::processing: return QStringLiteral("processing");
    case ChunkStatus::completed: return QStringLiteral("completed");
    case ChunkStatus::failed: return QStringLiteral("failed");
    case ChunkStatus::cancelled: return QStringLiteral("cancelled");
    }
    // Reached only by a number outside the enumeration; the result is a null string.
    return {};
}

template <>
QList<ChunkStatus> allCases<ChunkStatus>()
{
    return {ChunkStatus::pending, ChunkStatus::processing, ChunkStatus::completed, ChunkStatus::failed,
            ChunkStatus::cancelled};
}

template <>
std::optional<ChunkStatus> fromRawValue<ChunkStatus>(const QString& text)
{
    return matchRawValue<ChunkStatus>(text);
}
