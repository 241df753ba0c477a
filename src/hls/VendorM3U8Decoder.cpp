/*
 * Splits playlist text into trimmed lines, parses each one on its own, then groups the results in
 * order into a nested dictionary. A line's parse depends only on its text and the optional
 * handler, so long texts are parsed in chunks on the thread pool. Grouping is serial because a tag
 * belongs to the URI line after it. Tag values are tried as a whole, then as attributes, then as
 * plain numbers, words or text. The segment line lookup repeats the same splitting and grouping
 * rules, so the two must change together.
 */
#include "hls/VendorM3U8Decoder.h"

#include "core/LocalizationManager.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentMap>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <vector>

namespace {

// "(*ANY)" makes "." and "$" treat every Unicode line end (VT, FF, NEL, LS, PS included) as a
// line end, as the tag and EXTINF forms expect; Unicode properties give "\s" and "\d" their
// Unicode meaning.
QRegularExpression compiled(const char* pattern)
{
    QRegularExpression re(QString::fromLatin1(pattern), QRegularExpression::UseUnicodePropertiesOption);
    // Compile (and JIT) now, before worker threads share it read-only.
    re.optimize();
    return re;
}

struct Patterns {
    // The name ends at the first colon and the value may hold more of them: "#EXTINF:9.9,Title"
    // gives "EXTINF" and "9.9,Title".
    QRegularExpression tagLine = compiled(R"((*ANY)^#(EXT[^:]+):?(.*)$)");
    // A quoted value may contain commas and spaces. The match stops before the closing quote, so
    // URI="a,b" captures the value with its opening quote only, and attributeValue strips that.
    QRegularExpression attribute = compiled(R"(([^=,\s]+)=((\\?"[^\\"]+)|(\\?'[^\\']+)|([^,\s]+)))");
    QRegularExpression extinf = compiled(R"((*ANY)^([^,]+),?(.*)$)");
    // The part after "@" is optional: "1024@2048" captures both numbers, while "1024" leaves the
    // second group empty.
    QRegularExpression byteRange = compiled(R"((\d+)@?(\d*))");
    QRegularExpression resolution = compiled(R"((\d+)x(\d+))");
};

const Patterns& patterns()
{
    // A function-local static is initialised once even when threads race, and later callers only
    // read it.
    static const Patterns shared;
    return shared;
}

locale_t cLocale()
{
    // A fixed "C" locale keeps "." as the decimal point whatever locale the process runs in. It is
    // made once and kept for the life of the process.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

// Tab and the Unicode space separators; line ends are not blanks.
inline bool isBlank(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80)
        return u == ' ' || u == '\t';
    // Covers the no-break space U+00A0 too, so a line holding nothing else counts as blank.
    return c.category() == QChar::Separator_Space;
}

inline bool isQuote(QChar c)
{
    // The backslash counts as a quote so that escaped quotes, as in \"name\", are stripped along
    // with it.
    return c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('\\');
}

template <typename Pred>
QStringView trimmed(QStringView s, Pred pred)
{
    // The second loop stops at b, so text made up wholly of matching characters yields an empty
    // view.
    qsizetype b = 0, e = s.size();
    while (b < e && pred(s[b]))
        ++b;
    while (e > b && pred(s[e - 1]))
        --e;
    return s.sliced(b, e - b);
}

inline QString captured(const QRegularExpressionMatch& m, int group)
{
    QString s = m.captured(group);
    return s.isNull() ? QString(QLatin1String("")) : s;
}

// Tags listed here wait for the next URI line and land in its segment entry; other tags, except
// EXT-X-STREAM-INF, go to the top level. Adding a name changes both groupLines and segmentTagLine.
constexpr QLatin1StringView kSegmentTags[] = {
    QLatin1StringView("EXTINF"), QLatin1StringView("EXT-X-BYTERANGE"), QLatin1StringView("EXT-X-DISCONTINUITY"),
    QLatin1StringView("EXT-X-KEY"), QLatin1StringView("EXT-X-MAP"), QLatin1StringView("EXT-X-PROGRAM-DATE-TIME"),
    QLatin1StringView("EXT-X-DATERANGE")};

bool isListTag(const QString& name)
{
    // These tags give a list even when they occur once, so readers of the dictionary meet one
    // shape whatever the count.
    return name == QLatin1String("EXT-X-MEDIA") || name == QLatin1String("EXT-X-I-FRAME-STREAM-INF");
}

struct ParsedLine {
    enum class Kind : quint8 { uri, comment, tag };
    Kind kind = Kind::uri;
    QString text;  // the URI or comment text, or the tag name
    QVariant value;
};

QVariant byteRangeValue(const QRegularExpressionMatch& m)
{
    // "1024@2048" becomes length 1024 and start 2048, both as doubles. Without an offset the
    // "start" key is left out, which keeps it distinct from an offset of 0.
    QVariantMap d;
    d.insert(QStringLiteral("length"), VendorM3U8Decoder::plainValue(m.captured(1)));
    const QString start = m.captured(2);
    if (!start.isEmpty())
        d.insert(QStringLiteral("start"), VendorM3U8Decoder::plainValue(start));
    return d;
}

// Returns nullopt both for names with no special form and for values that do not match theirs, so
// the caller goes on to the generic rules. "1920x1080" gives width 1920 and height 1080.
std::optional<QVariant> specialValue(const QString& name, const QString& raw)
{
    if (name == QLatin1String("BYTERANGE")) {
        const QRegularExpressionMatch m = patterns().byteRange.match(raw);
        if (m.hasMatch())
            return byteRangeValue(m);
    } else if (name == QLatin1String("RESOLUTION")) {
        const QRegularExpressionMatch m = patterns().resolution.match(raw);
        if (m.hasMatch()) {
            QVariantMap d;
            d.insert(QStringLiteral("width"), VendorM3U8Decoder::plainValue(m.captured(1)));
            d.insert(QStringLiteral("height"), VendorM3U8Decoder::plainValue(m.captured(2)));
            return d;
        }
    } else if (name == QLatin1String("CODECS")) {
        // Quotes are stripped only at the ends of the whole value, before the split; a space after
        // a comma stays in its item.
        return trimmed(QStringView(raw), isQuote).toString().split(QLatin1Char(','));
    }
    return std::nullopt;
}

QVariant attributeValue(const QString& name, const QString& raw)
{
    if (std::optional<QVariant> special = specialValue(name, raw))
        return *special;
    if (raw.endsWith(QLatin1Char('=')) && VendorM3U8Decoder::isStrictBase64(raw))
        return raw;
    // Quoted text returns here, before plainValue, so a quoted "123" stays the text 123 while a
    // bare 123 becomes a number.
    if (raw.startsWith(QLatin1Char('"')) || raw.startsWith(QLatin1Char('\''))
        || raw.startsWith(QLatin1String("\\\"")) || raw.startsWith(QLatin1String("\\'")))
        return trimmed(QStringView(raw), isQuote).toString();
    return VendorM3U8Decoder::plainValue(raw);
}

ParsedLine parseLine(QStringView s, const VendorM3U8Decoder::ParseHandler& handler)
{
    ParsedLine line;
    if (s.startsWith(QLatin1String("#EXT"))) {
        const QRegularExpressionMatch m = patterns().tagLine.match(s);
        if (!m.hasMatch()) {
            line.text = s.toString();
            return line;
        }
        line.kind = ParsedLine::Kind::tag;
        line.text = m.captured(1);
        const QString value = captured(m, 2);
        if (handler) {
            VendorM3U8Decoder::ParseAction action = handler(line.text, value);
            // An applied value bypasses the generic rules entirely. Otherwise parsing continues
            // below with the same raw value, which is empty when the tag has no colon.
            if (action.kind == VendorM3U8Decoder::ParseAction::Kind::apply) {
                line.value = std::move(action.value);
                return line;
            }
        }
        line.value = VendorM3U8Decoder::parseTagValue(line.text, value);
        return line;
    }
    if (s.startsWith(QLatin1Char('#'))) {
        line.kind = ParsedLine::Kind::comment;
        // Strips "#" at both ends and then blanks, so "## note #" becomes "note".
        const QStringView inner = trimmed(s, [](QChar c) { return c == QLatin1Char('#'); });
        line.text = trimmed(inner, isBlank).toString();
        return line;
    }
    line.text = s.toString();
    return line;
}

// Moves values out of the parsed lines, so they are spent afterwards. Stream and segment tags
// collect in two separate pending maps until a URI line closes them.
QVariantMap groupLines(std::vector<ParsedLine>& lines)
{
    QVariantMap result;
    VendorM3U8Decoder::TopLevelTags tags;
    QVariantList comments, streams, segments;
    QVariantMap pendingStream, pendingSegment;
    const QString uriKey = QStringLiteral("uri");
    const QString streamInf = QStringLiteral("EXT-X-STREAM-INF");

    for (ParsedLine& line : lines) {
        switch (line.kind) {
        case ParsedLine::Kind::comment:
            comments.append(std::move(line.text));
            break;
        case ParsedLine::Kind::tag: {
            const QString& name = line.text;
            if (name == streamInf)
                pendingStream.insert(name, std::move(line.value));
            else if (VendorM3U8Decoder::isSegmentTag(QStringView(name)))
                pendingSegment.insert(name, std::move(line.value));
            else
                tags.add(name, std::move(line.value));
            break;
        }
        case ParsedLine::Kind::uri:
            // One URI line can close both a stream and a segment entry, so its text is copied into
            // each, not moved. A URI with nothing pending adds no entry, and tags still pending at
            // the end of the text are dropped.
            if (!pendingStream.isEmpty()) {
                pendingStream.insert(uriKey, line.text);
                streams.append(pendingStream);
                pendingStream.clear();
            }
            if (!pendingSegment.isEmpty()) {
                pendingSegment.insert(uriKey, line.text);
                segments.append(pendingSegment);
                // Clearing confines a tag to the entry it precedes: an EXT-X-KEY before the first
                // segment is not repeated in the second.
                pendingSegment.clear();
            }
            break;
        }
    }
    // Tag names start with "EXT", so the lower-case list keys inserted below cannot replace one.
    tags.moveInto(result);
    if (!streams.isEmpty())
        result.insert(QStringLiteral("streams"), streams);
    if (!segments.isEmpty())
        result.insert(QStringLiteral("segments"), segments);
    if (!comments.isEmpty())
        result.insert(QStringLiteral("comments"), comments);
    return result;
}

} // namespace

bool VendorM3U8Decoder::isSegmentTag(QLatin1StringView name)
{
    for (QLatin1StringView tag : kSegmentTags) {
        if (name == tag)
            return true;
    }
    return false;
}

bool VendorM3U8Decoder::isSegmentTag(QStringView name)
{
    for (QLatin1StringView tag : kSegmentTags) {
        if (name == tag)
            return true;
    }
    return false;
}

void VendorM3U8Decoder::TopLevelTags::add(const QString& name, QVariant value)
{
    // A name lives in just one of the two maps. For an ordinary tag the first value is stored
    // alone, the second moves both into a list [v1, v2], and later ones are appended there.
    if (auto it = m_repeated.find(name); it != m_repeated.end()) {
        it->append(std::move(value));
    } else if (auto old = m_values.find(name); old != m_values.end()) {
        m_repeated.insert(name, QVariantList{*old, std::move(value)});
        m_values.erase(old);
    } else if (isListTag(name)) {
        m_repeated.insert(name, QVariantList{std::move(value)});
    } else {
        m_values.insert(name, std::move(value));
    }
}

void VendorM3U8Decoder::TopLevelTags::moveInto(QVariantMap& result)
{
    for (auto it = m_values.begin(); it != m_values.end(); ++it)
        result.insert(it.key(), std::move(it.value()));
    for (auto it = m_repeated.begin(); it != m_repeated.end(); ++it)
        result.insert(it.key(), std::move(it.value()));
    m_values.clear();
    m_repeated.clear();
}

QString VendorM3U8Decoder::rawValue(Error error)
{
    return error == Error::notPlaylist ? QStringLiteral("Not Extended M3U Playlist file.")
                                       : QStringLiteral("Bad data.");
}

QString VendorM3U8Decoder::localizedDescription(Error error)
{
    // The code shown is the enumerator's position: 0 for notPlaylist, 1 for badData.
    const QString code = QString::number(static_cast<int>(error));
    return tr3(QStringLiteral("The operation couldn't be completed. (VendorM3U8Decoder.Error error %1.)"),
               QStringLiteral("작업을 완료할 수 없습니다. (VendorM3U8Decoder.Error 오류 %1.)"),
               QStringLiteral("操作を完了できませんでした。(VendorM3U8Decoder.Error エラー%1。)"))
        .arg(code);
}

std::optional<QString> VendorM3U8Decoder::decodeText(const QByteArray& data)
{
    // A byte order mark is kept as a character: it is not part of the "#EXTM3U" line.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(data);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

bool VendorM3U8Decoder::isStrictBase64(QStringView text)
{
    const qsizetype n = text.size();
    if (n == 0 || n % 4 != 0)
        return false;
    qsizetype padding = 0;
    // At most two "=" count as padding. Any other "=" falls to the alphabet check and fails, so
    // "A===" is rejected.
    while (padding < 2 && padding < n && text[n - 1 - padding] == QLatin1Char('='))
        ++padding;
    for (qsizetype i = 0; i < n - padding; ++i) {
        const char16_t c = text[i].unicode();
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
            || c == '+' || c == '/';
        if (!ok)
            return false;
    }
    return true;
}

QVariant VendorM3U8Decoder::plainValue(const QString& text)
{
    // Must come before the number test: strtod reads hexadecimal, and "0x1F" would turn into 31.
    if (text.startsWith(QLatin1String("0x")) || text.startsWith(QLatin1String("0X")))
        return text;
    if (!text.isEmpty()) {
        const char16_t first = text[0].unicode();
        // strtod skips leading white space, so " 5" would pass as a number without this test.
        const bool leadingSpace = first == 0 || first == '\t' || first == '\n' || first == '\v'
            || first == '\f' || first == '\r' || first == ' ';
        bool ascii = true;
        for (QChar c : text)
            ascii = ascii && c.unicode() < 0x80;
        if (!leadingSpace && ascii) {
            const QByteArray bytes = text.toLatin1();
            char* end = nullptr;
            // The number counts only if it uses up the whole text: "1.5" gives 1.5 and "1e3" gives
            // 1000, but "1080p" stays text. Whole numbers come out as doubles too.
            const double number = strtod_l(bytes.constData(), &end, cLocale());
            // Infinity, not-a-number and overflow cannot be written as numbers: they stay text.
            if (end == bytes.constData() + bytes.size() && std::isfinite(number))
                return number;
        }
    }
    // Only these spellings become booleans; "Yes" or "True" stays text.
    if (text == QLatin1String("YES") || text == QLatin1String("yes") || text == QLatin1String("TRUE")
        || text == QLatin1String("true"))
        return true;
    if (text == QLatin1String("NO") || text == QLatin1String("no") || text == QLatin1String("FALSE")
        || text == QLatin1String("false"))
        return false;
    return text;
}

QVariant VendorM3U8Decoder::parseTagValue(const QString& name, const QString& value)
{
    // A tag without a value is stored as true, so its presence still shows in the dictionary.
    if (value.isEmpty())
        return true;
    // Must come before the attribute scan, which would read "YQ==" as a key "YQ" with the value
    // "=".
    if (value.endsWith(QLatin1Char('=')) && isStrictBase64(value))
        return value;
    QVariantMap d;
    if (name == QLatin1String("EXTINF")) {
        // "9.9,Title" gives duration 9.9 and title "Title"; "9.9," gives no title key.
        const QRegularExpressionMatch m = patterns().extinf.match(value);
        if (m.hasMatch()) {
            d.insert(QStringLiteral("duration"), plainValue(m.captured(1)));
            const QString title = m.captured(2);
            if (!title.isEmpty())
                d.insert(QStringLiteral("title"), title);
        }
    } else if (name == QLatin1String("EXT-X-BYTERANGE")) {
        const QRegularExpressionMatch m = patterns().byteRange.match(value);
        if (m.hasMatch())
            d = byteRangeValue(m).toMap();
    }
    // Most EXTINF values hold no "=" at all; skip the attribute scan for them.
    if (value.contains(QLatin1Char('='))) {
        // Attributes go into the same map as the fields set above, and a later one with the same
        // key replaces the earlier value.
        QRegularExpressionMatchIterator it = patterns().attribute.globalMatch(value);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            const QString key = m.captured(1);
            d.insert(key, attributeValue(key, m.captured(2)));
        }
    }
    if (!d.isEmpty())
        return d;
    // Reached when no field or attribute was found, as with a bare number: "6" gives 6.
    return plainValue(value);
}

namespace {

// The kept lines as views into `text`, so a long playlist is not copied line by line; with
// `numbers`, each kept line's number in the text as well (1-based, CR LF one line end).
QList<QStringView> lineViews(const QString& text, QList<qsizetype>* numbers = nullptr)
{
    QList<QStringView> lines;
    // The returned views point into the caller's string, which must stay alive and unchanged while
    // they are used.
    const QStringView all(text);
    const qsizetype n = all.size();
    qsizetype start = 0;
    qsizetype number = 0;
    for (qsizetype i = 0; i <= n; ++i) {
        // A pretend line end after the last character closes a final line that has none.
        const char16_t c = i < n ? all[i].unicode() : u'\n';
        if (c != '\n' && c != '\r' && c != 0x85 && c != 0x2028 && c != 0x2029)
            continue;
        const QStringView raw = all.sliced(start, i - start);
        if (c == '\r' && i + 1 < n && all[i + 1] == QLatin1Char('\n'))
            ++i;
        start = i + 1;
        // Counted before blank lines are dropped, so the numbers match the text as written, not
        // the index in the returned list.
        ++number;
        // Lines of blanks are skipped like empty ones: taken as a URI they would swallow the
        // pending segment tags and point the segment at the playlist itself.
        const QStringView line = trimmed(raw, isBlank);
        if (line.isEmpty())
            continue;
        lines.append(line);
        if (numbers)
            numbers->append(number);
        // Tested after the append, so the end tag itself is kept and whatever follows it is
        // ignored.
        if (line == QLatin1String("#EXT-X-ENDLIST"))
            break;
    }
    return lines;
}

} // namespace

QStringList VendorM3U8Decoder::enumerateLines(const QString& text)
{
    QStringList out;
    for (QStringView line : lineViews(text))
        out.append(line.toString());
    return out;
}

qsizetype VendorM3U8Decoder::segmentTagLine(const QString& text, qsizetype segment, QStringView tag)
{
    QList<qsizetype> numbers;
    const QList<QStringView> lines = lineViews(text, &numbers);
    if (lines.isEmpty() || lines.first() != QLatin1String("#EXTM3U"))
        return 0;
    // Segments are grouped as the dictionary form groups them: the segment tags pending at a URI
    // line make one; a repeated tag keeps its last value, so its last line is the one read.
    qsizetype index = 0;
    bool pending = false;
    qsizetype found = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // No handler is needed: it can change a tag's value but not the line's kind or name, which
        // are all that matter here.
        const ParsedLine line = parseLine(lines[i], {});
        if (line.kind == ParsedLine::Kind::tag) {
            if (isSegmentTag(QStringView(line.text))) {
                pending = true;
                if (line.text == tag)
                    found = numbers[i];
            }
        } else if (line.kind == ParsedLine::Kind::uri && pending) {
            // For the lines "#EXTM3U", "#EXTINF:4,", "a.ts", "#EXTINF:5,", "b.ts", segment 1 and
            // tag "EXTINF" give 4. If the segment lacks the tag, found is still 0.
            if (index == segment)
                return found;
            ++index;
            pending = false;
            // Reset for each segment, or one without the tag would report the line of an earlier
            // segment.
            found = 0;
        }
    }
    return 0;
}

