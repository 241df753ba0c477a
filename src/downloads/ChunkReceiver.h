#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class QNetworkReply;

// Checks one try of a chunk while it arrives, so that an answer that cannot be the segment is a
// failed try (tried again) instead of bytes merged into the file:
// - a web page (text/html) where a media segment is expected;
// - a segment of an MPEG-TS stream that is not whole packets (the sync byte at every 188-byte
//   step, no partial packet), also when it arrived without a length and was cut short.
// Main thread; one object per try.
class ChunkReceiver {
public:
    struct Expectation {
        bool mediaSegment = false;    // an HLS segment: a web page is refused
        bool transportStream = false; // the stream is MPEG-TS: the bytes must be whole packets
        bool plain = true;            // not encrypted (encrypted bytes are checked after decryption)
    };

    explicit ChunkReceiver(Expectation expectation);

    // The answer's head (a 2xx answer). False refuses it; failure() says why.
    bool acceptHead(const QNetworkReply& reply);
    // The answer's length from its head, when it gave one.
    std::optional<qint64> announcedLength() const { return m_announced; }

    // One piece of the body, in order. False stops the transfer; failure() says why.
    bool take(const QByteArray& piece);

    // After the transfer ended without a transport error: whether the bytes are whole.
    bool finishBody();

    // The localised failure of this try, once a check failed.
    const std::optional<QString>& failure() const { return m_failure; }

private:
    bool fail(QString text);

    Expectation m_expect;
    std::optional<qint64> m_announced;
    qint64 m_received = 0;
    bool m_checkPackets = false;
    std::optional<QString> m_failure;
};
