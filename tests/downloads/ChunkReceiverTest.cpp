/*
 * Checks how the receiver judges and cuts one HTTP answer while it arrives. The order of calls is
 * fixed: construct it with an expectation, offer the head to acceptHead(), pass the body piece by
 * piece to take() until that returns false, then ask finishBody() whether the whole is good. A
 * refusal leaves its text in failure(). The tests repeat each body with several piece sizes, since
 * the result must not depend on how the network splits it.
 */
#include "downloads/ChunkReceiver.h"

#include "core/LocalizationManager.h"
#include "support/TempPreferences.h"

#include <gtest/gtest.h>

namespace {

class ChunkReceiverTest : public TempPreferencesTest {};

// Neighbouring bytes differ, so a cut that is off by one shows up in the comparison. The values
// start 3, 10, 17 and repeat after 256 bytes, because the conversion to char keeps the low eight
// bits.
QByteArray numbered(int size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = char(i * 7 + 3);
    return data;
}

// Feeds `body` in pieces of `pieceSize`; what was kept, and whether the receiver stopped early.
QByteArray feed(ChunkReceiver& receiver, const QByteArray& body, int pieceSize, bool* stopped)
{
    QByteArray kept;
    *stopped = false;
    for (int at = 0; at < body.size(); at += pieceSize) {
        QByteArray piece;
        // The piece is fresh for each call and is added even when take() returns false, because
        // the call that ends the range can still hand over its last bytes.
        const bool more = receiver.take(body.mid(at, pieceSize), &piece);
        kept += piece;
        // A false result means either that the range is complete or that the answer was refused.
        // The caller tells them apart with failure().
        if (!more) {
            *stopped = true;
            break;
        }
    }
    return kept;
}

TEST_F(ChunkReceiverTest, AWholeAnswerIsCutToTheRangeWhateverThePieces)
{
    const QByteArray file = numbered(1000);
    // A ByteRange is written length first, then offset. The four ranges lie in the middle, at the
    // very start, at the very end and over the whole file.
    for (const ByteRange range : {ByteRange{300, 250}, ByteRange{1, 0}, ByteRange{100, 900}, ByteRange{1000, 0}}) {
        for (const int pieceSize : {1, 7, 100, 250, 1000}) {
            SCOPED_TRACE(std::to_string(range.length) + "@" + std::to_string(range.offset) + " in pieces of "
                         + std::to_string(pieceSize));
            ChunkReceiver::Expectation expectation;
            expectation.range = range;
            ChunkReceiver receiver(expectation);
            ChunkReceiver::Head head;
            // The head announces the whole file although a range was asked for, as a server does
            // that ignores Range. The receiver must then skip and cut by itself: for 300 bytes at
            // 250 in pieces of 100, two pieces are dropped, the third gives its last 50 bytes, two
            // are kept whole and the sixth gives its first 50.
            head.contentLength = file.size();
            ASSERT_TRUE(receiver.acceptHead(head));
            // The length to expect is that of the range, not the 1000 bytes the head announces.
            EXPECT_EQ(receiver.expectedLength(), range.length);
            bool stopped = false;
            EXPECT_EQ(feed(receiver, file, pieceSize, &stopped), file.mid(range.offset, range.length));
            // Must hold even when the range ends with the file: the piece that completes it
            // already returns false.
            EXPECT_TRUE(stopped);
            EXPECT_TRUE(receiver.rangeComplete());
            EXPECT_TRUE(receiver.finishBody());
            EXPECT_FALSE(receiver.failure());
        }
    }
}

TEST_F(ChunkReceiverTest, AnswersThatCannotBeTheChunkAreFailedTries)
{
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
    // Four MPEG-TS packets of 188 bytes, 752 in all, each beginning with the sync byte 0x47.
    QByteArray packets(188 * 4, 'x');
    for (int i = 0; i < 4; ++i)
        packets[i * 188] = char(0x47);
    QByteArray lostSync = packets;
    // Offset 376 is 2 * 188, the sync byte of the third packet, so the first two packets still
    // look right.
    lostSync[376] = 'y';

    struct Case {
        const char* name;
        ChunkReceiver::Expectation expectation;
        ChunkReceiver::Head head;
        QByteArray body;
        QString failure;  // empty: accepted
    };
    // Marks the answer as a playlist's segment. The rows for direct downloads use a default
    // Expectation instead.
    const auto segment = [](bool transportStream, std::optional<ByteRange> range = std::nullopt) {
        ChunkReceiver::Expectation e;
        e.mediaSegment = true;
        e.transportStream = transportStream;
        e.range = range;
        return e;
    };
    // An empty length stands for an answer that announced none, so a shortfall has to be found in
    // the bytes themselves.
    const auto head = [](int status, const char* type, std::optional<qint64> length, QByteArray range = {}) {
        ChunkReceiver::Head h;
        h.status = status;
        h.contentType = QString::fromLatin1(type);
        h.contentLength = length;
        h.contentRange = range;
        return h;
    };
    const QString webPage = QStringLiteral("Network error: The server answered with a web page instead of the segment.");
    const QString notTS = QStringLiteral("Network error: The segment is not whole MPEG-TS.");
    const QString incomplete = QStringLiteral("Network error: The segment arrived incomplete.");
    // The sizes decide many rows. 500 bytes are two packets and 124 bytes of a third. "bytes
    // 188-563" counts both ends, so it is 376 bytes, two packets from the second on. The
    // fragment's first four bytes say 24, which is the size field, the name moof and 16 more
    // bytes; the same layout named abcd is refused, and five bytes are too few to hold a box name.
    const QList<Case> cases{
        {"whole packets", segment(true), head(200, "video/mp2t", packets.size()), packets, {}},
        {"a web page", segment(true), head(200, "text/html; charset=utf-8", 30), "<html>log in</html>", webPage},
        {"a web page for a direct download", ChunkReceiver::Expectation{}, head(200, "text/html", 5), "<a/>x", webPage},
        {"a sign-in page as a direct download's bytes", ChunkReceiver::Expectation{}, head(200, "video/mp4", 14),
         "\n<html></html>", webPage},
        {"a direct download's media", ChunkReceiver::Expectation{}, head(200, "video/mp4", packets.size()), packets, {}},
        {"a page sent as bytes", segment(false), head(200, "application/octet-stream", 30), " \r\n\t<!DOCTYPE html><p>gone</p>",
         webPage},
        {"a page after a piece of white space", segment(false), head(200, "video/mp2t", std::nullopt),
         QByteArray(150, ' ') + "<html></html>", webPage},
        {"encrypted bytes that begin with '<'", [&] {
             // With plain off the bytes are still encrypted, so a leading '<' is chance and must
             // not be taken for the start of a web page.
             ChunkReceiver::Expectation e = segment(false);
             e.plain = false;
             return e;
         }(), head(200, "application/octet-stream", 32), "<" + QByteArray(31, 'e'), {}},
        {"a lost sync byte", segment(true), head(200, "video/mp2t", lostSync.size()), lostSync, notTS},
        {"cut inside a packet, no length", segment(true), head(200, "video/mp2t", std::nullopt), packets.left(500), notTS},
        {"a fragment behind a name of MPEG-TS", segment(true), head(200, "video/mp2t", 24),
         QByteArray::fromHex("00000018") + "moof" + QByteArray(16, '\0'), {}},
        {"neither packets nor a box behind a name of MPEG-TS", segment(true), head(200, "video/mp2t", 24),
         QByteArray::fromHex("00000018") + "abcd" + QByteArray(16, '\0'), notTS},
        {"too short to be either behind a name of MPEG-TS", segment(true), head(200, "video/mp2t", 5),
         QByteArray::fromHex("0000001866"), notTS},
        {"sync byte first in a stream of no known kind", segment(false), head(200, "", std::nullopt), packets.left(500), notTS},
        {"fewer bytes than announced", segment(false), head(200, "", 2000), QByteArray(1500, 'a'), incomplete},
        {"the range asked for", segment(true, ByteRange{376, 188}), head(206, "video/mp2t", 376, "bytes 188-563/752"),
         packets.mid(188, 376), {}},
        {"another range", segment(true, ByteRange{376, 188}), head(206, "video/mp2t", 188, "bytes 0-187/752"), packets.left(188),
         QStringLiteral("Network error: The server sent another part of the file than the one asked for.")},
        {"a short range", segment(false, ByteRange{376, 188}), head(206, "", 100, "bytes 188-563/752"), QByteArray(100, 'a'),
         incomplete},
    };
    for (const Case& c : cases) {
        // A byte at a time too: what the first bytes tell must not depend on how they arrive.
        for (const int pieceSize : {100, 1}) {
            SCOPED_TRACE(std::string(c.name) + " in pieces of " + std::to_string(pieceSize));
            ChunkReceiver receiver(c.expectation);
            bool ok = receiver.acceptHead(c.head);
            // The head alone may be enough to refuse the answer; then no body is fed and the
            // failure text must already be there.
            if (ok) {
                bool stopped = false;
                feed(receiver, c.body, pieceSize, &stopped);
                // finishBody() catches what shows only at the end, such as 1500 bytes where 2000
                // were announced. It is skipped when a piece has already failed, so the first
                // reason stays.
                ok = !receiver.failure() && receiver.finishBody();
            }
            EXPECT_EQ(ok, c.failure.isEmpty());
            EXPECT_EQ(receiver.failure().value_or(QString()), c.failure);
        }
    }
}

}  // namespace
