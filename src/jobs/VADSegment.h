#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>

#include <optional>

// One span of detected speech, in seconds from the start of the audio. Detector results are in
// time order, do not overlap (the pieces of a cut segment touch) and lie within the audio.
struct VADSegment {
    double startTime = 0;
    double endTime = 0;

    bool operator==(const VADSegment&) const = default;

    // {"startTime": number, "endTime": number}; both keys are required when reading.
    QJsonObject toJson() const;
    static std::optional<VADSegment> fromJson(const QJsonObject& object);

    static QJsonArray listToJson(const QList<VADSegment>& segments);
    // Fails as a whole when one element fails.
    static std::optional<QList<VADSegment>> listFromJson(const QJsonArray& array);
};
