#pragma once

#include "core/WebPlaybackContext.h"
#include "platform/MediaAsset.h"
#include "playback/HLSRecoveryPlaylist.h"
#include "playback/WebContextFetch.h"

#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;

// The fetching half of the player's one-time HLS recovery: the stream's playlist is fetched
// with the page's context, a master playlist is followed to its first variant, and the media
// playlist comes back rewritten with absolute web addresses, ready to be written to the
// recovery folder and served to the player (see HLSRecoveryPlaylist.h for the whole flow).
// Main thread only.
namespace HLSRecovery {

// Master playlists followed at most, below the first playlist: a media playlist may sit behind
// this many nested masters. A master that names itself or nests deeper fails like one without
// segments. The main player and Quick View share this one bound.
constexpr int kMaxNestedMasterPlaylists = 5;
// A playlist body longer than this fails the fetch (a 200,000-segment playlist is under 20 MB):
// a server streaming without end must not take the memory.
constexpr qint64 kMaxPlaylistBytes = 40 * 1024 * 1024;
// All levels together, however steadily the bytes trickle in.
constexpr std::chrono::milliseconds kFetchDeadline{120000};

enum class Failure {
    transport,        // a fetch failed without an answer
    invalidEncoding,  // a body that is empty or not UTF-8
    noSegments,       // a master without variants, a media playlist without segments, too deep
    notWebOnly,       // the text names an address that is not http or https
};

struct MediaPlaylist {
    QUrl url;            // where the media playlist was fetched from
    QString rewritten;   // its text with every address absolute
    HLSPlaylistScan scan;
};

struct FetchResult {
    std::optional<MediaPlaylist> playlist;
    std::optional<Failure> failure;  // set exactly when `playlist` is not
};

// GET with a 60 s time-out of inactivity, the context's header fields on every request and
// redirect hop; the status and content type of an answer are not examined. At most the first
// playlist and `kMaxNestedMasterPlaylists` more are fetched, each of at most kMaxPlaylistBytes,
// all within `deadline`; a longer body or a later end fails as `transport`.
QCoro::Task<FetchResult> fetchMediaPlaylist(QNetworkAccessManager& manager, QUrl url,
                                            std::optional<WebPlaybackContext> context,
                                            std::shared_ptr<WebContextFetch::Cancellation> cancellation = {},
                                            std::chrono::milliseconds deadline = kFetchDeadline);

// The asset that plays `servedURL` (the rewritten playlist as served from this machine). It is
// an HLS playlist asset; with a context whose header fields for the playlist's URL are not
// empty it also carries the page's user agent, Referer and Origin for every request, and the
// context's cookies for the playlist's segment, key and map addresses, each reaching only the
// requests its domain and path match.
MediaAsset makeAsset(const QUrl& servedURL, const MediaPlaylist& playlist,
                     const std::optional<WebPlaybackContext>& context);

}  // namespace HLSRecovery
