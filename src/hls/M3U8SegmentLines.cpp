#include "hls/M3U8SegmentLines.h"

#include "hls/M3U8ValueReader.h"
#include "hls/VendorM3U8Decoder.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Eight bytes at a time: is any of them below 0x20 or above 0x7F?
inline bool hasControlOrHighByte(const char* b, const char* e)
{
    constexpr quint64 ones = 0x0101010101010101ULL;
    constexpr quint64 highs = 0x8080808080808080ULL;
    quint64 acc = 0;
    while (e - b >= 8) {
        quint64 w;
        std::memcpy(&w, b, 8);
        acc |= ((w - ones * 0x20) & ~w) | w;
        b += 8;
    }
    bool found = (acc & highs) != 0;
    for (; b < e; ++b)
        found = found || static_cast<unsigned char>(*b) < 0x20 || static_cast<unsigned char>(*b) >= 0x80;
    return found;
}

// Tabs and UTF-8 text are plain; any other control character, the line ends that are not
// ASCII (NEL, LINE and PARAGRAPH SEPARATOR) and the byte-order mark (which the decoder reads as
// a character of its own) are left to the dictionary form.
bool isPlainLine(const char* b, const char* e)
{
    for (const char* p = b; p < e; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c < 0x20 && c != '\t')
            return false;
        if (c == 0xC2 && p + 1 < e && static_cast<unsigned char>(p[1]) == 0x85)
            return false;
        if (c == 0xE2 && p + 2 < e && static_cast<unsigned char>(p[1]) == 0x80
            && (static_cast<unsigned char>(p[2]) == 0xA8 || static_cast<unsigned char>(p[2]) == 0xA9))
            return false;
        if (c == 0xEF && p + 2 < e && static_cast<unsigned char>(p[1]) == 0xBB && static_cast<unsigned char>(p[2]) == 0xBF)
            return false;
    }
    return true;
}

bool isUnicodeBlank(const char* b, const char* e)
{
    const QString c = QString::fromUtf8(b, e - b);
    return !c.isEmpty() && QChar::category(c.at(0).isHighSurrogate() && c.size() > 1
                                               ? QChar::surrogateToUcs4(c.at(0), c.at(1))
                                               : char32_t(c.at(0).unicode()))
        == QChar::Separator_Space;
}

inline bool isContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

bool startsWithUnicodeBlank(const char* b, const char* e)
{
    if (static_cast<unsigned char>(*b) < 0x80)
        return false;
    const char* p = b + 1;
    while (p < e && isContinuationByte(*p))
        ++p;
    return isUnicodeBlank(b, p);
}

bool endsWithUnicodeBlank(const char* b, const char* e)
{
    if (static_cast<unsigned char>(e[-1]) < 0x80)
        return false;
    const char* p = e - 1;
    while (p > b && isContinuationByte(*p))
        --p;
    return isUnicodeBlank(p, e);
}

inline bool equals(const char* b, const char* e, const char* literal, size_t n)
{
    return static_cast<size_t>(e - b) == n && std::memcmp(b, literal, n) == 0;
}

template <size_t N>
inline bool equals(const char* b, const char* e, const char (&literal)[N])
{
    return equals(b, e, literal, N - 1);
}

// Whether a top-level tag is one the media record reads: its snake-case name is one of the two.
bool readByMediaRecord(const char* b, const char* e)
{
    bool ascii = true;
    for (const char* p = b; p < e; ++p)
        ascii = ascii && static_cast<unsigned char>(*p) < 0x80;
    if (ascii && e - b != 20)
        return false;
    M3U8ValueReader::KeyDecodingStrategy snakeCase;
    snakeCase.kind = M3U8ValueReader::KeyDecodingStrategy::Kind::snakeCase;
    const QString converted = snakeCase.convert(QString::fromUtf8(b, e - b));
    return converted == QLatin1String("ext_x_targetduration") || converted == QLatin1String("ext_x_media_sequence");
}

} // namespace