std::optional<QVariantMap> VendorM3U8Decoder::decodeToDictionary(const QString& text, Error* error) const
{
    const QList<QStringView> lines = lineViews(text);
    if (lines.isEmpty() || lines.first() != QLatin1String("#EXTM3U")) {
        if (error)
            *error = Error::notPlaylist;
        return std::nullopt;
    }

    // Each chunk writes only its own slots, so the result keeps line order without locks.
    const qsizetype n = lines.size();
    // Sized in full before any worker starts, since growing the vector would move slots while
    // others write to them.
    std::vector<ParsedLine> lineSlots(static_cast<size_t>(n));
    constexpr qsizetype chunkSize = 2048;
    std::vector<qsizetype> chunkStarts;
    // 5000 lines give starts 0, 2048 and 4096; parseChunk cuts the last chunk off at 5000.
    for (qsizetype i = 0; i < n; i += chunkSize)
        chunkStarts.push_back(i);
    const ParseHandler& handler = parseHandlerStorage;
    patterns(); // create the shared patterns before the workers race for them
    auto parseChunk = [&](qsizetype begin) {
        const qsizetype end = std::min(n, begin + chunkSize);
        for (qsizetype i = begin; i < end; ++i)
            lineSlots[static_cast<size_t>(i)] = parseLine(lines[i], handler);
    };
    // A short playlist is one chunk: waking the pool would cost more than it saves.
    if (chunkStarts.size() == 1)
        parseChunk(0);
    else
        QtConcurrent::blockingMap(chunkStarts, parseChunk);
    // Both branches above return only when every slot is filled, so grouping sees the complete
    // list in line order.
    return groupLines(lineSlots);
}

M3U8ValueReader VendorM3U8Decoder::makeReader(QVariant root, std::optional<M3U8DecodingError>* error) const
{
    // The strategies are copied into the reader's settings, so changing this decoder later does
    // not affect a reader already made.
    return M3U8ValueReader(std::move(root), M3U8ValueReader::Settings{keyStrategy, dataStrategy}, error);
}
