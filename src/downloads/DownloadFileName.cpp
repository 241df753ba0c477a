#include "downloads/DownloadFileName.h"

#include <QFile>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace DownloadFileName {

namespace {

constexpr qsizetype kMaxBaseLength = 150;
constexpr int kMaxSuffixNumber = 10000;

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
    if (name.size() > kMaxBaseLength) {
        name.truncate(kMaxBaseLength);
        if (name.back().isHighSurrogate())
            name.chop(1);
        name = name.trimmed();
    }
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
