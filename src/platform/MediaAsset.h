#pragma once

#include "platform/HttpCookie.h"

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

    bool operator==(const MediaAssetOptions&) const = default;
};

// A URL to play and its options. A value: building one loads nothing and never fails.
struct MediaAsset {
    QUrl url;
    std::optional<MediaAssetOptions> options;

    bool operator==(const MediaAsset&) const = default;
};
