/*
 * Judges one try at a chunk while its bytes stream in. The head has to be accepted first, because
 * status and range decide there whether the body will be cut. Pieces then go through take in
 * order, and the count of kept bytes it advances is what the packet grid, the range end and the
 * size bound are measured from. finishBody compares that count with the expected length at the
 * end. A check that fails stores its text through fail, whose false result is passed straight on
 * to the caller.
 */
#include "downloads/ChunkReceiver.h"

#include "core/LocalizationManager.h"
#include "core/LocalizedText.h"
#include "downloads/DownloadTexts.h"

#include <QNetworkReply>

namespace {

constexpr qint64 kPacketSize = 188;

QString notTransportStreamText()
{
    return LocalizedText::networkError(tr3("The segment is not whole MPEG-TS.", "세그먼트가 완전한 MPEG-TS가 아닙니다.",
                                           "セグメントが完全なMPEG-TSではありません。"));
}

QString webPageText()
{
    return LocalizedText::networkError(tr3("The server answered with a web page instead of the segment.",
                                           "서버가 세그먼트 대신 웹 페이지로 응답했습니다.",
                                           "サーバーがセグメントの代わりにWebページを返しました。"));
}

constexpr qsizetype kBoxHeaderSize = 8;

// Whether `head` (8 bytes) is the header of a box that begins an MP4 init section or fragment.
bool beginsWithMediaBox(const QByteArray& head)
{
    // The size is big-endian. Each byte passes through quint8 first, since a negative char would
    // spread its sign over the higher bits; 00 00 00 18 gives 24.
    const auto size = quint32(quint8(head[0])) << 24 | quint32(quint8(head[1])) << 16 | quint32(quint8(head[2])) << 8
        | quint32(quint8(head[3]));
    // MP4 allows size 0 (the box runs to the end of the file) and 1 (a 64-bit size follows the
    // type). Sizes 2 to 7 could not hold the 8-byte header itself.
    if (size != 0 && size != 1 && size < 8)
        return false;
    const QByteArray type = head.mid(4, 4);
    for (const char* known : {"ftyp", "styp", "moov", "moof", "sidx", "emsg"}) {
        if (type == known)
            return true;
    }
    return false;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

}  // namespace

ChunkReceiver::ChunkReceiver(Expectation expectation)
    : m_expect(expectation), m_checkPackets(expectation.plain && expectation.transportStream)
{
}

bool ChunkReceiver::fail(QString text)
{
    // The first reason is kept: finishBody can still call this after take has refused a piece, and
    // its more general text must not hide the real cause.
    if (!m_failure)
        m_failure = std::move(text);
    return false;
}

QByteArray ChunkReceiver::rangeHeader(const ByteRange& range)
{
    // HTTP ranges name their last byte, so offset 1000 with length 500 becomes "bytes=1000-1499".
    // The length must be at least 1.
    return "bytes=" + QByteArray::number(range.offset) + '-' + QByteArray::number(range.offset + range.length - 1);
}

ChunkReceiver::Head ChunkReceiver::Head::of(const QNetworkReply& reply)
{
    Head head;
    head.status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    head.contentType = reply.header(QNetworkRequest::ContentTypeHeader).toString().trimmed().toLower();
    bool ok = false;
    const qint64 n = reply.rawHeader("Content-Length").trimmed().toLongLong(&ok);
    // A missing, unreadable or negative length stays empty, which is not the same as 0: it is what
    // makes the bound for unannounced bodies apply.
    if (ok && n >= 0)
        head.contentLength = n;
    head.contentRange = reply.rawHeader("Content-Range").trimmed();
    return head;
}

bool ChunkReceiver::acceptHead(const Head& head)
{
    // Media is never a web page, whatever the URL promised: an expired link's sign-in page is
    // not saved as the video.
    if (head.contentType.startsWith(QLatin1String("text/html")))
        return fail(webPageText());
    m_announced = head.contentLength;
    if (m_expect.range) {
        if (head.status == 206) {
            // The closing slash belongs to the prefix, so an end of 1499 does not match 14990,
            // while whatever total follows it is accepted.
            const QByteArray expected = "bytes " + QByteArray::number(m_expect.range->offset) + '-'
                + QByteArray::number(m_expect.range->offset + m_expect.range->length - 1) + '/';
            if (!head.contentRange.startsWith(expected))
                return fail(LocalizedText::networkError(tr3("The server sent another part of the file than the one asked for.",
                                                            "서버가 요청한 것과 다른 파일 부분을 보냈습니다.",
                                                            "サーバーが要求とは別のファイル部分を送りました。")));
        } else {
            // A status other than 206 is read as the resource from its first byte, so `offset`
            // bytes have to be dropped before the range begins.
            m_cutting = true;
            m_skip = m_expect.range->offset;
        }
    }
    return true;
}

bool ChunkReceiver::take(const QByteArray& whole, QByteArray* kept)
{
    QByteArray piece = whole;
    if (m_cutting) {
        // With 1000 bytes to skip and pieces of 600, the first piece is dropped whole and the
        // second loses 400 and keeps 200. `room` stops the kept bytes at the range's length.
        const qint64 dropped = std::min<qint64>(m_skip, piece.size());
        m_skip -= dropped;
        const qint64 room = m_expect.range->length - m_received;
        piece = piece.mid(dropped, std::min<qint64>(room, piece.size() - dropped));
    }
    *kept = piece;
    // Neither MPEG-TS nor MP4 begins with '<'; encrypted bytes may, so they are left alone.
    if (m_sniffing && m_expect.plain) {
        for (const char c : std::as_const(piece)) {
            if (isBlank(c))
                continue;
            if (c == '<')
                return fail(webPageText());
            m_sniffing = false;
            break;
        }
    }
    // A plain segment that begins with the sync byte claims to be MPEG-TS, whatever its name.
    if (m_received == 0 && !piece.isEmpty() && m_expect.plain && m_expect.mediaSegment
        && static_cast<unsigned char>(piece.at(0)) == 0x47)
        m_checkPackets = true;
    // Names only guess the container: a segment named as MPEG-TS that begins with an MP4 box is
    // a fragment, which the merge holds to the container the first segment decided.
    bool undecided = false;  // too few bytes yet to tell
    // The first 8 bytes may be spread over several pieces, so they are gathered here. The last
    // condition keeps at(0) from reading an empty array.
    if (m_checkPackets && m_head.size() < kBoxHeaderSize && !(m_head.isEmpty() && piece.isEmpty())) {
        m_head += piece.left(kBoxHeaderSize - m_head.size());
        if (static_cast<unsigned char>(m_head.at(0)) != 0x47) {
            // A body that ends while still undecided has fewer than 8 bytes, so it fails the
            // whole-packet test in finishBody.
            if (m_head.size() < kBoxHeaderSize)
                undecided = true;
            else if (!beginsWithMediaBox(m_head))
                return fail(notTransportStreamText());
            else
                m_checkPackets = false;
        }
    }
    if (m_checkPackets && !undecided) {
        // The first packet start inside this piece.
        qint64 offset = (kPacketSize - m_received % kPacketSize) % kPacketSize;
        // After 200 kept bytes, 200 % 188 is 12, so the next sync byte is due at 176 in this
        // piece, byte 376 overall. The outer modulo turns 188 into 0 when the piece starts on a
        // packet.
        for (; offset < piece.size(); offset += kPacketSize) {
            if (static_cast<unsigned char>(piece.at(offset)) != 0x47)
                return fail(notTransportStreamText());
        }
    }
    m_received += piece.size();
    if (!m_expect.range && !m_announced && m_expect.maxUnannouncedBytes >= 0 && m_received > m_expect.maxUnannouncedBytes)
        return fail(DownloadTexts::segmentWithoutEnd(m_expect.maxUnannouncedBytes));
    // This false comes without a failure text, so the caller must ask rangeComplete() before
    // treating the stop as a failed try.
    if (m_cutting && m_received == m_expect.range->length) {
        m_rangeComplete = true;
        return false;
    }
    return true;
}

bool ChunkReceiver::finishBody()
{
    const std::optional<qint64> expected = m_expect.range ? std::optional<qint64>(m_expect.range->length)
                                                          : m_announced;
    if (!m_failure && expected && *expected != m_received)
        return fail(DownloadTexts::incompleteSegment());
    if (m_checkPackets && (m_received == 0 || m_received % kPacketSize != 0))
        return fail(notTransportStreamText());
    return !m_failure;
}
