#pragma once

#include "platform/HttpCookie.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <optional>

// What an asset carries beside its URL for the requests that fetch it. Every field is optional;
// an asset either has options with at least one field set, or none at all.
struct MediaAssetOptions {
    std::optional<QString> httpUserAgent;
    // The cookies the asset's requests may carry. The player decides for every request (the
    // asset's URL, each redirect hop, every playlist, key, map and segment) which of them apply
    // to that request's URL (`HttpCookie::appliesTo`) and sends those only; they never reach
    // the media engine itself (see MediaPlayer).
    std::optional<HttpCookieList> httpCookies;
    // Header fields for every request the asset makes (playlist, keys, maps, segments, on every
    // host and after redirects), for instance Origin. "User-Agent" and "Referer" become the
    // engine's user agent and referrer; a "Cookie" field is never sent, since a fixed header
    // would reach every host: cookies travel only through `httpCookies`.
    std::optional<QList<QPair<QByteArray, QByteArray>>> httpHeaderFields;
    // The URL names an HLS playlist: FFmpeg's demuxer alone opens it, so a playlist whose
    // segments fail is not read again as a plain list of files.
    bool isHLSPlaylist = false;

    bool operator==(const MediaAssetOptions&) const = default;
};

// A URL to play and its options. A value: building one loads nothing and never fails.
struct MediaAsset {
    QUrl url;
    std::optional<MediaAssetOptions> options;

    bool operator==(const MediaAsset&) const = default;
};
