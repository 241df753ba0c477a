#include "playback/SubtitleFileReader.h"

#include "core/ItemUuid.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <locale.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr QStringView kArrow = u" --> ";

// The first `c` in `text` at or after `from`, or -1. Blocks, lines and fields are short, so a
// plain loop beats the library's vectorised search with its per-call cost.
inline qsizetype findChar(QStringView text, char16_t c, qsizetype from = 0)
{
    const char16_t* data = text.utf16();
    for (qsizetype i = from, n = text.size(); i < n; ++i)
        if (data[i] == c)
            return i;
    return -1;
}

// The first " --> " in `text` at or after `from`, or -1. Found by its '>' (rare in subtitle
// text), which is cheaper than a general substring search on many short blocks.
qsizetype indexOfArrow(QStringView text, qsizetype from)
{
    for (qsizetype i = findChar(text, u'>', from + 3); i >= 0; i = findChar(text, u'>', i + 1)) {
        if (i + 1 < text.size() && text[i + 1] == u' ' && text[i - 1] == u'-' && text[i - 2] == u'-'
            && text[i - 3] == u' ')
            return i - 3;
    }
    return -1;
}

locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

bool isBlank(QChar c)
{
    // Spaces and tabs, not line breaks.
    if (c.unicode() < 0x80)
        return c == u' ' || c == u'\t';
    return c.category() == QChar::Separator_Space;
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

// A field of plain decimal digits. Up to 15 digits the value is exact as an integer; longer
// ones go through the C library so that they round as it rounds.
std::optional<double> readDigits(QStringView field)
{
    if (!allDigits(field))
        return std::nullopt;
    if (field.size() <= 15) {
        quint64 value = 0;
        for (QChar c : field)
            value = value * 10 + (c.unicode() - u'0');
        return double(value);
    }
    const QByteArray bytes = field.toLatin1();
    return strtod_l(bytes.constData(), nullptr, cLocale());
}

double fraction(QStringView piece)
{
    if (!allDigits(piece))
        return 0;
    // A decimal fraction: as many places as digits written.
    double value = 0;
    double scale = 1;
    for (QChar c : piece) {
        value = value * 10 + (c.unicode() - u'0');
        scale *= 10;
    }
    const double result = value / scale;
    if (std::isfinite(result))
        return result;
    // Hundreds of digits overflow both; the C library reads the fraction as a whole.
    const QByteArray bytes = "0." + piece.toLatin1();
    return strtod_l(bytes.constData(), nullptr, cLocale());
}

std::optional<double> parseTimestamp(QStringView text)
{
    QStringView time = trimmedBlanks(text);
    if (const qsizetype blank = findChar(time, u' '); blank >= 0)
        time.truncate(blank);

    // Up to the first three fields at ":"; a fourth only tells that there are more than three.
    std::array<QStringView, 3> fields;
    qsizetype count = 0;
    qsizetype from = 0;
    for (;;) {
        const qsizetype colon = findChar(time, u':', from);
        const QStringView field = time.sliced(from, (colon < 0 ? time.size() : colon) - from);
        if (count < 3)
            fields[count] = field;
        ++count;
        if (colon < 0 || count > 3)
            break;
        from = colon + 1;
    }
    if (count < 2)
        return std::nullopt;
    const bool withHours = count == 3;
    const QStringView minutesField = withHours ? fields[1] : fields[0];
    const QStringView secondsField = withHours ? fields[2] : fields[1];

    // "," and "." both end the whole seconds; the fraction runs to the next one of them.
    qsizetype point = 0;
    while (point < secondsField.size() && secondsField[point] != u'.' && secondsField[point] != u',')
        ++point;
    const auto hours = withHours ? readDigits(fields[0]) : std::optional<double>(0);
    const auto minutes = readDigits(minutesField);
    const auto seconds = readDigits(secondsField.first(point));
    if (!hours || !minutes || !seconds)
        return std::nullopt;
    double part = 0;
    if (point < secondsField.size()) {
        QStringView rest = secondsField.sliced(point + 1);
        qsizetype end = 0;
        while (end < rest.size() && rest[end] != u'.' && rest[end] != u',')
            ++end;
        part = fraction(rest.first(end));
    }
    const double result = *hours * 3600 + *minutes * 60 + *seconds + part;
    if (!std::isfinite(result))
        return std::nullopt;
    return result;
}

// The cue's text kept to the caps, trimmed again where it was cut.
QString cappedText(QStringView text)
{
    qsizetype end = text.size();
    qsizetype lines = 1;
    for (qsizetype i = findChar(text, u'\n'); i >= 0; i = findChar(text, u'\n', i + 1)) {
        if (++lines > SubtitleFileReader::kMaxCueLines) {
            end = i;
            break;
        }
    }
    if (end > SubtitleFileReader::kMaxCueCharacters) {
        end = SubtitleFileReader::kMaxCueCharacters;
        if (text[end - 1].isHighSurrogate())
            --end;
    }
    if (end == text.size())
        return text.toString();
    return text.first(end).trimmed().toString();
}

// A block as a view into the text it was cut from (line ends already LF).
std::optional<SubtitleCue> parseBlock(QStringView block, qsizetype minimumLines)
{
    const QStringView trimmed = block.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (minimumLines > 1) {
        qsizetype breaks = 0;
        for (qsizetype i = findChar(trimmed, u'\n'); i >= 0 && breaks < minimumLines - 1; i = findChar(trimmed, u'\n', i + 1))
            ++breaks;
        if (breaks < minimumLines - 1)
            return std::nullopt;
    }
    // The first arrow lies on the first line that holds one (the arrow holds no line break).
    const qsizetype arrow = indexOfArrow(trimmed, 0);
    if (arrow < 0)
        return std::nullopt;
    const qsizetype lineStart = trimmed.lastIndexOf(u'\n', arrow) + 1;
    const qsizetype lineBreak = findChar(trimmed, u'\n', arrow);
    const qsizetype lineEnd = lineBreak < 0 ? trimmed.size() : lineBreak;
    // Exactly two pieces: no second arrow after the first one on this line.
    const qsizetype afterArrow = arrow + kArrow.size();
    if (indexOfArrow(trimmed.first(lineEnd), afterArrow) >= 0)
        return std::nullopt;
    const auto start = parseTimestamp(trimmed.sliced(lineStart, arrow - lineStart));
    if (!start)
        return std::nullopt;
    const auto end = parseTimestamp(trimmed.sliced(afterArrow, lineEnd - afterArrow));
    // A cue that ends before it starts would stand in the way of the ones around it.
    if (!end || *start > *end)
        return std::nullopt;
    if (lineBreak < 0)
        return std::nullopt;
    const QStringView text = trimmed.sliced(lineBreak + 1).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return SubtitleCue{ItemUuid::make(), *start, *end, cappedText(text), std::nullopt};
}

// `expectedCues`: room to make at once (an upper bound when known, else 0).
QList<SubtitleCue> parseBlocks(QStringView text, qsizetype minimumLines, qsizetype expectedCues)
{
    QList<SubtitleCue> cues;
    cues.reserve(expectedCues);
    qsizetype start = 0;
    for (;;) {
        // The next "\n\n" at or after `start`.
        qsizetype end = findChar(text, u'\n', start);
        while (end >= 0 && (end + 1 >= text.size() || text[end + 1] != u'\n'))
            end = findChar(text, u'\n', end + 1);
        const qsizetype blockEnd = end < 0 ? text.size() : end;
        if (auto cue = parseBlock(text.sliced(start, blockEnd - start), minimumLines))
            cues.append(std::move(*cue));
        if (end < 0)
            break;
        start = end + 2;
    }
    return cues;
}

// The next CR LF at or after `from`, or -1.
qsizetype indexOfCRLF(QStringView text, qsizetype from)
{
    for (qsizetype i = findChar(text, u'\r', from); i >= 0; i = findChar(text, u'\r', i + 1))
        if (i + 1 < text.size() && text[i + 1] == u'\n')
            return i;
    return -1;
}

// Every CR that stands right before an LF dropped (as replacing each CR LF with LF does), in
// place: the runs between two CRs move down as a whole.
QString withLFLineEnds(QString text)
{
    qsizetype crlf = indexOfCRLF(text, 0);
    if (crlf < 0)
        return text;
    QChar* data = text.data();
    const QStringView view(data, text.size());
    qsizetype out = crlf;
    while (crlf >= 0) {
        const qsizetype from = crlf + 1;  // the LF is kept
        crlf = indexOfCRLF(view, from + 1);
        const qsizetype run = (crlf < 0 ? view.size() : crlf) - from;
        std::memmove(data + out, data + from, size_t(run) * sizeof(QChar));
        out += run;
    }
    text.truncate(out);
    return text;
}

QList<SubtitleCue> subRipCues(QString text, qsizetype expectedCues = 0)
{
    const QString normalized = withLFLineEnds(std::move(text));
    return parseBlocks(normalized, 3, expectedCues);
}

QList<SubtitleCue> webVTTCues(QString text, qsizetype expectedCues = 0)
{
    const QString normalized = withLFLineEnds(std::move(text));
    QStringView body(normalized);
    const qsizetype header = body.indexOf(QLatin1String("WEBVTT"));
    if (header >= 0) {
        const qsizetype blank = body.indexOf(QLatin1String("\n\n"), header + 6);
        if (blank >= 0)
            body = body.sliced(blank + 2);
    }
    return parseBlocks(body, 1, expectedCues);
}

// The text of a regular UTF-8 file of at most `limit` bytes, links followed; no value when it is
// anything else or not valid UTF-8. Opened without blocking (a FIFO would wait for a writer)
// and checked again on the open file, so a name swapped in between is caught as well. The
// file is mapped rather than copied into a buffer first. `timingLines` is set to the count of
// '>', at least the number of cues the text can hold.
std::optional<QString> readRegularUTF8File(const QString& path, qint64 limit, qsizetype* timingLines)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::stat(name.constData(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > limit)
        return std::nullopt;
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    std::optional<QString> result;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= limit) {
        const size_t size = size_t(info.st_size);
        void* mapped = size > 0 ? ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0) : nullptr;
        if (size == 0) {
            result = QString();
        } else if (mapped != MAP_FAILED) {
            const char* bytes = static_cast<const char*>(mapped);
            qsizetype marks = 0;
            for (const char* at = bytes; (at = static_cast<const char*>(std::memchr(at, '>', size - size_t(at - bytes))));
                 ++at)
                ++marks;
            *timingLines = marks;
            // Stateless: a sequence cut off at the end of the file counts as invalid too.
            QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
            QString text = decoder.decode(QByteArrayView(bytes, qsizetype(size)));
            if (!decoder.hasError())
                result = std::move(text);
            ::munmap(mapped, size);
        }
    }
    ::close(fd);
    return result;
}

}  // namespace

