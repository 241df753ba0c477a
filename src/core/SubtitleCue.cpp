/*
 * Converts subtitle cues to JSON objects and back, singly and in lists. Decoding checks the type
 * of every value before it fills a cue and reports failure as an empty optional. The list
 * functions run the single-cue functions element by element and keep the order.
 */
#include "SubtitleCue.h"

#include "core/MediaItem.h"

QJsonObject SubtitleCue::toJson() const
{
    QJsonObject object{{"id", JsonForm::uuidToJson(id)},
                       {"startTime", startTime},
                       {"endTime", endTime},
                       {"text", text}};
    // The key is left out rather than written as null; fromJson reads both forms as no speaker.
    if (speaker)
        object.insert(QStringLiteral("speaker"), *speaker);
    return object;
}

std::optional<SubtitleCue> SubtitleCue::fromJson(const QJsonObject& object)
{
    SubtitleCue cue;
    const auto id = JsonForm::uuidFromJson(object.value(QStringLiteral("id")));
    const QJsonValue start = object.value(QStringLiteral("startTime"));
    const QJsonValue end = object.value(QStringLiteral("endTime"));
    const QJsonValue text = object.value(QStringLiteral("text"));
    const QJsonValue speaker = object.value(QStringLiteral("speaker"));
    // Only types are checked: the number 3 passes as a time, the text "3" does not, and an empty
    // text is accepted.
    if (!id || !start.isDouble() || !end.isDouble() || !text.isString())
        return std::nullopt;
    // A speaker of another type, such as a number, rejects the whole cue instead of being dropped.
    if (!speaker.isUndefined() && !speaker.isNull() && !speaker.isString())
        return std::nullopt;
    cue.id = *id;
    cue.startTime = start.toDouble();
    cue.endTime = end.toDouble();
    cue.text = text.toString();
    if (speaker.isString())
        cue.speaker = speaker.toString();
    return cue;
}

QJsonArray SubtitleCue::listToJson(const QList<SubtitleCue>& cues)
{
    QJsonArray array;
    for (const auto& cue : cues)
        array.append(cue.toJson());
    return array;
}

std::optional<QList<SubtitleCue>> SubtitleCue::listFromJson(const QJsonArray& array)
{
    QList<SubtitleCue> cues;
    cues.reserve(array.size());
    for (const auto& value : array) {
        if (!value.isObject())
            return std::nullopt;
        auto cue = SubtitleCue::fromJson(value.toObject());
        if (!cue)
            return std::nullopt;
        cues.append(*cue);
    }
    return cues;
}
