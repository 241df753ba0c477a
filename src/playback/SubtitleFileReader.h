#pragma once

#include "core/SubtitleCue.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// Reads SubRip (.srt) and WebVTT (.vtt) files into cues, leniently: whatever does not parse is
// skipped without a message, and a file that cannot be read yields an empty list.
//
// Stateless and thread-safe (any thread may call it). Cues keep the order of the file (not
// sorted), each with a new random id and no speaker.
class SubtitleFileReader {
public:
    // Larger files are not read: a real subtitle file is a few hundred kilobytes, and a
    // "subtitle" of gigabytes next to a video must not take the player's memory.
    static constexpr qint64 kMaxFileBytes = 32 * 1024 * 1024;
    // A cue's text keeps at most this many lines and characters (cut, then trimmed again at its
    // end): more cannot be shown over a picture, and one cue of many thousand lines must not
    // stall the overlay that draws it.
    static constexpr qsizetype kMaxCueLines = 20;
    static constexpr qsizetype kMaxCueCharacters = 2000;

    // Only a regular file (links followed) of at most kMaxFileBytes is read: a link to a
    // device, a FIFO or a folder gives nothing at once. The whole file as UTF-8 (empty when not
    // valid UTF-8), then the grammar of its lower-cased extension: "srt" or "vtt"; any other
    // extension gives nothing.
    static QList<SubtitleCue> loadSubtitleCues(const QUrl& fileUrl);

    // CR LF reads as LF, then blocks are cut at every "\n\n".
    static QList<SubtitleCue> parseSubRipCues(const QString& text);
    // As SubRip, after dropping everything up to the first blank line that follows the first
    // "WEBVTT" (when both are there).
    static QList<SubtitleCue> parseWebVTTCues(const QString& text);

    // One block: trimmed, cut into lines; the first line holding " --> " is the timing line
    // (exactly two times around one arrow, the start not after the end), the lines below it
    // are the text (trimmed, not empty, capped as above). A SubRip block needs at least three
    // lines.
    static std::optional<SubtitleCue> parseSubRipBlock(const QString& block);
    static std::optional<SubtitleCue> parseWebVTTBlock(const QString& block);

    // "[hours:]minutes:seconds[.fraction]" ("," works as "."), anything after the first blank
    // ignored; four or more fields read as minutes and seconds. Hours, minutes and seconds are
    // plain decimal digits (no sign, exponent, hexadecimal, infinity or NaN) and the result is
    // finite. The fraction is a decimal fraction ("1.5" is 1.5 s, "1.005" is 1.005 s); a
    // fraction that is not plain digits counts 0.
    static std::optional<double> parseSubtitleTimestamp(const QString& text);
};
