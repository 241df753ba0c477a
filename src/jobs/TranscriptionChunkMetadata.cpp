/*
 * Converts one manifest row to and from a JSON object. Reading fetches the values first and judges
 * them together, so a missing or mistyped key refuses the whole row and no default fills in for
 * it.
 */
#include "jobs/TranscriptionChunkMetadata.h"

#include <QJsonValue>

#include <cmath>

namespace {

// Gives nothing for a non-number, a fraction or a size above 2^53, which keeps the cast in range
// and exact: 1500 gives 1500, 1500.5 gives nothing.
std::optional<qint64> wholeNumber(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (number != std::trunc(number) || std::abs(number) > 9007199254740992.0)
        return std::nullopt;
    return qint64(number);
}

}  // namespace

QJsonObject TranscriptionChunkMetadata::toJson() const
{
    return {
        {QStringLiteral("index"), index},
        {QStringLiteral("audioFileName"), audioFileName},
        {QStringLiteral("startTime"), startTime},
        {QStringLiteral("endTime"), endTime},
        {QStringLiteral("duration"), duration},
        {QStringLiteral("sourceStartTimeMS"), sourceStartTimeMS},
        {QStringLiteral("sourceEndTimeMS"), sourceEndTimeMS},
    };
}

std::optional<TranscriptionChunkMetadata> TranscriptionChunkMetadata::fromJson(const QJsonObject& object)
{
    const auto index = wholeNumber(object.value(QLatin1String("index")));
    const QJsonValue name = object.value(QLatin1String("audioFileName"));
    const QJsonValue start = object.value(QLatin1String("startTime"));
    const QJsonValue end = object.value(QLatin1String("endTime"));
    const QJsonValue duration = object.value(QLatin1String("duration"));
    const auto sourceStart = wholeNumber(object.value(QLatin1String("sourceStartTimeMS")));
    const auto sourceEnd = wholeNumber(object.value(QLatin1String("sourceEndTimeMS")));
    // The index is compared while still 64 bits wide, before the narrowing to int below. The three
    // times in seconds may have fractions, so being a number is enough.
    if (!index || *index < INT_MIN || *index > INT_MAX || !name.isString() || !start.isDouble() || !end.isDouble()
        || !duration.isDouble() || !sourceStart || !sourceEnd)
        return std::nullopt;
    // The values are matched by position and must follow the declaration order of the fields; two
    // swapped doubles would still compile.
    return TranscriptionChunkMetadata{int(*index),       name.toString(), start.toDouble(), end.toDouble(),
                                      duration.toDouble(), *sourceStart,  *sourceEnd};
}
