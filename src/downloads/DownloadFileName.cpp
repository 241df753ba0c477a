#include "downloads/DownloadFileName.h"

#include <QFile>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace DownloadFileName {

namespace {

constexpr int kMaxSuffixNumber = 10000;
// A file name holds at most 255 bytes; the base leaves room for " (10000)" and an extension
// of up to eight characters with its dot.
constexpr qsizetype kMaxNameBytes = 255;
constexpr qsizetype kMaxBaseBytes = kMaxNameBytes - 8 - 9;

// `name` cut to at most `maxBytes` of UTF-8 at the end of a whole character (a user-perceived
// one: an emoji sequence or a letter with its marks stays whole or goes whole).
QString cutToUtf8Bytes(const QString& name, qsizetype maxBytes)
{
    if (name.toUtf8().size() <= maxBytes)
        return name;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    qsizetype kept = 0;
    qsizetype bytes = 0;
    for (qsizetype next = graphemes.toNextBoundary(); next > 0; next = graphemes.toNextBoundary()) {
        bytes += QStringView(name).sliced(kept, next - kept).toUtf8().size();
        if (bytes > maxBytes)
            break;
        kept = next;
    }
    return name.left(kept);
}

// rename(2) without replacing: renameat2's RENAME_NOREPLACE where the file system has it, else
// a hard link (which fails on an existing name) followed by removing the old name.
bool renameNoReplace(const QString& from, const QString& to)
{
    const QByteArray src = QFile::encodeName(from);
    const QByteArray dst = QFile::encodeName(to);
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, src.constData(), AT_FDCWD, dst.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
#endif
    if (::link(src.constData(), dst.constData()) != 0)
        return false;
    ::unlink(src.constData());
    return true;
}

}  // namespace

QString safeBaseName(const QString& title)
{
    QString name;
    name.reserve(title.size());
    for (const QChar c : title) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f
            || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            name += QLatin1Char(' ');
        else
            name += c;
    }
    name = name.simplified();
    while (name.startsWith(QLatin1Char('.')))
        name = name.mid(1).trimmed();
    name = cutToUtf8Bytes(name, kMaxBaseBytes).trimmed();
    return name.isEmpty() ? QStringLiteral("download") : name;
}

QString extensionFor(const QString& mediaType)
{
    if (mediaType.isEmpty() || mediaType.size() > 8)
        return {};
    for (const QChar c : mediaType) {
        if (!(c.isDigit() || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))))
            return {};
    }
    return mediaType;
}

QString temporaryPath(const QString& folder)
{
    return folder + QStringLiteral("/.mirvanta-") + QUuid::createUuid().toString(QUuid::WithoutBraces)
        + QStringLiteral(".part");
}

bool isTemporaryName(const QString& fileName)
{
    static const QRegularExpression pattern(QStringLiteral("^\\.mirvanta-[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\.part$"));
    return pattern.match(fileName).hasMatch();
}

QString claimUniquePath(const QString& temporary, const QString& folder, const QString& base, const QString& extension)
{
    const QString dotExtension = extension.isEmpty() ? QString() : QLatin1Char('.') + extension;
    // A title that already ends in the extension is not given it twice.
    QString stem = base;
    if (!dotExtension.isEmpty() && stem.endsWith(dotExtension, Qt::CaseInsensitive) && stem.size() > dotExtension.size())
        stem.chop(dotExtension.size());
    for (int n = 1; n <= kMaxSuffixNumber; ++n) {
        const QString candidate = folder + QLatin1Char('/') + stem
            + (n == 1 ? QString() : QStringLiteral(" (") + QString::number(n) + QLatin1Char(')')) + dotExtension;
        if (renameNoReplace(temporary, candidate))
            return candidate;
        if (errno != EEXIST)
            return {};
    }
    return {};
}

}  // namespace DownloadFileName
