/*
 * Derives a recent file's symbol and folder name from its URL.
 */
#include "ui/library/RecentFileRow.h"

#include "ui/library/LibraryFileKind.h"

QString RecentFileRow::symbol() const
{
    return LibraryFileKinds::symbol(LibraryFileKinds::fromURL(item.url));
}

QString RecentFileRow::folderName() const
{
    QString path = item.url.path();
    // For /Movies/a.mp4 the last slash is at 7, giving Movies; /a.mp4 gives an empty name.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash > 0 ? path.left(slash) : QString();
    return folder.section(QLatin1Char('/'), -1);
}
