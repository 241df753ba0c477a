/*
 * Reads the text of an HLS playlist, checks and rewrites its addresses, and keeps the rewritten
 * copies as files in a private folder. Scan, check and rewrite all go through the same line
 * splitting, trimming and resolving, so they agree on what counts as an address; a change to one
 * of those helpers changes all three. The file half does not look at the text: it writes what it
 * is given under a new name and later removes only what lies in that folder.
 */
#include "playback/HLSRecoveryPlaylist.h"

#include "platform/StoredFile.h"
#include "platform/WebAddress.h"

#include "hls/M3U8Parser.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>

namespace {

const QString kFolderName = QStringLiteral("hls-recovery");

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    // The range covers LF, VT, FF and CR one by one, so CR LF leaves an empty line between its two
    // characters.
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

bool isLineSpace(QChar c)
{
    // Tab is a control character in Unicode, not a space separator, so it has to be named.
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

// The returned views point into the caller's text, which must outlive them.
QList<QStringView> splitLines(QStringView text)
{
    QList<QStringView> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isLineBreak(text[i])) {
            lines.append(text.sliced(start, i - start));
            start = i + 1;
        }
    }
    // The rest after the last break is added even when empty: "a\n" gives "a" and "", so joining
    // with line feeds restores the final break.
    lines.append(text.sliced(start));
    return lines;
}

QStringView trimmed(QStringView line)
{
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && isLineSpace(line[begin]))
        ++begin;
    while (end > begin && isLineSpace(line[end - 1]))
        --end;
    return line.sliced(begin, end - begin);
}

// Attribute names are ASCII; a Unicode case fold would let other letters match.
qsizetype indexOfAsciiNoCase(QStringView haystack, QLatin1StringView needle, qsizetype from = 0)
{
    // A haystack shorter than the needle fails the bound at once and gives -1. The bound also
    // keeps haystack[i + j] in range.
    for (qsizetype i = from; i + needle.size() <= haystack.size(); ++i) {
        bool same = true;
        for (qsizetype j = 0; j < needle.size() && same; ++j) {
            const char16_t h = haystack[i + j].unicode();
            const char n = needle[j].toLatin1();
            const char16_t folded = (h >= u'a' && h <= u'z') ? char16_t(h - 32) : h;
            same = folded == char16_t(n >= 'a' && n <= 'z' ? n - 32 : n);
        }
        if (same)
            return i;
    }
    return -1;
}

const QLatin1StringView kQuotedURI("URI=\"");

// The value of the first quoted URI attribute; none when absent or unclosed.
std::optional<QStringView> uriValue(QStringView line)
{
    const qsizetype open = indexOfAsciiNoCase(line, kQuotedURI);
    if (open < 0)
        return std::nullopt;
    // The value starts behind the opening quote, which is part of the needle. An empty value is
    // still a value and differs from the nullopt of a missing attribute.
    const qsizetype start = open + kQuotedURI.size();
    const qsizetype close = line.indexOf(QLatin1Char('"'), start);
    if (close < 0)
        return std::nullopt;
    return line.sliced(start, close - start);
}

QUrl resolve(QStringView uri, const QUrl& base)
{
    return resolveHLSURI(uri.toString(), base);
}

bool isWebURL(const QUrl& url) { return url.isValid() && WebAddress::isWeb(url); }

void appendOnce(QList<QUrl>& list, const QUrl& url)
{
    if (!list.contains(url))
        list.append(url);
}

}  // namespace

HLSPlaylistScan scanHLSPlaylist(const QString& text, const QUrl& baseURL)
{
    HLSPlaylistScan scan;
    // Set by a stream tag and cleared by the next address line; comments and blank lines in
    // between leave it set. After a stream tag, "# note", "a.m3u8" and "b.m3u8" make a.m3u8 a
    // variant, while b.m3u8 is dropped because the text is already known to be a master.
    bool pendingVariant = false;
    for (const QStringView line : splitLines(text)) {
        const QStringView t = trimmed(line);
        if (t.startsWith(u"#EXT-X-STREAM-INF:")) {
            scan.isMasterPlaylist = true;
            pendingVariant = true;
        } else if (t.startsWith(u"#EXT-X-KEY:")) {
            if (const auto value = uriValue(t))
                appendOnce(scan.keyURLs, resolve(*value, baseURL));
        } else if (t.startsWith(u"#EXT-X-MAP:")) {
            if (const auto value = uriValue(t))
                appendOnce(scan.mapURLs, resolve(*value, baseURL));
        } else if (t.isEmpty() || t.startsWith(u'#')) {
            // comments, other tags and blank lines name nothing here
        } else {
            const QUrl url = resolve(t, baseURL);
            if (pendingVariant)
                scan.variantURLs.append(url);
            else if (!scan.isMasterPlaylist)
                scan.segmentURLs.append(url);
            pendingVariant = false;
        }
    }
    return scan;
}

