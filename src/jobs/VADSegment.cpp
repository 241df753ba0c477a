/*
 * Converts speech segments to JSON and back. Reading yields nothing on a type mismatch, and the
 * list functions build on the single-segment ones, so both use one format.
 */
#include "jobs/VADSegment.h"

QJsonObject VADSegment::toJson() const
{
    return {{QStringLiteral("startTime"), startTime}, {QStringLiteral("endTime"), endTime}};
}

std::optional<VADSegment> VADSegment::fromJson(const QJsonObject& object)
{
    const QJsonValue start = object.value(QLatin1String("startTime"));
    const QJsonValue end = object.value(QLatin1String("endTime"));
    // A missing key reads as undefined, which is not a double, so it is refused like a string. The
    // order of the two times is not checked.
    if (!start.isDouble() || !end.isDouble())
        return std::nullopt;
    return VADSegment{start.toDouble(), end.toDouble()};
}

QJsonArray VADSegment::listToJson(const QList<VADSegment>& segments)
{
    QJsonArray array;
    for (const VADSegment& segment : segments)
        array.append(segment.toJson());
    return array;
}

std::optional<QList<VADSegment>> VADSegment::listFromJson(const QJsonArray& array)
{
    QList<VADSegment> segments;
    segments.reserve(array.size());
    for (const QJsonValue& value : array) {
        if (!value.isObject())
            return std::nullopt;
        const auto segment = fromJson(value.toObject());
        if (!segment)
            return std::nullopt;
        segments.append(*segment);
    }
    return segments;
}
