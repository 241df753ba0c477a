/*
 * Strips code fences from a reply, cuts it to the first bracket, decodes it as an envelope or a
 * bare list, checks the item count against the chunk length and only then makes cues. Failure has
 * two levels: an item of the wrong shape fails the whole reply, while a well-formed item whose
 * times or text make no cue is dropped. The time reader rests on a number reader that must consume
 * its entire text, so a half-read value never passes for a time.
 */
#include "jobcontracts/TranscriptionResponseParser.h"

#include "core/TranscriptionError.h"
#include "jobcontracts/TranscriptionResponseEnvelope.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace {

// strtod_l in the C locale, consuming the whole text.
std::optional<double> wholeNumber(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    const QChar first = text.front();
    // strtod_l skips leading white space by itself and would still reach the end of the text, so
    // the check on `end` below could not refuse " 02".
    if (first == u' ' || first == u'\t' || first == u'\n' || first == u'\v' || first == u'\f' || first == u'\r')
        return std::nullopt;
    // Made once on the first call and kept for the life of the process. Under a locale with a
    // decimal comma, plain strtod would stop at the point in "1.5".
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    const QByteArray bytes = text.toUtf8();
    char* end = nullptr;
    const double value = strtod_l(bytes.constData(), &end, cLocale);
    // "12abc" stops after two bytes and "abc" at the first, so both are refused. An overflowing
    // number does pass, as infinity; parseTimestamp refuses it.
    if (end != bytes.constData() + bytes.size())
        return std::nullopt;
    return value;
}

// Counts grapheme clusters, not QChars, so the cut never splits a surrogate pair or a combined
// character. When the text runs out first the finder has no valid position, hence the test of
// `taken` before it is used.
QString firstCharacters(const QString& text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int taken = 0;
    while (taken < count && finder.toNextBoundary() != -1)
        ++taken;
    return taken < count ? text : text.left(finder.position());
}

}  // namespace

std::optional<double> parseTimestamp(const QString& text)
{
    const QString trimmed = text.trimmed();
    std::optional<double> seconds = wholeNumber(trimmed);
    if (!seconds) {
        const QStringList parts = trimmed.split(QLatin1Char(':'));
        if (parts.size() != 2 && parts.size() != 3)
            return std::nullopt;
        double total = 0;
        for (const QString& part : parts) {
            const std::optional<double> value = wholeNumber(part);
            if (!value)
                return std::nullopt;
            // Each further part shifts the total by a factor of 60: "1:02:03.5" goes 1, 62,
            // 3723.5.
            total = total * 60 + *value;
        }
        seconds = total;
    }
    // Covers both ways of reading: strtod_l accepts "inf" and "nan", and large parts can overflow
    // the sum.
    if (!std::isfinite(*seconds))
        return std::nullopt;
    return seconds;
}

QList<SubtitleCue> parseTranscriptionResponse(const QString& reply, std::optional<double> chunkSeconds)
{
    QString text = reply;
    // The longer fence goes first; removing "```" first would leave the word "json" in the text.
    text.replace(QStringLiteral("```json"), QString());
    text.replace(QStringLiteral("```"), QString());
    text = text.trimmed();

    const qsizetype brace = text.indexOf(QLatin1Char('{'));
    if (brace >= 0) {
        const qsizetype bracket = text.indexOf(QLatin1Char('['));
        // Starting at an earlier "[" keeps the array around its objects: in "Here: [{...}]" a cut
        // at "{" would leave an unmatched "]".
        text = text.mid(bracket >= 0 && bracket < brace ? bracket : brace);
    }

    QList<TranscriptionResponseItem> items;
    QJsonParseError jsonError{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &jsonError);
    QString envelopeError;
    bool decoded = false;
    if (jsonError.error != QJsonParseError::NoError) {
        envelopeError = QStringLiteral("The data couldn't be read because it isn't in the correct format (")
                        + jsonError.errorString() + QStringLiteral(" at offset ") + QString::number(jsonError.offset)
                        + QStringLiteral(").");
    } else if (document.isObject()) {
        if (auto envelope = TranscriptionResponseEnvelope::fromJson(document.object(), &envelopeError)) {
            items = envelope->subtitles;
            decoded = true;
        }
    } else {
        // Set before the loop because a failing element ends it without giving its own reason;
        // this is then the message thrown.
        envelopeError = QStringLiteral("Expected to decode an object for the reply.");
        decoded = true;
        for (const QJsonValue& element : document.array()) {
            auto item = TranscriptionResponseItem::fromJson(element);
            if (!item) {
                decoded = false;
                break;
            }
            items.append(*item);
        }
    }
    if (!decoded)
        throw TranscriptionError::parseError(QStringLiteral("전사 JSON 파싱 실패: ") + envelopeError
                                             + QStringLiteral("\n응답 앞부분: ") + firstCharacters(text, 200));

    // An empty list is a valid answer and must return before the last check, which takes "no cues"
    // as a failure.
    if (items.isEmpty())
        return {};
    if (chunkSeconds) {
        // A 30 s chunk allows 600 items, a 0.4 s chunk counts as 1 s and allows 20. A length that
        // is not finite also counts as 1 s, since infinity would lift the limit.
        const double limit = maxCuesPerSecond * std::max(1.0, std::isfinite(*chunkSeconds) ? *chunkSeconds : 1.0);
        if (double(items.size()) > limit)
            throw TranscriptionError::parseError(QStringLiteral("전사 JSON 응답의 자막 수(") + QString::number(items.size())
                                                 + QStringLiteral("개)가 청크 길이에 비해 너무 많습니다"));
    }
    QList<SubtitleCue> cues;
    for (const TranscriptionResponseItem& item : items) {
        try {
            cues.append(item.makeCue());
        } catch (const TranscriptionError&) {
            // An invalid item is dropped; the others keep their order.
        }
    }
    if (cues.isEmpty())
        throw TranscriptionError::parseError(QStringLiteral("전사 JSON 응답의 모든 자막(") + QString::number(items.size())
                                             + QStringLiteral("개)이 유효하지 않습니다"));
    return cues;
}
