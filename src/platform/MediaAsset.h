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
    // The cookies for the asset's URL, already chosen for it by the caller (domain, path and
    // secure rules). The player narrows them again to the URL's own host before handing them
    // to FFmpeg, so a cookie for another host never reaches the media engine.
    std::optional<HttpCookieList> httpCookies;
    // Header fields for every request the asset makes (playlist, keys, maps, segments, on every
    // host and after redirects), for instance Origin. "User-Agent" and "Referer" become the
    // engine's user agent and referrer; a "Cookie" field is never sent, since a fixed header
    // would reach every host: cookies travel only through `httpCookies`.
    std::optional<QList<QPair<QByteArray, QByteArray>>> httpHeaderFields;
    // Where the cookies go when that is not the asset's own URL (a playlist served from
    // 127.0.0.1 whose keys and segments live on the stream's hosts): each cookie is handed over
    // for the first of these URLs whose host it belongs to. None: the asset's URL.
    std::optional<QList<QUrl>> httpCookieURLs;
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
