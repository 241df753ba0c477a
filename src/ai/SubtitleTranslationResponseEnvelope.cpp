/*
 * Decodes a model's JSON reply into index and text pairs and joins them with the source cues.
 * decode() checks shape and types and throws at the first misfit, naming its path; cues() then
 * checks the content against the chunk: item count, index range and blank text. A single bad item
 * fails the whole reply. withoutCodeFences() is a separate step that decode() does not run itself.
 */
#include "ai/SubtitleTranslationResponseEnvelope.h"

#include "ai/JSONDecodingError.h"
#include "ai/VendorHttp.h"
#include "core/ItemUuid.h"
#include "core/TranscriptionError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <cmath>

using namespace Qt::Literals::StringLiterals;
using Kind = JSONDecodingError::Kind;

namespace {

QString typeName(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null: return u"null"_s;
    case QJsonValue::Bool: return u"a Boolean"_s;
    case QJsonValue::Double: return u"a number"_s;
    case QJsonValue::String: return u"a string"_s;
    case QJsonValue::Array: return u"an array"_s;
    case QJsonValue::Object: return u"an object"_s;
    case QJsonValue::Undefined: break;
    }
    return u"nothing"_s;
}

// The value under `key`, present and not null.
QJsonValue required(const QJsonObject& object, const QString& key, const QString& path)
{
    // A missing key comes back as undefined, not null, which lets the two tests below report
    // different errors. They run before the callers' type checks, so null is not reported as a
    // wrong type.
    const QJsonValue value = object.value(key);
    if (value.isUndefined())
        throw JSONDecodingError(Kind::keyNotFound, path, u"no value for key \"%1\""_s.arg(key));
    if (value.isNull())
        throw JSONDecodingError(Kind::valueNotFound, path, u"a null value for key \"%1\""_s.arg(key));
    return value;
}

// Callers convert the value right after their check, so this must not return.
[[noreturn]] void mismatch(const QString& expected, const QJsonValue& found, const QString& path)
{
    throw JSONDecodingError(Kind::typeMismatch, path, u"expected %1 but found %2"_s.arg(expected, typeName(found)));
}

}  // namespace

SubtitleTranslationResponseEnvelope SubtitleTranslationResponseEnvelope::decode(const QByteArray& json)
{
    const QJsonDocument document = VendorHttp::readJSON(json);
    // A default QJsonValue is null, so a root that is neither object nor array is reported as
    // "found null".
    if (!document.isObject())
        mismatch(u"an object"_s, document.isArray() ? QJsonValue(document.array()) : QJsonValue(), {});
    const QJsonValue list = required(document.object(), u"items"_s, {});
    if (!list.isArray())
        mismatch(u"an array"_s, list, u"items"_s);

    SubtitleTranslationResponseEnvelope envelope;
    const QJsonArray array = list.toArray();
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QString path = u"items[%1]"_s.arg(i);
        if (!array[i].isObject())
            mismatch(u"an object"_s, array[i], path);
        const QJsonObject object = array[i].toObject();
        const QJsonValue index = required(object, u"index"_s, path);
        // Gives 0 for a value that is not a number; the isDouble() test below keeps that 0 from
        // passing as an index.
        const double number = index.toDouble();
        // An integer, as a number that is whole and fits; 2.0 counts, 2.5 and "2" do not.
        if (!index.isDouble() || std::trunc(number) != number || std::abs(number) > 9007199254740992.0)
            mismatch(u"an integer"_s, index, path + u".index"_s);
        const QJsonValue text = required(object, u"translated_text"_s, path);
        if (!text.isString())
            mismatch(u"a string"_s, text, path + u".translated_text"_s);
        // The number is whole and within range by now, so the cast is exact. A negative index such
        // as -1 gets through here and is refused in cues().
        envelope.items.append({static_cast<qint64>(number), text.toString()});
    }
    return envelope;
}

QList<SubtitleCue> SubtitleTranslationResponseEnvelope::cues(const QList<SubtitleCue>& source,
                                                             const QString& vendor) const
{
    // Equal counts do not rule out repeats: for two cues, the indexes 0 and 0 pass and both
    // results take the times of cue 0.
    if (items.size() != source.size())
        throw TranscriptionError::parseError(vendor + u" 번역 결과 개수가 입력 자막과 다릅니다"_s);
    QList<SubtitleCue> result;
    result.reserve(items.size());
    for (const Item& item : items) {
        // Has to come before the lookup below; with three source cues, 0 to 2 are accepted.
        if (item.index < 0 || item.index >= source.size())
            throw TranscriptionError::parseError(vendor + u" 번역 결과 index가 잘못되었습니다"_s);
        const SubtitleCue& original = source[item.index];
        const QString text = item.translatedText.trimmed();
        if (text.isEmpty())
            throw TranscriptionError::parseError(vendor + u" 번역 결과에 빈 텍스트가 있습니다"_s);
        result.append(SubtitleCue{ItemUuid::make(), original.startTime, original.endTime, text, std::nullopt});
    }
    return result;
}

QString SubtitleTranslationResponseEnvelope::withoutCodeFences(const QString& reply)
{
    QString text = reply;
    // The longer mark goes first; removing the bare fence before it would leave the word "json" in
    // front of the reply.
    text.remove(u"```json"_s);
    text.remove(u"```"_s);
    return text.trimmed();
}