QList<SubtitleCue> SubtitleFileReader::loadSubtitleCues(const QUrl& fileUrl)
{
    if (!fileUrl.isLocalFile())
        return {};
    qsizetype timingLines = 0;
    std::optional<QString> text = readRegularUTF8File(fileUrl.toLocalFile(), kMaxFileBytes, &timingLines);
    if (!text)
        return {};

    const QString extension = QFileInfo(fileUrl.path()).suffix().toLower();
    if (extension == QLatin1String("srt"))
        return subRipCues(std::move(*text), timingLines);
    if (extension == QLatin1String("vtt"))
        return webVTTCues(std::move(*text), timingLines);
    return {};
}

QList<SubtitleCue> SubtitleFileReader::parseSubRipCues(const QString& text) { return subRipCues(text); }

QList<SubtitleCue> SubtitleFileReader::parseWebVTTCues(const QString& text) { return webVTTCues(text); }

std::optional<SubtitleCue> SubtitleFileReader::parseSubRipBlock(const QString& block)
{
    return parseBlock(block, 3);
}

std::optional<SubtitleCue> SubtitleFileReader::parseWebVTTBlock(const QString& block)
{
    return parseBlock(block, 1);
}

std::optional<double> SubtitleFileReader::parseSubtitleTimestamp(const QString& text)
{
    return parseTimestamp(text);
}
