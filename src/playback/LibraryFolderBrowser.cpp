/*
 * Lists one folder for the library and answers how a folder relates to the chosen root. Listing
 * sorts entries into subfolders and playable files, leaving the choice of media and the subfolder
 * order to LibraryListing. The walk upwards compares cleaned path strings without touching the
 * disk, and parentWithin relies on isBelow to end it at the root.
 */
#include "playback/LibraryFolderBrowser.h"

#include "playback/LibraryListing.h"

#include <QDir>
#include <QFileInfo>

namespace {

bool isPackage(const QFileInfo& info)
{
    const QString suffix = info.suffix().toLower();
    return suffix == QLatin1String("app") || suffix == QLatin1String("bundle") || suffix == QLatin1String("framework");
}

// The local path without a trailing slash, "." or ".." components; empty for non-file URLs.
QString cleanPath(const QUrl& url)
{
    if (!url.isLocalFile())
        return {};
    return QDir::cleanPath(url.toLocalFile());
}

}  // namespace

LibraryFolderBrowser::Listing LibraryFolderBrowser::list(const QUrl& folder)
{
    Listing listing;
    if (!folder.isLocalFile())
        return listing;
    const QDir dir(folder.toLocalFile());
    if (!dir.exists() || !dir.isReadable())
        return listing;
    // Without QDir::Hidden, dot files stay out; Unsorted keeps the folder's own order.
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        const QUrl url = QUrl::fromLocalFile(entry.absoluteFilePath());
        // isDir follows symbolic links, so a link to a folder is listed as a subfolder. Folders
        // are settled first, so one named "x.mp4" does not reach the media test.
        if (entry.isDir()) {
            if (!isPackage(entry))
                listing.subfolders.append(url);
        } else if (LibraryListing::isPlayableMediaFile(url)) {
            listing.files.append(MediaItem::fromFileURL(url));
        }
    }
    LibraryListing::sortSubfolders(listing.subfolders);
    return listing;
}

bool LibraryFolderBrowser::isBelow(const QUrl& folder, const QUrl& root)
{
    const QString path = cleanPath(folder);
    const QString rootPath = cleanPath(root);
    if (path.isEmpty() || rootPath.isEmpty() || path == rootPath)
        return false;
    // The slash keeps "/media/tvshows" from counting as below "/media/tv". A root of "/" already
    // ends in one; a second would match no cleaned path.
    const QString prefix = rootPath.endsWith(QLatin1Char('/')) ? rootPath : rootPath + QLatin1Char('/');
    return path.startsWith(prefix);
}

std::optional<QUrl> LibraryFolderBrowser::parentWithin(const QUrl& folder, const QUrl& root)
{
    if (!isBelow(folder, root))
        return std::nullopt;
    const QString parent = QFileInfo(cleanPath(folder)).path();
    // With root /m, the folder /m/a/b gives /m/a, then /m/a gives root, and root itself gives
    // nothing. Returning the caller's own URL keeps its exact form, such as a trailing slash, so
    // comparing it with root still succeeds.
    if (parent == cleanPath(root))
        return root;
    return QUrl::fromLocalFile(parent);
}
