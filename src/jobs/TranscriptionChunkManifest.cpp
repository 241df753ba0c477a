/*
 * Converts a chunk manifest to JSON and back. encoded() and decode() deal with bytes and pass
 * through toJson() and fromJson(), which leave segments and rows to their own types. Reading gives
 * either a complete manifest or none.
 */
#include "jobs/TranscriptionChunkManifest.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

QJsonObject TranscriptionChunkManifest::toJson() const
{
    QJsonArray rows;
    for (const TranscriptionChunkMetadata& chunk : chunks)
        rows.append(chunk.toJson());
    return {
        {QStringLiteral("version"), version},
        {QStringLiteral("targetChunkDuration"), targetChunkDuration},
        {QStringLiteral("vadSegments"), VADSegment::listToJson(vadSegments)},
        {QStringLiteral("chunks"), rows},
    };
}

std::optional<TranscriptionChunkManifest> TranscriptionChunkManifest::fromJson(const QJsonObject& object)
{
    const QJsonValue version = object.value(QLatin1String("version"));
    const QJsonValue target = object.value(QLatin1String("targetChunkDuration"));
    const QJsonValue segments = object.value(QLatin1String("vadSegments"));
    const QJsonValue rows = object.value(QLatin1String("chunks"));
    // Accepts a JSON number without a fraction and at most 2^53 in size, up to which a double
    // holds each integer exactly: 30.0 passes, 30.5 does not. A missing key gives an undefined
    // value, which fails at isDouble().
    const auto whole = [](const QJsonValue& value) {
        return value.isDouble() && value.toDouble() == std::trunc(value.toDouble())
            && std::abs(value.toDouble()) <= 9007199254740992.0;
    };
    // These checks must precede the casts below, because casting a double that does not fit the
    // integer type is undefined. The version only has to fit an int; it is not compared with
    // currentVersion.
    if (!whole(version) || std::abs(version.toDouble()) > INT_MAX || !whole(target) || !segments.isArray()
        || !rows.isArray())
        return std::nullopt;
    TranscriptionChunkManifest manifest;
    manifest.version = int(version.toDouble());
    manifest.targetChunkDuration = qint64(target.toDouble());
    const auto decodedSegments = VADSegment::listFromJson(segments.toArray());
    if (!decodedSegments)
        return std::nullopt;
    manifest.vadSegments = *decodedSegments;
    // One bad row rejects the manifest, so the list never comes back with a gap. An empty array is
    // accepted.
    for (const QJsonValue& row : rows.toArray()) {
        const auto chunk = row.isObject() ? TranscriptionChunkMetadata::fromJson(row.toObject()) : std::nullopt;
        if (!chunk)
            return std::nullopt;
        manifest.chunks.append(*chunk);
    }
    return manifest;
}

QByteArray TranscriptionChunkManifest::encoded() const
{
    return QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
}

std::optional<TranscriptionChunkManifest> TranscriptionChunkManifest::decode(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return fromJson(document.object());
}
