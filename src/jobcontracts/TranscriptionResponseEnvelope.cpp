/*
 * Converts a whole transcription reply to and from JSON, leaving each entry to
 * TranscriptionResponseItem. Reading is all or nothing: the first fault ends it, with the reason
 * in the caller's error text if one was passed. Only the JSON shape is checked here; times and
 * empty texts are judged later, in makeCue.
 */
#include "jobcontracts/TranscriptionResponseEnvelope.h"

#include <QJsonArray>
#include <QJsonDocument>

QJsonObject TranscriptionResponseEnvelope::toJson() const
{
    QJsonArray items;
    for (const TranscriptionResponseItem& item : subtitles)
        items.append(item.toJson());
    return QJsonObject{{QStringLiteral("subtitles"), items}};
}

QByteArray TranscriptionResponseEnvelope::toPrettyJson() const
{
    // QJsonObject keeps its keys sorted.
    return QJsonDocument(toJson()).toJson(QJsonDocument::Indented);
}

std::optional<TranscriptionResponseEnvelope> TranscriptionResponseEnvelope::fromJson(const QJsonValue& value,
                                                                                     QString* error)
{
    if (!value.isObject()) {
        if (error)
            *error = QStringLiteral("Expected to decode an object for the reply.");
        return std::nullopt;
    }
    const QJsonValue list = value.toObject().value(QLatin1String("subtitles"));
    // A missing key and an explicit null get the same message; an empty array passes and gives an
    // envelope without items.
    if (list.isUndefined() || list.isNull()) {
        if (error)
            *error = QStringLiteral("No value associated with key \"subtitles\".");
        return std::nullopt;
    }
    if (!list.isArray()) {
        if (error)
            *error = QStringLiteral("Expected to decode an array for key \"subtitles\".");
        return std::nullopt;
    }
    TranscriptionResponseEnvelope envelope;
    for (const QJsonValue& element : list.toArray()) {
        auto item = TranscriptionResponseItem::fromJson(element, error);
        // One bad item rejects the whole reply, including the items already read. The item's own
        // reader has filled in the error.
        if (!item)
            return std::nullopt;
        envelope.subtitles.append(*item);
    }
    return envelope;
}
