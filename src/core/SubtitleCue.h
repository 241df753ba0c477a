#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// One timed piece of subtitle text. Cue lists keep the order their producer made them in.
struct SubtitleCue {
    QUuid id;
    double startTime = 0;
    double endTime = 0;
    QString text;
    std::optional<QString> speaker;

    // All five fields; times compare as numbers, so a NaN time never equals anything.
    bool operator==(const SubtitleCue& other) const = default;

    // {"id": upper-case UUID, "startTime", "endTime", "text", "speaker" (only when present)}.
    QJsonObject toJson() const;
    // Every key but "speaker" is required; a null or missing "speaker" is absent; unknown keys
    // are ignored.
    static std::optional<SubtitleCue> fromJson(const QJsonObject& object);

    static QJsonArray listToJson(const QList<SubtitleCue>& cues);
    // Fails as a whole when one element fails.
    static std::optional<QList<SubtitleCue>> listFromJson(const QJsonArray& array);
};
