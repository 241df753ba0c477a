/*
 * Formats cues as subtitle text and times as labels, and saves finished text to a file the user
 * picks. The time formats share one rounding step to whole milliseconds and split that integer
 * into fields, so the fields of a label agree with each other. The save step takes text that is
 * already formatted; it makes the proposed name safe, waits for the panel and only then writes.
 */
#include "jobs/SubtitleTextWriter.h"

#include "platform/StoredFile.h"

#include "platform/FileChooser.h"

#include <QApplication>
#include <QMimeDatabase>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <cmath>

namespace {

// Whole milliseconds, halves away from zero; nothing that is not a real time goes below zero
// or past what a 64-bit count can hold.
qint64 roundedMilliseconds(double seconds)
{
    if (!std::isfinite(seconds) || seconds <= 0)
        return 0;
    const double ms = std::round(seconds * 1000.0);
    // Just under the largest 64-bit value of about 9.22e18, because converting a double beyond
    // that range is undefined. It also catches a product that has overflowed to infinity.
    constexpr double limit = 9.0e18;
    return ms >= limit ? qint64(limit) : qint64(ms);
}

QString timestamp(double seconds, char separator)
{
    // Rounding comes before the split so that it carries into the higher fields: 59.9996 s becomes
    // 60000 ms and prints as 00:01:00 with 000 milliseconds, never as 59 seconds and 1000.
    const qint64 ms = roundedMilliseconds(seconds);
    return QString::asprintf("%02lld:%02lld:%02lld%c%03lld", ms / 3600000, (ms % 3600000) / 60000,
                             (ms % 60000) / 1000, separator, ms % 1000);
}

bool isUnsafeNameCharacter(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() == 0 || c.category() == QChar::Other_Control
        || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

}  // namespace

QString formatSRTTimestamp(double seconds)
{
    return timestamp(seconds, ',');
}

QString formatWebVTTTimestamp(double seconds)
{
    return timestamp(seconds, '.');
}

QString makeSRTText(const QList<SubtitleCue>& cues)
{
    QStringList blocks;
    blocks.reserve(cues.size());
    for (qsizetype i = 0; i < cues.size(); ++i) {
        const SubtitleCue& cue = cues[i];
        blocks << QString::number(i + 1) + QLatin1Char('\n') + formatSRTTimestamp(cue.startTime)
                + QStringLiteral(" --> ") + formatSRTTimestamp(cue.endTime) + QLatin1Char('\n') + cue.text;
    }
    return blocks.join(QStringLiteral("\n\n"));
}

QString makeWebVTTText(const QList<SubtitleCue>& cues)
{
    // The empty strings turn into line breaks in the join: one here puts an empty line after the
    // header, and the one after each cue separates it from the next.
    QStringList lines{QStringLiteral("WEBVTT"), QString()};
    for (qsizetype i = 0; i < cues.size(); ++i) {
        const SubtitleCue& cue = cues[i];
        lines << QString::number(i + 1)
              << formatWebVTTTimestamp(cue.startTime) + QStringLiteral(" --> ") + formatWebVTTTimestamp(cue.endTime)
              << cue.text << QString();
    }
    return lines.join(QLatin1Char('\n'));
}

QString formatPreciseTime(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0)
        return QStringLiteral("00:00.000");
    const qint64 ms = roundedMilliseconds(seconds);
    const qint64 minutes = (ms % 3600000) / 60000, secs = (ms % 60000) / 1000, millis = ms % 1000;
    // Tests the rounded value, not seconds: 3599.9996 rounds to 3600000 ms and must take the form
    // with hours, as its minutes field has already wrapped to 0.
    if (ms < 3600000)
        return QString::asprintf("%02lld:%02lld.%03lld", minutes, secs, millis);
    return QString::asprintf("%lld:%02lld:%02lld.%03lld", ms / 3600000, minutes, secs, millis);
}

QString safeSubtitleFileName(const QString& name)
{
    QString cleaned;
    cleaned.reserve(name.size());
    for (QChar c : name) {
        // Separators become visible underscores and the other characters blanks, so words stay
        // apart: a slash in "a/b" gives "a_b", a line break between two words gives a space.
        if (isUnsafeNameCharacter(c))
            cleaned += (c == QLatin1Char('/') || c == QLatin1Char('\\')) ? QLatin1Char('_') : QLatin1Char(' ');
        else
            cleaned += c;
    }
    cleaned = cleaned.trimmed();
    // Dots and blanks are skipped together, so a mixed start such as ". .clip" is reduced to
    // "clip" in one go.
    qsizetype start = 0;
    while (start < cleaned.size() && (cleaned[start] == QLatin1Char('.') || cleaned[start].isSpace()))
        ++start;
    cleaned = cleaned.mid(start);

    // Room for the extension within the usual 255-byte limit of a file name.
    constexpr qsizetype maxBytes = 200;
    // The limit counts UTF-8 bytes while the string holds UTF-16 units, so the size is measured
    // again after each cut. A surrogate pair is removed whole. 100 Hangul syllables of 3 bytes
    // each shrink to 66, or 198 bytes.
    while (cleaned.toUtf8().size() > maxBytes) {
        qsizetype cut = cleaned.size() - 1;
        if (cut > 0 && cleaned[cut].isLowSurrogate())
            --cut;
        cleaned.truncate(cut);
    }
    // The cut can expose a blank at the new end, so the name is trimmed again.
    cleaned = cleaned.trimmed();
    return cleaned.isEmpty() ? QStringLiteral("subtitles") : cleaned;
}

// The strings are taken by value because the coroutine is suspended while the panel is open and
// must own them until the write.
QCoro::Task<> saveSubtitleText(QString text, QString fileExtension, QString defaultName)
{
    FileChooser::Request request;
    request.kind = FileChooser::Kind::SaveFile;
    request.proposedName = safeSubtitleFileName(defaultName) + QLatin1Char('.') + fileExtension;
    // Restrict the panel to the extension's kind only when the system knows that kind.
    const QMimeDatabase mimes;
    const QMimeType type = mimes.mimeTypeForFile(QStringLiteral("name.") + fileExtension, QMimeDatabase::MatchExtension);
    if (!fileExtension.isEmpty() && type.isValid() && !type.isDefault())
        request.allowedSuffixes = {fileExtension.toLower()};

    QPointer<QWidget> parent = QApplication::activeWindow();
    const QList<QUrl> chosen = co_await FileChooser::chooseAsync(parent.data(), request);
    if (chosen.isEmpty() || !chosen.first().isLocalFile())
        co_return;
    // A failure is not reported (the old file, if any, stays as it was).
    StoredFile::replace(chosen.first().toLocalFile(), text.toUtf8());
}
