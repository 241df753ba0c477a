/*
 * Sorts a URL into subtitle, image or video by its file extension, and names the symbol for each
 * kind.
 */
#include "ui/library/LibraryFileKind.h"

#include <QFileInfo>
#include <QStringList>

namespace LibraryFileKinds {

LibraryFileKind fromURL(const QUrl& url)
{
    // The last dot of the file name only: "archive.tar.gz" is a "gz" file.
    const QString extension = QFileInfo(url.path()).suffix().toLower();
    if (extension == QLatin1String("srt") || extension == QLatin1String("vtt"))
        return LibraryFileKind::subtitle;
    static const QStringList images{"jpg", "jpeg", "png", "gif", "bmp", "tif", "tiff", "webp", "heic"};
    if (images.contains(extension))
        return LibraryFileKind::image;
    // Also reached with an empty suffix, so "movie" without a dot counts as a video, and so does
    // "notes.txt".
    return LibraryFileKind::video;
}

QString symbol(LibraryFileKind kind)
{
    switch (kind) {
    case LibraryFileKind::image:
        return QStringLiteral("photo");
    case LibraryFileKind::subtitle:
        return QStringLiteral("captions.bubble");
    case LibraryFileKind::video:
        break;
    }
    // A video breaks out of the switch to here.
    return QStringLiteral("film");
}

}  // namespace LibraryFileKinds