bool hlsPlaylistNamesOnlyWebURLs(const QString& text, const QUrl& baseURL)
{
    // Relative addresses take their scheme from the base, so a file base would turn a plain
    // "seg.ts" into a local file.
    if (!isWebURL(baseURL))
        return false;
    // The demuxer's line reader also ends a line at NUL, ours does not: a NUL could hide a line
    // from the checks below. No real playlist holds one.
    if (text.contains(QChar(u'\0')))
        return false;
    for (const QStringView line : splitLines(text)) {
        const QStringView t = trimmed(line);
        if (t.isEmpty())
            continue;
        if (!t.startsWith(u'#')) {
            if (!isWebURL(resolve(t, baseURL)))
                return false;
            continue;
        }
        if (!t.startsWith(u"#EXT"))
            continue;
        // Every URI attribute, the way the demuxer's attribute reader takes it: quoted up to
        // the closing quote or the end of the line, unquoted up to the next comma.
        const QLatin1StringView name("URI=");
        // For "#EXT-X-FOO:URI=a.bin,X=1" the name is found at 11, the value starts at 15 and the
        // comma at 20 ends it, leaving "a.bin". The search resumes one character after each match,
        // so a "URI=" inside another value is checked too.
        for (qsizetype at = indexOfAsciiNoCase(t, name); at >= 0; at = indexOfAsciiNoCase(t, name, at + 1)) {
            qsizetype start = at + name.size();
            qsizetype end;
            // The size test covers a line ending in "URI=", where there is no character to read
            // and the value is empty.
            if (start < t.size() && t[start] == QLatin1Char('"')) {
                ++start;
                end = t.indexOf(QLatin1Char('"'), start);
            } else {
                end = t.indexOf(QLatin1Char(','), start);
            }
            if (end < 0)
                end = t.size();
            if (!isWebURL(resolve(trimmed(t.sliced(start, end - start)), baseURL)))
                return false;
        }
    }
    return true;
}

std::optional<QString> rewriteHLSMediaPlaylist(const QString& text, const QUrl& baseURL)
{
    // The check runs again here, so a result does not depend on the caller having made it first.
    if (!hlsPlaylistNamesOnlyWebURLs(text, baseURL))
        return std::nullopt;
    QStringList out;
    for (const QStringView line : splitLines(text)) {
        const QStringView t = trimmed(line);
        if (t.startsWith(u"#EXT-X-KEY:") || t.startsWith(u"#EXT-X-MAP:")) {
            // The value is read from the trimmed line but replaced in the original one, which
            // keeps its indentation. A key tag with no quoted URI, such as METHOD=NONE, passes
            // through unchanged.
            if (const auto value = uriValue(t))
                out.append(replaceURIAttribute(line.toString(),
                                               resolve(*value, baseURL).toString(QUrl::FullyEncoded)));
            else
                out.append(line.toString());
        } else if (!t.isEmpty() && !t.startsWith(u'#')) {
            // The fully encoded form percent-encodes spaces and non-ASCII letters, so the address
            // stays one unbroken ASCII word.
            out.append(resolve(t, baseURL).toString(QUrl::FullyEncoded));
        } else {
            out.append(line.toString());
        }
    }
    return out.join(QLatin1Char('\n'));
}

QString replaceURIAttribute(const QString& line, const QString& replacement)
{
    const qsizetype open = indexOfAsciiNoCase(line, kQuotedURI);
    if (open < 0)
        return line;
    const qsizetype start = open + kQuotedURI.size();
    const qsizetype close = line.indexOf(QLatin1Char('"'), start);
    if (close < 0)
        return line;
    // Both quotes survive: the left part ends with the opening one and the right part begins with
    // the closing one. In "#EXT-X-MAP:URI="i.mp4"" start is 16 and close is 21, so just the five
    // characters of i.mp4 are exchanged.
    return line.left(start) + replacement + line.mid(close);
}

QString recoveryPlaylistFolderName()
{
    return kFolderName;
}

QUrl writeRecoveryPlaylist(const QString& text, FileSystemError* error)
{
    FileSystemError local;
    // Lets the calls below report into a valid object when the caller passes no error pointer.
    FileSystemError* err = error ? error : &local;
    const QString folder = PrivateTempFolder::ensure(kFolderName, err);
    if (folder.isEmpty())
        return {};
    // A new UUID for each write keeps a later recovery from replacing a file that is still being
    // played.
    const QString path = folder + QLatin1Char('/')
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toLower() + QStringLiteral(".m3u8");
    // Mode 0600 asks for reading and writing by the owner alone.
    if (!StoredFile::replace(path, text.toUtf8(), err, 0600))
        return {};
    return QUrl::fromLocalFile(path);
}

void removeRecoveryPlaylist(const std::optional<QUrl>& url)
{
    if (!url || !url->isLocalFile())
        return;
    const QString path = url->toLocalFile();
    if (QFileInfo(path).suffix() != QLatin1String("m3u8"))
        return;
    // The suffix alone would match a user's own playlist, so the folder test must come before the
    // removal.
    if (!PrivateTempFolder::holds(kFolderName, path))
        return;
    QFile::remove(path);
}
