#pragma once

#include "core/WebPlaybackContext.h"
#include "hls/M3U8Playlist.h"
#include "hls/SegmentURL.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

// One piece of a download: an HLS segment, or the whole file of a direct download.
struct DownloadChunk {
    enum class Status { pending, downloading, completed, failed };

    qint64 index = 0;                           // merge order
    int track = 0;                              // 0: the picture (or the whole stream); 1: a separate sound
    bool isInit = false;                        // an init section, written before the segments that use it
    qint64 initChunk = -1;                      // the index of this segment's init section; -1 for none
    SegmentURL url;                             // as compact as the playlist keeps it
    std::optional<ByteRange> byteRange;         // the part of `url` that is this chunk
    std::optional<MediaEncryption> encryption;  // an HLS segment's key, when it has one
    qint64 sequenceNumber = 0;                  // the IV of a key that names none
    Status status = Status::pending;
    qint64 bytes = 0;                           // bytes received so far (of the last try)
    int attempts = 0;
    QString filePath;                           // in the download's private work folder

    bool operator==(const DownloadChunk&) const = default;
};

// One download of the download manager, shown by the control bar and the downloads window.
struct DownloadItem {
    enum class DownloadStatus { pending, parsing, downloading, merging, completed, failed, cancelled };

    QUuid id;
    QUrl sourceURL;
    QString title;
    QString mediaType;  // the URL's lower-cased extension; "m3u" and "m3u8" are HLS
    std::optional<WebPlaybackContext> context;
    DownloadStatus status = DownloadStatus::pending;
    std::optional<QUrl> saveURL;  // the finished file
    qint64 totalBytes = 0;        // known or estimated; 0 while unknown
    qint64 downloadedBytes = 0;
    QList<DownloadChunk> chunks;
    // How many of `chunks` are completed, kept by the engine as it changes their status: a
    // recount on every finished segment made long playlists slow down as they went.
    qint64 completedChunks = 0;
    QDateTime createdAt;
    QString errorText;
    // The variant a master playlist was narrowed to, for the window to show.
    std::optional<StreamVariant> variant;
    // The rendition whose sound is fetched beside the variant's picture (chunks of track 1).
    std::optional<MediaRendition> audioRendition;
    // For a live playlist (no EXT-X-ENDLIST): the seconds it listed when the download was
    // prepared, which are all that is saved.
    std::optional<double> liveSeconds;

    bool isHLS() const;
    // parsing, downloading or merging: the states in which work is under way.
    bool isActive() const;
    // Finished chunks over all chunks (0 with none); 1 once completed.
    double progress() const;
    qint64 completedChunkCount() const;

    // The media type of a download of `url`: the path's extension, lower-cased.
    static QString mediaTypeOf(const QUrl& url);
};
