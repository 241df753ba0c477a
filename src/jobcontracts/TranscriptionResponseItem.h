#pragma once

#include "core/SubtitleCue.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// One subtitle as a speech model writes it, and the subtitle record of every transcription
// artifact. Times stay text until a cue is made.
//
// JSON: a reply item uses the short keys "s", "e", "t", "p" (all or nothing: an object that has
// "s" is read only through them); a stored item uses "start", "end", "text", "speaker", with
// "specker" read as a fallback for the speaker and never written. Every value must be a string;
// only the speaker may be null or absent. Writing always uses the stored keys, the speaker as ""
// when there is none.
struct TranscriptionResponseItem {
    QString start;
    QString end;
    QString text;
    std::optional<QString> speaker;

    bool operator==(const TranscriptionResponseItem& other) const = default;

    // Times with three decimals ("%.3f", decimal point), the text unchanged, the speaker or "".
    static TranscriptionResponseItem fromCue(const SubtitleCue& cue);

    QJsonObject toJson() const;
    // Nothing for a value of the wrong shape (not an object, a missing key, a value that is not
    // a string); `error` then says why.
    static std::optional<TranscriptionResponseItem> fromJson(const QJsonValue& value, QString* error = nullptr);

    // A cue with a new id: both times read by parseTimestamp with end after start, the text and
    // speaker trimmed, a blank speaker as none. Throws TranscriptionError::parseError otherwise.
    SubtitleCue makeCue() const;
};
