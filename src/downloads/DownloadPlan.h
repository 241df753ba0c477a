#pragma once

#include "core/WebPlaybackContext.h"
#include "downloads/DownloadItem.h"
#include "downloads/SegmentMerger.h"
#include "hls/M3U8Playlist.h"
#include "playback/WebContextFetch.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <variant>

class QNetworkAccessManager;

// How an HLS download is laid out in chunks: what the download manager fetches, and in which
// order the merge writes them.
//
// Each media playlist becomes one track (0: the picture, or the whole stream; 1: a separate
// sound rendition). A track's init sections come first, one chunk for each distinct EXT-X-MAP
// (fetched once, with the key of the first segment that uses it), then one chunk per segment,
// which names the init chunk the merge writes before it. Byte ranges and keys are copied into
// the chunks as the playlist gives them.
namespace DownloadPlan {

// Fetches and parses one playlist for `context`; a failure text when it cannot be had.
QCoro::Task<std::variant<M3U8Playlist, QString>> loadPlaylist(QNetworkAccessManager& network, QUrl url,
                                                             std::optional<WebPlaybackContext> context,
                                                             std::shared_ptr<WebContextFetch::Cancellation> cancellation);

// Fetches one AES-128 key (16 bytes); a failure text when it cannot be had.
QCoro::Task<std::variant<QByteArray, QString>> fetchKey(QNetworkAccessManager& network, QUrl url,
                                                       std::optional<WebPlaybackContext> context,
                                                       std::shared_ptr<WebContextFetch::Cancellation> cancellation);

// The most segments one playlist of a download may have: each is a request, a file and a row
// of the merge, and longer playlists (hours of one-second segments) are not downloads anyone
// finishes.
constexpr qsizetype kMaxSegments = 200000;

// Appends the chunks of `playlist` as track `track`; a failure text when a segment cannot be
// downloaded (an unsupported key, a key or segment that is not a web address) or the playlist
// has more than kMaxSegments segments.
std::optional<QString> appendTrack(const MediaPlaylist& playlist, int track, QList<DownloadChunk>* chunks);

// What the segments' names and init section say the stream is: ".ts" segments are MPEG-TS,
// ".m4s", ".mp4" and their kind (or any segment with an init section) fragmented MP4; else
// the first segment's bytes decide at the merge.
SegmentMerger::Container containerOf(const MediaPlaylist& playlist);

}  // namespace DownloadPlan
