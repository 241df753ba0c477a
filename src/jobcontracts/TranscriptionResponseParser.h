#pragma once

#include "core/SubtitleCue.h"

#include <QList>
#include <QString>

#include <optional>

// Turns a speech model's reply into cues, in reply order (no sorting):
// 1. every "```json" and then every "```" is removed, and the text trimmed;
// 2. the JSON starts at the first "{", or at the first "[" when one comes earlier; with no "{"
//    nothing is dropped; nothing is ever cut after the JSON;
// 3. the text is read as an envelope {"subtitles": [...]}, else as a bare list of items; when
//    neither reads, TranscriptionError::parseError("전사 JSON 파싱 실패: " + why + "\n응답 앞부분: "
//    + the first 200 characters from step 2); one item of the wrong shape fails the whole reply;
// 4. an empty list gives no cues; otherwise each item becomes a cue (TranscriptionResponseItem::
//    makeCue) and invalid ones are skipped; when none is left, parseError("전사 JSON 응답의 모든
//    자막(" + n + "개)이 유효하지 않습니다").
// With `chunkSeconds` (the chunk's audio length), a reply of more than `maxCuesPerSecond` items
// per second of it (at least one second counted) is refused as a parse error before any item
// is read: a model stuck repeating itself answers that way, and a retry usually recovers.
inline constexpr int maxCuesPerSecond = 20;
QList<SubtitleCue> parseTranscriptionResponse(const QString& reply, std::optional<double> chunkSeconds = std::nullopt);

// Seconds from a time text, or nothing. The trimmed text is read whole as a C-locale number
// (whatever the user's locale; exponent and hexadecimal forms count), else as m:s or h:m:s
// whose parts are such numbers (not trimmed: "1: 02" fails). A text starting with white space
// after trimming cannot happen; a part starting with it is no number. Negative values and
// fractions are accepted anywhere; infinities and NaN are refused, also when a sum overflows.
std::optional<double> parseTimestamp(const QString& text);
