#pragma once

#include "platform/PrivateTempFolder.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// Tools for playing an HLS stream again from a rewritten copy of its media playlist, shared by
// the player and the preview player.
//
// A recovery goes, for each playlist level fetched from URL P with text X:
//   1. `hlsPlaylistNamesOnlyWebURLs(X, P)` false: fail (before any variant is fetched, since a
//      variant address may name a local file or another protocol).
//   2. S = `scanHLSPlaylist(X, P)`; a master playlist: follow `S.variantURLs.first()` (none:
//      fail); a media playlist without `segmentURLs`: fail.
//   3. T = `rewriteHLSMediaPlaylist(X, P)`; no value: fail.
//   4. `removeRecoveryPlaylist` of the previous file, F = `writeRecoveryPlaylist(*T)`, then play
//      `LocalPlaylistServer::shared().publish(F.toLocalFile())` with the stream's network
//      options; revoke that URL when removing F.
//
// Every address is made absolute with `resolveHLSURI` against the URL the text was fetched
// from. The text is split at U+000A to U+000D, U+0085, U+2028 and U+2029 (CR LF is two breaks)
// and each line is tested trimmed of tabs and Unicode space separators.
// All functions are synchronous and may run on any thread.

// What a playlist text names. Made only by `scanHLSPlaylist`.
struct HLSPlaylistScan {
    QList<QUrl> segmentURLs;  // resolved URI lines of a media playlist, in text order
    QList<QUrl> keyURLs;      // resolved "#EXT-X-KEY:" URI values, each once, first-seen order
    QList<QUrl> mapURLs;      // resolved "#EXT-X-MAP:" URI values, each once, first-seen order
    bool isMasterPlaylist = false;  // a line begins with "#EXT-X-STREAM-INF:"
    QList<QUrl> variantURLs;  // the URI line after each "#EXT-X-STREAM-INF:", in text order

    bool operator==(const HLSPlaylistScan&) const = default;
};

// Never fails; unknown lines are passed over.
HLSPlaylistScan scanHLSPlaylist(const QString& text, const QUrl& baseURL);

// Whether every address the text can make a player open is a web address (http or https with a
// host) once resolved against `baseURL`: every URI line and every URI attribute of every tag
// line, quoted or not (an unclosed quote runs to the end of the line, as the demuxer reads it).
// `baseURL` must itself be one. A playlist naming a file, data:, or any other protocol fails, and
// so does any text holding U+0000 (the demuxer breaks lines there, so a NUL could hide one).
bool hlsPlaylistNamesOnlyWebURLs(const QString& text, const QUrl& baseURL);

// The media playlist with every URI line and the URI attribute of every "#EXT-X-KEY:" and
// "#EXT-X-MAP:" line made absolute; all other lines as written, joined by line feeds. No value
// when `hlsPlaylistNamesOnlyWebURLs` is false for it.
std::optional<QString> rewriteHLSMediaPlaylist(const QString& text, const QUrl& baseURL);

// `line` with the value of its first `URI="` attribute (name in any letter case) replaced by
// `replacement`; unchanged when there is none or its closing quote is missing.
QString replaceURIAttribute(const QString& line, const QString& replacement);

// The private folder the recovery playlists live in (PrivateTempFolder "hls-recovery").
QString recoveryPlaylistFolderName();

// Writes `text` as UTF-8 (no byte order mark) atomically to a new file
// "<lower-case UUID>.m3u8" in the recovery folder, creating and checking the folder first.
// Returns the file's URL; an empty URL on failure, with the reason in `error` when given.
QUrl writeRecoveryPlaylist(const QString& text, FileSystemError* error = nullptr);

// Removes a file written by `writeRecoveryPlaylist`: only a local file whose name ends exactly
// in ".m3u8" and whose canonical folder is the recovery folder. Everything else, and any
// failure, is ignored.
void removeRecoveryPlaylist(const std::optional<QUrl>& url);
