#pragma once

#include "core/WebPlaybackContext.h"

#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

class QNetworkAccessManager;

// Whether a web address serves an HLS playlist: its first line, read with the page's headers,
// is "#EXTM3U".
//
// One GET with a time-out of 10 s (no byte for that long ends it). The answer is false for
// anything but http and https, a transport error, a status outside 200-299, an announced
// length over 1 MiB (the body is not read), an empty first line or one that is not UTF-8.
// Only the first line is read, at most 512 bytes of it; then the transfer is stopped.
//
// Redirects are followed here, not by Qt: each hop's request is built afresh with the
// context's headers for that hop's own URL (so cookies go only where they match), at most
// ten hops, never from https down to http. Main thread only.
namespace PlaylistSniffer {

inline constexpr qint64 maxAnnouncedLength = 1024 * 1024;
inline constexpr qsizetype maxFirstLineBytes = 512;

QCoro::Task<bool> sniff(QNetworkAccessManager& manager, QUrl url, std::optional<WebPlaybackContext> context,
                        std::chrono::milliseconds timeout = std::chrono::seconds(10));

// The verdict on a first line as read (without its line break).
bool isPlaylistFirstLine(const QByteArray& line);

}  // namespace PlaylistSniffer
