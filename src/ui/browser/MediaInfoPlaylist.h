#pragma once

#include "core/WebPlaybackContext.h"
#include "hls/M3U8Playlist.h"
#include "playback/WebContextFetch.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

// What the media-information sheet tells of an HLS stream's playlist, read the way the page
// would read it (its context: cookies for each URL, user agent, Referer, Origin): the number of
// variant streams of a master playlist (or of segments of a media playlist) and whether its
// encryption is one we can download and decrypt. For a master playlist the encryption is that
// of its first variant (the highest bandwidth, the one a download takes by default), read too.
// Widget-free; main thread only.
namespace MediaInfoPlaylist {

struct Summary {
    enum class Kind { master, media, failed };
    Kind kind = Kind::failed;
    qsizetype variants = 0;
    qsizetype segments = 0;
    // The key of the media playlist (the first one whose method is not NONE); none: unencrypted.
    std::optional<MediaEncryption> encryption;
    // Why the playlist (failed) or the master's first variant (encryption unknown) could not be
    // read, in the interface language of each call.
    std::function<QString()> error;
};

// Whether the sheet reads a playlist for this item: an HLS address, or a type that says so.
bool isHLS(const QUrl& url, const QString& type);

QCoro::Task<Summary> read(QNetworkAccessManager& network, QUrl url, std::optional<WebPlaybackContext> context,
                          std::shared_ptr<WebContextFetch::Cancellation> cancellation);

// The sheet's lines (name, value) in the current language: while the read runs (no summary),
// one line saying so.
QList<QPair<QString, QString>> lines(const std::optional<Summary>& summary);

}  // namespace MediaInfoPlaylist