std::optional<M3U8SegmentLines> M3U8SegmentLines::scan(QByteArrayView data)
{
    // Bytes that are not UTF-8 anywhere (also after the end tag) fail the decode.
    if (!data.isValidUtf8() || data.size() > std::numeric_limits<qint32>::max())
        return std::nullopt;

    M3U8SegmentLines out;
    out.m_data = data.data();
    out.m_end = data.data() + data.size();
    // Generous: capacity that is never written costs no memory.
    out.segments.reserve(static_cast<size_t>(data.size() / 16));
    VendorM3U8Decoder::TopLevelTags top;

    const char* const begin = data.data();
    const char* const end = begin + data.size();
    bool first = true;
    bool pending = false;
    const char* extinf = nullptr;
    const char* key = nullptr;
    qsizetype keySize = 0;
    qint32 currentKey = -1;

    const char* next = begin;
    while (next < end) {
        const char* b = next;
        const char* nl = static_cast<const char*>(std::memchr(b, '\n', static_cast<size_t>(end - b)));
        const char* e = nl ? nl : end;
        next = nl ? nl + 1 : end;
        if (e > b && e[-1] == '\r')
            --e;
        if (hasControlOrHighByte(b, e) && !isPlainLine(b, e))
            return std::nullopt;
        while (b < e && (*b == ' ' || *b == '\t'))
            ++b;
        while (e > b && (e[-1] == ' ' || e[-1] == '\t'))
            --e;
        if (b == e)
            continue;
        // A Unicode blank to trim at either end is left to the dictionary form.
        if (startsWithUnicodeBlank(b, e) || endsWithUnicodeBlank(b, e))
            return std::nullopt;

        if (first) {
            if (!equals(b, e, "#EXTM3U"))
                return std::nullopt;
            first = false;
            continue;
        }

        const qsizetype size = e - b;
        const bool extLine = size >= 4 && std::memcmp(b, "#EXT", 4) == 0;
        if (extLine && size > 4 && b[4] != ':') {
            const char* colon = static_cast<const char*>(std::memchr(b + 4, ':', static_cast<size_t>(size - 4)));
            const char* nameEnd = colon ? colon : e;
            const char* value = colon ? colon + 1 : e;
            const char* nb = b + 1;
            if (equals(nb, nameEnd, "EXTINF")) {
                extinf = value;
                pending = true;
            } else if (equals(nb, nameEnd, "EXT-X-PROGRAM-DATE-TIME") || equals(nb, nameEnd, "EXT-X-DISCONTINUITY")) {
                pending = true;
            } else if (equals(nb, nameEnd, "EXT-X-KEY")) {
                key = value;
                keySize = e - value;
                pending = true;
            } else if (equals(nb, nameEnd, "EXT-X-STREAM-INF")) {
                return std::nullopt;
            } else if (VendorM3U8Decoder::isSegmentTag(QLatin1StringView(nb, nameEnd - nb))) {
                pending = true;
            } else if (equals(nb, nameEnd, "EXT-X-ENDLIST")) {
                out.endList = true;
                if (!colon)
                    break;
            } else if (readByMediaRecord(nb, nameEnd)) {
                const QString name = QString::fromUtf8(nb, nameEnd - nb);
                top.add(name, VendorM3U8Decoder::parseTagValue(name, QString::fromUtf8(value, e - value)));
            }
            continue;
        }
        if (!extLine && *b == '#')
            continue; // a comment
        // A URI line ("#EXT" alone or followed by a colon is one too).
        if (!pending)
            continue;
        if (key) {
            out.keys.append(VendorM3U8Decoder::parseTagValue(QStringLiteral("EXT-X-KEY"), QString::fromUtf8(key, keySize)));
            currentKey = static_cast<qint32>(out.keys.size() - 1);
        }
        Segment segment;
        segment.uri = static_cast<quint32>(b - begin);
        segment.uriSize = static_cast<quint32>(size);
        // The first line is the header, so no EXTINF value starts at 0.
        if (extinf)
            segment.extinf = static_cast<quint32>(extinf - begin);
        segment.key = currentKey;
        out.segments.push_back(segment);
        pending = false;
        extinf = nullptr;
        key = nullptr;
    }
    if (first)
        return std::nullopt;
    top.moveInto(out.topLevel);
    return out;
}

bool M3U8SegmentLines::readExtInf(const Segment& s, double* duration, QUtf8StringView* title) const
{
    if (!s.hasExtInf())
        return false;
    // The value ends where its line ends, before a CR and the blanks the scan trimmed.
    const char* value = m_data + s.extinf;
    const char* nl = static_cast<const char*>(std::memchr(value, '\n', static_cast<size_t>(m_end - value)));
    const char* end = nl ? nl : m_end;
    if (end > value && end[-1] == '\r')
        --end;
    while (end > value && (end[-1] == ' ' || end[-1] == '\t'))
        --end;
    return readExtInf(value, end - value, duration, title);
}

bool M3U8SegmentLines::readExtInf(const char* value, qsizetype size, double* duration, QUtf8StringView* title)
{
    // An attribute list, a Base64 text or a value without a duration before the comma is not
    // of the plain kind.
    if (size <= 0 || value[0] == ',' || std::memchr(value, '=', static_cast<size_t>(size)))
        return false;
    const char* end = value + size;
    const char* comma = static_cast<const char*>(std::memchr(value, ',', static_cast<size_t>(size)));
    const char* numberEnd = comma ? comma : end;
    if (numberEnd - value >= 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X'))
        return false;
    double number = 0;
    const std::from_chars_result r = std::from_chars(value, numberEnd, number, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != numberEnd || !std::isfinite(number))
        return false;
    *duration = number;
    *title = comma ? QUtf8StringView(comma + 1, end - comma - 1) : QUtf8StringView();
    return true;
}
