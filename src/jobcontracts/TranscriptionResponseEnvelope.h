#pragma once

#include "jobcontracts/TranscriptionResponseItem.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>

#include <optional>

// A transcription reply as a whole: {"subtitles": [items]} ("subtitles" required).
struct TranscriptionResponseEnvelope {
    QList<TranscriptionResponseItem> subtitles;

    bool operator==(const TranscriptionResponseEnvelope& other) const = default;

    QJsonObject toJson() const;
    // Pretty printed with sorted keys, as the logs and artifacts are written.
    QByteArray toPrettyJson() const;
    // Nothing when the value is not an object with a "subtitles" list of valid items; `error`
    // then says why.
    static std::optional<TranscriptionResponseEnvelope> fromJson(const QJsonValue& value, QString* error = nullptr);
};
