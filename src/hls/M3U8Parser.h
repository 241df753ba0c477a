#pragma once

#include "hls/M3U8ParseError.h"
#include "hls/M3U8Playlist.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// The only producer of M3U8Playlist values. Stateless; callers fetch the playlist bytes
// themselves and pass the URL they requested, which every relative URI is resolved against.
class M3U8Parser {
public:
    // Raised by the players' HLS recovery, never by parse().
    enum class M3U8Error { notM3U8, invalidEncoding, noSegments };
    // Korean in every interface language.
    static QString localizedDescription(M3U8Error error);

    using Log = std::function<void(const QString& line)>;

    // A master playlist when at least one EXT-X-STREAM-INF entry decodes, else a media playlist
    // (possibly without segments). On failure returns std::nullopt and sets *error.
    // Synchronous; the line parsing inside runs on the global thread pool as well.
    // Plain media playlists are built straight from their lines; everything else is read through
    // the decoder's dictionary form. Both give the same playlist or error.
    static std::optional<M3U8Playlist> parse(const QByteArray& data, const QUrl& baseURL,
                                             M3U8ParseError* error = nullptr, const Log& log = {});
    // The same result, always read through the decoder's dictionary form.
    static std::optional<M3U8Playlist> parseThroughDictionary(const QByteArray& data, const QUrl& baseURL,
                                                              M3U8ParseError* error = nullptr, const Log& log = {});
};

// The one rule for making a playlist URI absolute: a URL with a scheme stays as it is, a
// reference resolves against `base`, and text that is no URL at all is appended to base's folder.
QUrl resolveHLSURI(const QString& uri, const QUrl& base);
