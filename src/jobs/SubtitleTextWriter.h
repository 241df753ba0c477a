#pragma once

#include "core/PlaybackTimeFormat.h"
#include "core/SubtitleCue.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

class QWidget;

// The subtitle texts that the jobs hand to the user, and the time labels of the job screens.
// All pure and main-thread safe, except `saveSubtitleText`, which shows the save panel.

// "HH:MM:SS,mmm" (SubRip) and "HH:MM:SS.mmm" (WebVTT): milliseconds rounded half away from
// zero; hours not limited to two digits. A negative or non-finite time is written as zero.
QString formatSRTTimestamp(double seconds);
QString formatWebVTTTimestamp(double seconds);

// Numbered blocks ("1\n<start> --> <end>\n<text>") joined by one empty line; no line break after
// the last text; "" for no cues. The speaker is not written.
QString makeSRTText(const QList<SubtitleCue>& cues);
// "WEBVTT", an empty line, then per cue its number, timing, text and an empty line, joined by
// single line breaks ("WEBVTT\n" for no cues).
QString makeWebVTTText(const QList<SubtitleCue>& cues);

// "MM:SS.mmm" below one hour of rounded milliseconds, "H:MM:SS.mmm" from there on; "00:00.000"
// for a negative or non-finite value. (`formatPlaybackTime` is the whole-second form.)
QString formatPreciseTime(double seconds);

// A proposed file name reduced to one safe path component: no "/", "\", NUL or control
// characters, no leading dots or blanks, at most 200 UTF-8 bytes (cut at a character boundary);
// "subtitles" when nothing is left. Titles of web media come from pages.
QString safeSubtitleFileName(const QString& name);

// Asks where to save `text` under "<default name>.<extension>" (the name made safe first), in a
// panel that is window-modal to the active window (a window of its own when there is none).
// Files of the extension's kind are offered when the system knows the extension. On confirm
// the text is written as UTF-8, atomically; a write error and a cancel are silent.
QCoro::Task<> saveSubtitleText(QString text, QString fileExtension, QString defaultName);
