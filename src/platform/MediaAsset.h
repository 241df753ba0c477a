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
    // The Referer of every request of the load (playlist, keys, segments, redirect hops).
    std::optional<QString> httpReferrer;
    // Further header fields of every request of the load (Origin, for instance). User-Agent,
    // Referer and Cookie have their own fields and are not taken from here.
    std::optional<QList<QPair<QByteArray, QByteArray>>> httpHeaderFields;
    // The addresses whose hosts the cookies are written for, instead of the asset's own URL: a
    // playlist served from this machine names the hosts of its segments and keys here, so
    // the cookies reach those hosts and never the local server.
    std::optional<QList<QUrl>> cookieURLs;
    // The asset is an HLS playlist: FFmpeg's demuxer reads it (mpv would otherwise read a
    // failed media playlist as a list of entries) and accepts segments of any file name
    // (".php", ".jpg").
    bool isHLSPlaylist = false;

    bool operator==(const MediaAssetOptions&) const = default;
};

// A URL to play and its options. A value: building one loads nothing and never fails.
struct MediaAsset {
    QUrl url;
    std::optional<MediaAssetOptions> options;

    bool operator==(const MediaAsset&) const = default;
};
