#pragma once

#include "hls/SegmentURL.h"
#include "hls/SharedOptional.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>
#include <variant>

// The parsed form of one HLS playlist. Plain immutable values, built only by M3U8Parser; every
// parse gives new random identifiers.

// The key that governs a segment, as its EXT-X-KEY tag wrote it.
struct MediaEncryption {
    QString method;                    // as written; "UNKNOWN" when the tag had no METHOD
    std::optional<QUrl> keyURL;        // absolute
    std::optional<QByteArray> iv;
    std::optional<QString> keyFormat;  // as written

    // AES-128 (any case) with no key format or exactly "identity": what we can download and decrypt.
    bool isSupportedAES128() const;
    // "METHOD=..., KEYFORMAT=..., URI=..., IV=0x..." for messages about unsupported keys.
    QString summary() const;

    bool operator==(const MediaEncryption& other) const;
};

struct StreamVariant {
    QUuid id;
    QUrl url;                          // absolute URL of the variant's media playlist
    qint64 bandwidth = 0;              // 0 when the playlist gives none
    std::optional<QString> resolution; // "1280x720"
    std::optional<QString> name;
    std::optional<QString> audioGroup; // the AUDIO attribute: the group of renditions its sound comes from
    std::optional<QString> codecs;     // the CODECS attribute as written ("avc1.64001f,mp4a.40.2")

    // Whether CODECS is there and names only codecs of sound.
    bool isAudioOnly() const;
};

// One EXT-X-MEDIA entry of a master playlist: an alternative rendition of a group.
struct MediaRendition {
    QString type;                      // TYPE as written: AUDIO, VIDEO, SUBTITLES, CLOSED-CAPTIONS
    QString groupID;                   // GROUP-ID
    QString name;                      // NAME
    std::optional<QString> language;   // LANGUAGE
    bool isDefault = false;            // DEFAULT=YES
    std::optional<QUrl> url;           // absolute URL of its media playlist; none when the variant carries it

    bool operator==(const MediaRendition&) const = default;
};

struct MasterPlaylist {
    QList<StreamVariant> variants;     // highest bandwidth first
    QList<MediaRendition> renditions;  // in playlist order

    // The rendition of type AUDIO in `group` that a player would pick: the group's default,
    // else its first; none when the group has no rendition with a URL of its own.
    std::optional<MediaRendition> audioRendition(const QString& group) const;
};

// A sub-range of a resource (EXT-X-BYTERANGE, or the BYTERANGE of EXT-X-MAP).
struct ByteRange {
    qint64 length = 0;
    qint64 offset = 0;

    bool operator==(const ByteRange&) const = default;
};

// The media initialisation section (EXT-X-MAP) that a segment needs before it can be decoded.
struct MediaInitSection {
    QUrl url;                          // absolute
    std::optional<ByteRange> byteRange;

    bool operator==(const MediaInitSection&) const = default;
};

// One of possibly hundreds of thousands, so kept small: the URL as its compact form (reads as a
// QUrl), the key shared with every segment it governs. A field added here follows the same rule:
// a value that runs of segments repeat (a key, an initialisation section) is a SharedOptional
// made once and copied to each; a small value of the segment's own (a byte range: two integers)
// is a plain std::optional; a URL is a SegmentURL from the chunk's SegmentURL::Builder.
struct MediaSegment {
    QUuid id;
    qint64 index = 0;
    qint64 sequenceNumber = 0;         // media sequence + index
    SegmentURL url;                    // absolute
    double duration = 0;
    std::optional<QString> title;
    SharedOptional<MediaEncryption> encryption;
    // The part of `url` that is the segment, when it is only a part (EXT-X-BYTERANGE; an
    // offset left out follows on from the previous range of the same URI).
    std::optional<ByteRange> byteRange;
    // The EXT-X-MAP in effect for this segment (the most recent at or before it), shared by
    // every segment it covers.
    SharedOptional<MediaInitSection> map;
};

struct MediaPlaylist {
    double targetDuration = 0;
    QList<MediaSegment> segments;
    bool isEncrypted = false;
    std::optional<MediaEncryption> encryption; // the first segment key whose method is not NONE
    double totalDuration = 0;
    // EXT-X-ENDLIST: no segment will be added. Without it the playlist is live, and lists
    // only its current window.
    bool hasEndList = false;
};

// Either case; index 0 is master, 1 is media.
using M3U8Playlist = std::variant<MasterPlaylist, MediaPlaylist>;

// Two lower-case hexadecimal digits per byte, no separators.
QString hexString(const QByteArray& bytes);
