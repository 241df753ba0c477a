#pragma once

#include "core/WebPlaybackContext.h"
#include "platform/MediaAsset.h"
#include "platform/MediaError.h"

#include <QString>
#include <QUrl>

#include <optional>

// The player's stateless helpers for the media it opens. Main thread (the message reads the
// interface language); no side effects, none fails.
namespace MediaAssetHelpers {

// The asset for `url`: a file URL, or any URL without a context, has no options. Otherwise the
// context's user agent (when not empty) and the context's cookies that apply to `url` (in list
// order, when at least one does); with neither, no options at all.
MediaAsset makeAsset(const QUrl& url, const std::optional<WebPlaybackContext>& context);

// Whether the address alone names an HLS playlist: its path extension is "m3u8" or "m3u", or
// its text holds ".m3u8?", ".m3u8&", ".m3u?" or ".m3u&" (any case). Nothing is fetched.
bool isHLSURL(const QUrl& url);

// The failed state's message for a player item's error, in the interface language: no error
// gives "An unknown error occurred."; -11800 "Cannot play media: " and the description;
// -11828, -11849 and -11850 their own texts (server cannot serve, services reset, no longer
// playable); any other code the description, with the underlying error's description in
// parentheses when there is one. The domain is not looked at.
QString userFacingMessage(const std::optional<MediaError>& error);

}  // namespace MediaAssetHelpers
