#include "ui/library/DirectoryFileRow.h"

#include "ui/library/LibraryFileKind.h"

#include <cmath>

QString DirectoryFileRow::symbol() const
{
    return LibraryFileKinds::symbol(LibraryFileKinds::fromURL(item.url));
}

namespace {

QString trimmed(double value, int decimals)
{
    QString text = QString::number(value, 'f', decimals);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text;
}

}  // namespace

QString DirectoryFileRow::formatSize(qint64 bytes)
{
    if (bytes <= 0)
        return QStringLiteral("Zero KB");
    const double kb = double(bytes) / 1000.0;
    // A unit is used while its rounded value stays below 1000 of it; a non-empty file is never
    // shown as 0 KB.
    const double wholeKB = std::max(1.0, std::round(kb));
    if (wholeKB < 1000.0)
        return trimmed(wholeKB, 0) + QStringLiteral(" KB");
    const double mb = kb / 1000.0;
    if (std::round(mb * 10.0) / 10.0 < 1000.0)
        return trimmed(mb, 1) + QStringLiteral(" MB");
    return trimmed(mb / 1000.0, 2) + QStringLiteral(" GB");
}
