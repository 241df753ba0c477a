#pragma once

#include "platform/HttpCookie.h"

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <optional>

// Decodes the exact video frame at a media time, with FFmpeg, as the picture a screenshot saves.
//
// Contract:
// - The URL is `file`, `http` or `https`; any other scheme is refused before FFmpeg sees it, and
//   nested opens (playlists, segments) are held to the same protocols.
// - The frame returned is the last one whose presentation time is at or before the requested
//   time (counted from the start of the media), found by seeking to the key frame before it and
//   decoding forward. When the time lies before the first frame, the first frame is returned;
//   past the last one, the last.
// - The image has the decoded frame's pixel size (no scaling, the sample aspect ratio is not
//   applied), turned by the stream's display matrix (quarter turns and mirroring), in RGB.
// - For web streams the request context goes to every request FFmpeg makes, redirects and
//   nested requests included: the user agent, the referer and the extra header fields. With
//   cookies, FFmpeg reads through a MediaRelay instead (see MediaRelay.h), which sends each
//   request with exactly the cookies that apply to its URL; FFmpeg itself never gets one. The
//   relay lives on the main thread, so while such a grab works the main thread's event loop
//   must run (await `grabAsync`); `grab()` called on the main thread runs a local loop itself.
//
// Threads and ownership: a FrameGrabber is a plain value (URL and context); copies are
// independent. `grab()` blocks the calling thread while it opens, seeks and decodes, so it is for
// worker threads and tests. `grabAsync()` may be called from any thread, the main thread
// included: it runs `grab()` on a small private thread pool and returns at once; the QFuture
// (awaitable with QCoro) holds exactly one Result. Every FFmpeg object is created and freed
// inside one call; nothing is shared between calls.
class FrameGrabber {
public:
    struct Error {
        enum class Kind {
            UnsupportedURL,  // not file/http/https, or no URL at all
            InvalidTime,     // negative or not finite
            Open,            // the input could not be opened or probed
            NoVideo,         // no decodable video stream
            Decode,          // reading or decoding failed before any frame came out
            Convert,         // conversion to RGB failed
        };
        Kind kind = Kind::Open;
        int code = 0;         // the FFmpeg error code, 0 when FFmpeg reported none
        QString description;  // what failed, then FFmpeg's own text when it gave one
        bool operator==(const Error&) const = default;
    };

    struct Result {
        QImage image;  // null on failure
        std::optional<Error> error;
        bool ok() const { return !error.has_value(); }
    };

    // Request context for a web stream; ignored for files.
    struct WebContext {
        QString userAgent;                                // empty: FFmpeg's default
        QString referer;                                  // empty: none
        QList<QPair<QByteArray, QByteArray>> headerFields;  // extra fields, e.g. Origin
        // The cookies the grab's requests may carry; each request gets those that apply to it.
        HttpCookieList cookies;
    };

    explicit FrameGrabber(QUrl url, WebContext context = {});

    const QUrl& url() const { return m_url; }

    Result grab(double seconds) const;
    QFuture<Result> grabAsync(double seconds) const;

private:
    Result grabDirect(double seconds) const;
    Result grabThroughRelay(double seconds) const;

    QUrl m_url;
    WebContext m_context;
};
