#pragma once

#include "core/SubtitleCue.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// Reads SubRip (.srt) and WebVTT (.vtt) files into cues, leniently: whatever does not parse is
// skipped without a message, and a file that cannot be read yields an empty list.
//
// Stateless and thread-safe. Cues keep the order of the file (not sorted), each with a new id
// and no speaker; start and end are taken as written (never compared or clamped).
class SubtitleFileReader {
public:
    // The whole file as UTF-8 (empty when unreadable or not valid UTF-8), then the grammar of
    // its lower-cased extension: "srt" or "vtt"; any other extension gives nothing.
    static QList<SubtitleCue> loadSubtitleCues(const QUrl& fileUrl);

    // CR LF becomes LF, then blocks are cut at every "\n\n".
    static QList<SubtitleCue> parseSubRipCues(const QString& text);
    // As SubRip, after dropping everything up to the first blank line that follows the first
    // "WEBVTT" (when both are there).
    static QList<SubtitleCue> parseWebVTTCues(const QString& text);

    // One block: trimmed, cut into lines; the first line holding " --> " is the timing line
    // (exactly two times around one arrow), the lines below it are the text (trimmed, not
    // empty). A SubRip block needs at least three lines.
    static std::optional<SubtitleCue> parseSubRipBlock(const QString& block);
    static std::optional<SubtitleCue> parseWebVTTBlock(const QString& block);

    // "[hours:]minutes:seconds[.fraction]" ("," works as "."), anything after the first blank
    // ignored; four or more fields read as minutes and seconds. Each of hours, minutes and
    // seconds must read completely as a C-locale number. The fraction is a decimal fraction
    // ("1.5" is 1.5 s, "1.005" is 1.005 s); a fraction that is not plain digits is read as a
    // count of milliseconds, and as 0 when it does not read at all.
    static std::optional<double> parseSubtitleTimestamp(const QString& text);

private:
    static std::optional<SubtitleCue> parseBlock(const QString& block, qsizetype minimumLines);
    static QList<SubtitleCue> parseBlocks(const QString& text, qsizetype minimumLines);
};
