#pragma once

#include "core/SubtitleCue.h"

#include <QByteArray>
#include <QList>
#include <QString>

// A translation reply: {"items": [{"index": integer, "translated_text": text}]}. Other keys are
// ignored; a missing key, a null or a value of another type fails the whole reply.
struct SubtitleTranslationResponseEnvelope {
    struct Item {
        qint64 index = 0;
        QString translatedText;

        bool operator==(const Item& other) const = default;
    };

    QList<Item> items;

    bool operator==(const SubtitleTranslationResponseEnvelope& other) const = default;

    // Reads the whole text; nothing around the JSON is skipped. Throws JSONReadError when it is
    // not JSON, JSONDecodingError when it is not an envelope. An index must be an integral
    // number.
    static SubtitleTranslationResponseEnvelope decode(const QByteArray& json);

    // The translated cues for the chunk's `source` cues, checked strictly; the texts of the
    // failures start with `vendor` ("Gemini", "OpenAI", "Claude"):
    // 1. the item count differs from the cue count: "… 번역 결과 개수가 입력 자막과 다릅니다";
    // 2. in reply order, an index outside the cues: "… 번역 결과 index가 잘못되었습니다";
    //    a text empty after trimming: "… 번역 결과에 빈 텍스트가 있습니다".
    // Each item gives a cue with a new id, the times of the cue its index names, the trimmed
    // text and no speaker, in reply order; duplicate indexes are not looked for.
    QList<SubtitleCue> cues(const QList<SubtitleCue>& source, const QString& vendor) const;

    // The reply without its code fences: every "```json", then every "```", removed anywhere,
    // then the ends trimmed. (The Gemini and Anthropic engines clean their replies so.)
    static QString withoutCodeFences(const QString& reply);
};
