#include "playback/SubtitleFileReader.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cstdlib>
#include <locale.h>

namespace {

const QString arrow = QStringLiteral(" --> ");
const QString blankLine = QStringLiteral("\n\n");

locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

// The C library's reading, whole field consumed, no leading white space.
std::optional<double> readNumber(QStringView field)
{
    if (field.isEmpty())
        return std::nullopt;
    const QChar first = field.front();
    if (first == u' ' || first == u'\t' || first == u'\n' || first == u'\v' || first == u'\f' || first == u'\r')
        return std::nullopt;
    const QByteArray bytes = field.toUtf8();
    char* end = nullptr;
    const double value = strtod_l(bytes.constData(), &end, cLocale());
    if (end != bytes.constData() + bytes.size())
        return std::nullopt;
    return value;
}

bool isBlank(QChar c)
{
    // Spaces and tabs, not line breaks.
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QStringView trimmedBlanks(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

bool allDigits(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

double fraction(QStringView piece)
{
    if (allDigits(piece)) {
        // A decimal fraction: as many places as digits written.
        double value = 0;
        double scale = 1;
        for (QChar c : piece) {
            value = value * 10 + (c.unicode() - u'0');
            scale *= 10;
        }
        return value / scale;
    }
    return readNumber(piece).value_or(0) / 1000.0;
}

}  // namespace

QList<SubtitleCue> SubtitleFileReader::loadSubtitleCues(const QUrl& fileUrl)
{
    if (!fileUrl.isLocalFile())
        return {};
    QFile file(fileUrl.toLocalFile());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return {};
    // Stateless: a sequence cut off at the end of the file counts as invalid too.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return {};

    const QString extension = QFileInfo(fileUrl.path()).suffix().toLower();
    if (extension == QLatin1String("srt"))
        return parseSubRipCues(text);
    if (extension == QLatin1String("vtt"))
        return parseWebVTTCues(text);
    return {};
}

QList<SubtitleCue> SubtitleFileReader::parseSubRipCues(const QString& text)
{
    QString normalized = text;
    normalized.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return parseBlocks(normalized, 3);
}

QList<SubtitleCue> SubtitleFileReader::parseWebVTTCues(const QString& text)
{
    QString normalized = text;
    normalized.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    const qsizetype header = normalized.indexOf(QLatin1String("WEBVTT"));
    if (header >= 0) {
        const qsizetype blank = normalized.indexOf(blankLine, header + 6);
        if (blank >= 0)
            normalized.remove(0, blank + blankLine.size());
    }
    return parseBlocks(normalized, 1);
}

QList<SubtitleCue> SubtitleFileReader::parseBlocks(const QString& text, qsizetype minimumLines)
{
    QList<SubtitleCue> cues;
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = text.indexOf(blankLine, start);
        if (end < 0)
            end = text.size();
        if (auto cue = parseBlock(text.sliced(start, end - start), minimumLines))
            cues.append(std::move(*cue));
        start = end + blankLine.size();
    }
    return cues;
}

std::optional<SubtitleCue> SubtitleFileReader::parseSubRipBlock(const QString& block)
{
    return parseBlock(block, 3);
}

std::optional<SubtitleCue> SubtitleFileReader::parseWebVTTBlock(const QString& block)
{
    return parseBlock(block, 1);
}

std::optional<SubtitleCue> SubtitleFileReader::parseBlock(const QString& block, qsizetype minimumLines)
{
    const QString trimmed = block.trimmed();
    const QList<QStringView> lines = QStringView(trimmed).split(u'\n');
    if (lines.size() < minimumLines)
        return std::nullopt;
    qsizetype timing = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].contains(arrow)) {
            timing = i;
            break;
        }
    }
    if (timing < 0)
        return std::nullopt;
    const QList<QStringView> times = lines[timing].split(arrow);
    if (times.size() != 2)
        return std::nullopt;
    const auto start = parseSubtitleTimestamp(times[0].toString());
    const auto end = parseSubtitleTimestamp(times[1].toString());
    if (!start || !end)
        return std::nullopt;

    QString text;
    for (qsizetype i = timing + 1; i < lines.size(); ++i) {
        if (i > timing + 1)
            text += u'\n';
        text += lines[i];
    }
    text = text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return SubtitleCue{QUuid::createUuid(), *start, *end, text, std::nullopt};
}

std::optional<double> SubtitleFileReader::parseSubtitleTimestamp(const QString& text)
{
    QString time = trimmedBlanks(text).toString();
    time.replace(u',', u'.');
    if (const qsizetype blank = time.indexOf(u' '); blank >= 0)
        time.truncate(blank);
    const QList<QStringView> fields = QStringView(time).split(u':');
    if (fields.size() < 2)
        return std::nullopt;
    const bool withHours = fields.size() == 3;
    const QStringView hoursField = withHours ? fields[0] : QStringView();
    const QStringView minutesField = withHours ? fields[1] : fields[0];
    const QStringView secondsField = withHours ? fields[2] : fields[1];

    const QList<QStringView> secondsPieces = secondsField.split(u'.');
    const auto hours = withHours ? readNumber(hoursField) : std::optional<double>(0);
    const auto minutes = readNumber(minutesField);
    const auto seconds = readNumber(secondsPieces[0]);
    if (!hours || !minutes || !seconds)
        return std::nullopt;
    const double part = secondsPieces.size() > 1 ? fraction(secondsPieces[1]) : 0;
    return *hours * 3600 + *minutes * 60 + *seconds + part;
}
