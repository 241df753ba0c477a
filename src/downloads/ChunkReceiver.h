#pragma once

#include "hls/M3U8Playlist.h"

#include <QByteArray>
#include <QString>

#include <optional>

class QNetworkReply;

// Checks one try of a chunk while it arrives, so that an answer that cannot be the segment is a
// failed try (tried again) instead of bytes merged into the file:
// - a web page where media is expected: an answer of type text/html, or a plain body whose
//   first byte after white space is '<' (a sign-in or error page sent with any type);
// - a segment of an MPEG-TS stream that is not whole packets (the sync byte at every 188-byte
//   step, no partial packet), also when it arrived without a length and was cut short; the
//   names only guess the container, so one that begins with an MP4 box is taken as a fragment
//   (the merge holds it to the container the first segment decided);
// - fewer bytes than the answer announced, or than the byte range asked for;
// - a body without a length that goes on past the bound it is given;
// - for a byte range: a partial answer (206) of another range than the one asked for. A whole
//   answer (200) is cut to the range: the bytes before it are dropped and the transfer stops
//   once the range is in.
// Main thread; one object per try.
class ChunkReceiver {
public:
    struct Expectation {
        bool mediaSegment = false;    // an HLS segment (else the one file of a direct download)
        bool transportStream = false; // the stream is taken for MPEG-TS: bytes that are no MP4 box must be whole packets
        bool plain = true;            // not encrypted (encrypted bytes are checked after decryption)
        std::optional<ByteRange> range; // the part of the resource asked for
        // A body without a length (and no range) longer than this is a failed try; negative: no bound.
        qint64 maxUnannouncedBytes = -1;
    };

    // The Range header field's value for `range`.
    static QByteArray rangeHeader(const ByteRange& range);

    explicit ChunkReceiver(Expectation expectation);

    // What the receiver reads of an answer's head.
    struct Head {
        int status = 200;
        QString contentType;                // lower case, without blanks around it
        std::optional<qint64> contentLength;
        QByteArray contentRange;
        static Head of(const QNetworkReply& reply);
    };

    // The answer's head (a 2xx answer). False refuses it; failure() says why.
    bool acceptHead(const Head& head);
    // The bytes this chunk will keep: the range's length, else the answer's announced length.
    std::optional<qint64> expectedLength() const
    {
        return m_expect.range ? std::optional<qint64>(m_expect.range->length) : m_announced;
    }

    // One piece of the body, in order: the bytes of it to keep in `kept`. False stops the
    // transfer: a failure (failure() says why), or the whole range is in (rangeComplete()).
    bool take(const QByteArray& piece, QByteArray* kept);
    // A whole answer was cut once its range was in: the transfer ends early, successfully.
    bool rangeComplete() const { return m_rangeComplete; }
    // The server answered a range with the whole resource (it ignores Range).
    bool wholeAnswer() const { return m_cutting; }

    // After the transfer: whether the bytes kept are whole.
    bool finishBody();

    // The localised failure of this try, once a check failed.
    const std::optional<QString>& failure() const { return m_failure; }

private:
    bool fail(QString text);

    Expectation m_expect;
    std::optional<qint64> m_announced;
    qint64 m_received = 0;   // bytes kept
    qint64 m_skip = 0;       // bytes still to drop before the range (a whole answer)
    bool m_cutting = false;  // a whole answer cut to the range
    bool m_rangeComplete = false;
    bool m_checkPackets = false;
    QByteArray m_head;       // the first bytes of a segment named as MPEG-TS, until they tell what it is
    bool m_sniffing = true;  // only white space kept so far: a '<' next shows a web page
    std::optional<QString> m_failure;
};
