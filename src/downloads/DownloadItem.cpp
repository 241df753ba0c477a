/*
 * Answers questions about one download from its own fields or from a URL, storing nothing.
 */
#include "downloads/DownloadItem.h"

#include <QFileInfo>

bool DownloadItem::isHLS() const
{
    return mediaType == QLatin1String("m3u8") || mediaType == QLatin1String("m3u");
}

bool DownloadItem::isActive() const
{
    return status == DownloadStatus::parsing || status == DownloadStatus::downloading
        || status == DownloadStatus::merging;
}

qint64 DownloadItem::completedChunkCount() const
{
    return completedChunks;
}

double DownloadItem::progress() const
{
    if (status == DownloadStatus::completed)
        return 1.0;
    if (chunks.isEmpty())
        return 0.0;
    // A lone chunk would jump from 0 to 1, so its bytes are counted: 30 of 120 give 0.25. The cap
    // is needed because totalBytes may be an estimate.
    if (chunks.size() == 1 && totalBytes > 0)
        return std::min(1.0, double(downloadedBytes) / double(totalBytes));
    return double(completedChunkCount()) / double(chunks.size());
}

QString DownloadItem::mediaTypeOf(const QUrl& url)
{
    return QFileInfo(url.path()).suffix().toLower();
}
