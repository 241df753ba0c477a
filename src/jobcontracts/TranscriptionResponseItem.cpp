/*
 * Carries one subtitle entry between a reply's JSON and a SubtitleCue. The item holds its times as
 * text, so fromJson checks only that fields are present and are strings, while makeCue parses the
 * times, trims the texts and rejects unusable values. Failures differ accordingly: fromJson
 * returns nothing and fills the optional error, makeCue throws. In the other direction, fromCue
 * formats a cue and toJson writes it.
 */
#include "jobcontracts/TranscriptionResponseItem.h"

#include "core/ItemUuid.h"
#include "core/TranscriptionError.h"
#include "jobcontracts/TranscriptionResponseParser.h"

#include <QUuid>


namespace {

// "%.3f" with a decimal point whatever the user's locale.
QString threeDecimals(double seconds) { return QString::number(seconds, 'f', 3); }

// A null counts as a value of the wrong type here, not as a missing one. On failure the target is
// left untouched.
bool readString(const QJsonObject& object, const char* key, QString* out, QString* error)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined()) {
        if (error)
            *error = QStringLiteral("No value associated with key \"%1\".").arg(QLatin1String(key));
        return false;
    }
    if (!value.isString()) {
        if (error)
            *error = QStringLiteral("Expected to decode a string for key \"%1\".").arg(QLatin1String(key));
        return false;
    }
    *out = value.toString();
    return true;
}

// Absent or null: no speaker; a string: that text; anything else fails.
bool readOptionalString(const QJsonObject& object, const char* key, std::optional<QString>* out, QString* error)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isString()) {
        if (error)
            *error = QStringLiteral("Expected to decode a string for key \"%1\".").arg(QLatin1String(key));
        return false;
    }
    *out = value.toString();
    return true;
}

}  // namespace

// Times are rounded to milliseconds, so 62.5 becomes "62.500". A cue without a speaker gets an
// empty text, which makeCue turns back into no speaker.
TranscriptionResponseItem TranscriptionResponseItem::fromCue(const SubtitleCue& cue)
{
    return {threeDecimals(cue.startTime), threeDecimals(cue.endTime), cue.text, cue.speaker.value_or(QString())};
}

// Writes the long key names, which fromJson also accepts, so written items can be read again.
QJsonObject TranscriptionResponseItem::toJson() const
{
    return QJsonObject{{QStringLiteral("start"), start},
                       {QStringLiteral("end"), end},
                       {QStringLiteral("text"), text},
                       {QStringLiteral("speaker"), speaker.value_or(QString())}};
}

std::optional<TranscriptionResponseItem> TranscriptionResponseItem::fromJson(const QJsonValue& value, QString* error)
{
    if (!value.isObject()) {
        if (error)
            *error = QStringLiteral("Expected to decode an object for a subtitle item.");
        return std::nullopt;
    }
    const QJsonObject object = value.toObject();
    TranscriptionResponseItem item;
    // The presence of "s" alone selects the short keys that the prompt asks for. The two sets are
    // not mixed: an item with "s" and "end" fails for want of "e".
    if (object.contains(QLatin1String("s"))) {
        if (!readString(object, "s", &item.start, error) || !readString(object, "e", &item.end, error)
            || !readString(object, "t", &item.text, error) || !readOptionalString(object, "p", &item.speaker, error))
            return std::nullopt;
        return item;
    }
    if (!readString(object, "start", &item.start, error) || !readString(object, "end", &item.end, error)
        || !readString(object, "text", &item.text, error) || !readOptionalString(object, "speaker", &item.speaker, error))
        return std::nullopt;
    // The spelling "specker" is tried only when "speaker" is absent or null; an empty "speaker"
    // counts as given and ends the search.
    if (!item.speaker && !readOptionalString(object, "specker", &item.speaker, error))
        return std::nullopt;
    return item;
}

SubtitleCue TranscriptionResponseItem::makeCue() const
{
    const std::optional<double> startSeconds = parseTimestamp(start);
    const std::optional<double> endSeconds = parseTimestamp(end);
    // Equal times are rejected too, so each cue has a length above zero. Writing the test as a
    // negated "greater than" also catches NaN, for which every ordering comparison is false.
    if (!startSeconds || !endSeconds || !(*endSeconds > *startSeconds))
        throw TranscriptionError::parseError(QStringLiteral("전사 JSON 응답의 시간 형식이 올바르지 않습니다"));
    const QString trimmedText = text.trimmed();
    if (trimmedText.isEmpty())
        throw TranscriptionError::parseError(QStringLiteral("전사 JSON 응답에 빈 text가 포함되어 있습니다"));
    // A speaker of nothing but whitespace becomes no speaker, so later code need not tell an empty
    // label from a missing one.
    std::optional<QString> trimmedSpeaker;
    if (speaker && !speaker->trimmed().isEmpty())
        trimmedSpeaker = speaker->trimmed();
    return SubtitleCue{ItemUuid::make(), *startSeconds, *endSeconds, trimmedText, trimmedSpeaker};
}
