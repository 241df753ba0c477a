#pragma once

#include <QString>

#include <memory>
#include <optional>

// The error of a player item, shaped like the platform errors the player model words for the
// user: a domain, a numeric code, a readable description and, optionally, the lower-level error
// it came from. A plain value; copies share the (immutable) underlying error.
//
// Codes of `MediaError::mediaDomain` and the situations that produce them (see MediaPlayer.cpp,
// `classifyLoadFailure`):
//
// | code   | situation                                                                      |
// |--------|--------------------------------------------------------------------------------|
// | -11800 | the item could not be opened: missing or unreadable file (underlying: posix    |
// |        | errno), unrecognised or corrupt data, no audio or video stream, server not      |
// |        | reachable (refused, timed out), an HTTP client error status (4xx: the           |
// |        | description names the status; underlying: `httpDomain`), an unsupported URL     |
// |        | scheme, anything else mpv ends a load with (underlying: mpv error code and text)|
// | -11828 | the server answered the media request with an HTTP server error status (5xx);  |
// |        | underlying: `httpDomain`, the status code and its reason line                   |
// | -11849 | the media engine is gone: libmpv could not be created or shut down under us     |
// | -11850 | an item that had been ready stopped with an error during playback (the error of |
// |        | the failed-to-play-to-end notification); the cause is in the description       |
struct MediaError {
    static constexpr int unknownCode = -11800;
    static constexpr int serverCannotServeCode = -11828;
    static constexpr int mediaServicesResetCode = -11849;
    static constexpr int noLongerPlayableCode = -11850;

    static inline const QString mediaDomain = QStringLiteral("MirvantaMediaErrorDomain");
    static inline const QString mpvDomain = QStringLiteral("MirvantaMpvErrorDomain");
    static inline const QString posixDomain = QStringLiteral("NSPOSIXErrorDomain");
    static inline const QString httpDomain = QStringLiteral("MirvantaHTTPStatusDomain");

    QString domain;
    int code = 0;
    QString description;  // the localized description; may be empty
    std::shared_ptr<const MediaError> underlying;

    MediaError() = default;
    MediaError(QString domain, int code, QString description,
               std::optional<MediaError> underlying = std::nullopt);

    // Domain, code and description, and the underlying errors compared the same way.
    bool operator==(const MediaError& other) const;
};
