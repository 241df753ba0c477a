/*
 * Tests the joining of downloaded stream pieces into one output file, through the one-call
 * SegmentMerger::merge and through a Writer that is opened, fed pieces and then finished or
 * discarded. The helpers write small synthetic files to a temporary folder, and each Piece names
 * such a file with the byte count it must have. A returned failure is an optional, so a false
 * value means success. Cases in a loop share one output path, which works because an output must
 * be gone before the next run can open it.
 */
#include "downloads/SegmentMerger.h"

#include "support/AesCbc.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Builds count units of 188 bytes, each starting with the MPEG-TS sync byte 0x47 and filled with
// one letter. packets(2, 'a') is 376 bytes with sync bytes at 0 and 188, and the letter shows
// which piece a stretch of merged output came from.
QByteArray packets(int count, char fill)
{
    QByteArray data(count * 188, fill);
    for (int i = 0; i < count; ++i)
        data[i * 188] = char(0x47);
    return data;
}

// Gives an empty array when the file can't be opened, so a missing file and an empty one look the
// same to the caller.
QByteArray fileIn(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// WriteOnly truncates, so a second call with the same name replaces the content. The QFile is
// closed when it goes out of scope, which puts the bytes on disk before the caller gets the path.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& data)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(data);
    return path;
}

TEST(SegmentMergerTest, TransportStreamCheck)
{
    struct Case {
        const char* name;
        QByteArray data;
        bool expected;
    };
    QByteArray badSync = packets(3, 'x');
    // Three packets are 564 bytes and the third starts at 376, so this spoils a sync byte past the
    // first packet. A check of the first byte alone would miss it.
    badSync[376] = 'G' + 1;
    // The partial case is 564 + 10 = 574 bytes, not a multiple of 188. Zero bytes are a multiple
    // of 188, so the empty case shows that length arithmetic isn't enough by itself.
    const QList<Case> cases{
        {"whole packets", packets(3, 'x'), true},
        {"a partial packet at the end", packets(3, 'x') + QByteArray(10, 'x'), false},
        {"a lost sync byte", badSync, false},
        {"empty", QByteArray(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SegmentMerger::isTransportStream(c.data), c.expected) << c.name;
}

TEST(SegmentMergerTest, MergesInOrderAndLeavesNothingWhenAPieceIsMissingOrShort)
{
    QTemporaryDir dir;
    const QString a = writeFile(dir, QStringLiteral("a"), packets(2, 'a'));
    const QString b = writeFile(dir, QStringLiteral("b"), packets(3, 'b'));
    // Nine bytes, which is the expected size given for this piece below.
    const QString notTS = writeFile(dir, QStringLiteral("c"), QByteArray("ID3 audio"));

    const QString out = dir.filePath(QStringLiteral("out.ts"));
    // A piece is listed here as path, expected bytes, key and IV, with the last two left empty for
    // plain data. Putting b before a shows that the output follows the list and not the file
    // names.
    auto outcome = SegmentMerger::merge({{b, 3 * 188, {}, {}}, {a, 2 * 188, {}, {}}}, out);
    ASSERT_FALSE(outcome.failure);
    EXPECT_EQ(outcome.bytesWritten, 5 * 188);
    QFile merged(out);
    ASSERT_TRUE(merged.open(QIODevice::ReadOnly));
    EXPECT_EQ(merged.readAll(), packets(3, 'b') + packets(2, 'a'));
    // Packed audio (an ID3 tag first) is neither MPEG-TS nor MP4, and is joined as it is.
    const QString other = dir.filePath(QStringLiteral("other.aac"));
    ASSERT_FALSE(SegmentMerger::merge({{notTS, 9, {}, {}}, {notTS, 9, {}, {}}}, other).failure);

    struct Case {
        const char* name;
        QList<SegmentMerger::Piece> pieces;
        SegmentMerger::Failure::Kind kind;
        qint64 index;
    };
    // The index is the position of the failing piece in its list, counted from 0. File a holds 376
    // bytes, so asking for 377 counts as a missing piece. For decryption, 376 isn't a multiple of
    // the 16-byte AES block (23 * 16 = 368), so it can't be whole CBC ciphertext under whatever
    // key. In the last case two good packets pieces come first, so the failure arrives after
    // output has been produced.
    const QList<Case> cases{
        {"a missing file", {{a, 2 * 188, {}, {}}, {dir.filePath(QStringLiteral("gone")), 10, {}, {}}},
         SegmentMerger::Failure::Kind::missingPiece, 1},
        {"fewer bytes than received", {{a, 2 * 188 + 1, {}, {}}}, SegmentMerger::Failure::Kind::missingPiece, 0},
        {"garbage after decryption", {{a, 2 * 188, QByteArray(16, 'k'), QByteArray(16, '\0')}},
         SegmentMerger::Failure::Kind::decryptionFailed, 0},
        {"a segment that is not MPEG-TS in an MPEG-TS stream", {{b, 3 * 188, {}, {}}, {a, 2 * 188, {}, {}}, {notTS, 9, {}, {}}},
         SegmentMerger::Failure::Kind::notTransportStream, 2},
    };
    for (const Case& c : cases) {
        // The same target serves each case. The check at the end of the loop body, that it doesn't
        // exist, is also what lets the next case start afresh.
        const QString target = dir.filePath(QStringLiteral("fail.ts"));
        const auto failed = SegmentMerger::merge(c.pieces, target);
        ASSERT_TRUE(failed.failure) << c.name;
        EXPECT_EQ(failed.failure->kind, c.kind) << c.name;
        EXPECT_EQ(failed.failure->pieceIndex, c.index) << c.name;
        EXPECT_FALSE(QFile::exists(target)) << c.name;
    }
    // The output is never written over.
    EXPECT_TRUE(SegmentMerger::merge({{a, 2 * 188, {}, {}}}, out).failure);
}

// A plain piece of tens of megabytes is read a block at a time: each block is held to MPEG-TS
// as the whole would be, far from the first one too.
TEST(SegmentMergerTest, ALargePlainPieceIsCheckedThroughoutAndJoinedWhole)
{
    QTemporaryDir dir;
    const QByteArray large = packets(120000, 'z');  // 22.5 MB
    // The copy shares its bytes with large until the write below detaches it, so large itself
    // stays whole for the other cases.
    QByteArray lostSync = large;
    // Packet 100000 starts at byte 18,800,000 of 22,560,000, many blocks into the file.
    lostSync[100000 * 188] = 'z';
    struct Case {
        const char* name;
        QByteArray data;
        bool whole;
    };
    const QList<Case> cases{
        {"whole packets", large, true},
        {"a sync byte lost far into it", lostSync, false},
        {"a partial packet at its end", large + QByteArray(100, 'z'), false},
    };
    // A short good piece goes first, so the large one has index 1 and is held to a stream already
    // known to be MPEG-TS.
    const QString small = writeFile(dir, QStringLiteral("small"), packets(2, 's'));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Overwrites the previous case's file of the same name, and the expected size passed to
        // merge follows the new data.
        const QString piece = writeFile(dir, QStringLiteral("large"), c.data);
        const QString out = dir.filePath(QStringLiteral("out.ts"));
        const auto outcome = SegmentMerger::merge({{small, 2 * 188, {}, {}}, {piece, c.data.size(), {}, {}}}, out);
        if (c.whole) {
            ASSERT_FALSE(outcome.failure);
            QFile merged(out);
            ASSERT_TRUE(merged.open(QIODevice::ReadOnly));
            // Comparing inside EXPECT_TRUE keeps a mismatch from printing two arrays of over 22
            // MB.
            EXPECT_TRUE(merged.readAll() == packets(2, 's') + c.data);
            // merge refuses an output that already exists, so without this the next case would
            // fail for the wrong reason.
            QFile::remove(out);
        } else {
            ASSERT_TRUE(outcome.failure);
            EXPECT_EQ(outcome.failure->kind, SegmentMerger::Failure::Kind::notTransportStream);
            EXPECT_EQ(outcome.failure->pieceIndex, 1);
            EXPECT_FALSE(QFile::exists(out));
        }
    }
}

// Walks a Writer through its life: open, append in order, then finish. Only finish makes the file
// stay; dropping the writer, calling discard or a failed append each end with no file.
TEST(SegmentMergerTest, AWriterJoinsPiecesAcrossCallsAndKeepsItsFileOnlyWhenFinished)
{
    QTemporaryDir dir;
    const QString a = writeFile(dir, QStringLiteral("a"), packets(2, 'a'));
    const QString b = writeFile(dir, QStringLiteral("b"), packets(3, 'b'));

    const QString out = dir.filePath(QStringLiteral("joined.ts"));
    {
        // The inner scope destroys the writer before the file is read back, which shows that the
        // destructor leaves a finished file in place.
        SegmentMerger::Writer writer(out);
        ASSERT_FALSE(writer.open());
        // The second argument is the index that a failure of this piece would report.
        ASSERT_FALSE(writer.append({a, 2 * 188, {}, {}}, 0));
        EXPECT_EQ(QFileInfo(out).size(), 2 * 188);  // on disk before the next piece is there
        ASSERT_FALSE(writer.append({b, 3 * 188, {}, {}}, 1));
        ASSERT_FALSE(writer.finish());
        EXPECT_EQ(writer.bytesWritten(), 5 * 188);
    }
    QFile joined(out);
    ASSERT_TRUE(joined.open(QIODevice::ReadOnly));
    EXPECT_EQ(joined.readAll(), packets(2, 'a') + packets(3, 'b'));

    // use receives a writer that is already open and does whatever should leave no file behind.
    struct Case {
        const char* name;
        std::function<void(SegmentMerger::Writer&)> use;
    };
    // The lambdas capture a and b by reference, which holds because they run inside this test. An
    // ASSERT in one of them returns from that lambda alone, not from the test.
    const QList<Case> cases{
        {"dropped unfinished", [&](SegmentMerger::Writer& w) { EXPECT_FALSE(w.append({a, 2 * 188, {}, {}}, 0)); }},
        {"discarded", [&](SegmentMerger::Writer& w) {
             EXPECT_FALSE(w.append({a, 2 * 188, {}, {}}, 0));
             w.discard();
             // The file must be gone as soon as discard returns, not just once the writer is
             // destroyed.
             EXPECT_FALSE(QFile::exists(w.path()));
         }},
        {"a piece that fails", [&](SegmentMerger::Writer& w) {
             EXPECT_FALSE(w.append({a, 2 * 188, {}, {}}, 0));
             // File b holds 564 bytes and 565 are asked for. The piece before it was already
             // written, so this failure leaves a partly filled output to clean up.
             const auto failure = w.append({b, 3 * 188 + 1, {}, {}}, 1);
             ASSERT_TRUE(failure);
             EXPECT_EQ(failure->pieceIndex, 1);
             EXPECT_TRUE(w.append({a, 2 * 188, {}, {}}, 2));  // nothing more after a failure
             // finish reports the failure as well, so a caller that ignored the append result
             // still can't keep a truncated file.
             EXPECT_TRUE(w.finish());
         }},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath(QStringLiteral("partial.ts"));
        {
            // The writer's destructor does the clean-up in the unfinished case, so it has to run
            // before the check below the scope.
            SegmentMerger::Writer writer(path);
            ASSERT_FALSE(writer.open()) << c.name;
            c.use(writer);
        }
        EXPECT_FALSE(QFile::exists(path)) << c.name;
    }

    // A file already there is refused and left as it was.
    {
        // This writer never owned the file, so its destructor must leave it alone. The size check
        // after the scope, 5 * 188 = 940 bytes, covers that.
        SegmentMerger::Writer writer(out);
        const auto failure = writer.open();
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->kind, SegmentMerger::Failure::Kind::writeFailed);
    }
    EXPECT_EQ(QFileInfo(out).size(), 5 * 188);
}

}  // namespace

namespace {

// An MP4 box of `type` holding `payload`.
QByteArray box(const char* type, const QByteArray& payload = QByteArray(8, 'p'))
{
    // An MP4 box size counts its own 8 header bytes, so the default 8-byte payload gives 16.
    const quint32 size = quint32(8 + payload.size());
    QByteArray out;
    // The size is written big-endian: 16 becomes 00 00 00 10. The cast to char keeps the low eight
    // bits of each shifted value.
    out.append(char(size >> 24)).append(char(size >> 16)).append(char(size >> 8)).append(char(size));
    return out + QByteArray(type, 4) + payload;
}

// Feeds a Writer pieces of various kinds and checks both the failure and the container it settles
// on. The container passed in is an expectation: when the first bytes clearly show another known
// kind, they override it, and later pieces are held to the outcome.
TEST(SegmentMergerTest, FragmentedMP4PiecesMustBeginWithTheirBoxes)
{
    using Kind = SegmentMerger::Failure::Kind;
    using Container = SegmentMerger::Container;
    QTemporaryDir dir;
    // The opening boxes of an init section, as opposed to the moof and mdat of a fragment.
    const QByteArray initBytes = box("ftyp") + box("moov");
    const QByteArray fragment = box("moof") + box("mdat");
    const QString init = writeFile(dir, QStringLiteral("init"), initBytes);
    const QString segment = writeFile(dir, QStringLiteral("seg"), fragment);
    const QString styp = writeFile(dir, QStringLiteral("styp"), box("styp") + fragment);
    const QString html = writeFile(dir, QStringLiteral("html"), QByteArray("<html>sign in</html>"));
    const QString ts = writeFile(dir, QStringLiteral("ts"), packets(2, 't'));
    // The length is given because the literal holds zero bytes, at which a plain C string would
    // end. The ID3 header takes ten bytes and the last four begin the audio.
    const QString id3 = writeFile(dir, QStringLiteral("id3"), QByteArray("ID3\x04\0\0\0\0\0\0\xff\xf1\x50\x80", 14));
    const QString adts = writeFile(dir, QStringLiteral("adts"), QByteArray("\xff\xf1\x50\x80\x02\x1f\xfc", 7));
    // The bytes match none of the openings known here, and 300 isn't a multiple of 188 either.
    const QString binary = writeFile(dir, QStringLiteral("binary"), QByteArray(300, '\x01'));
    // Takes the expected size from the file on disk, so the size check passes and the content
    // alone decides. The file must therefore be written before this is called.
    const auto piece = [](const QString& path, bool isInit = false) {
        SegmentMerger::Piece p;
        p.filePath = path;
        p.expectedBytes = QFileInfo(path).size();
        p.isInit = isInit;
        return p;
    };
    struct Case {
        const char* name;
        Container container;
        QList<SegmentMerger::Piece> pieces;
        // Empty when the pieces are all accepted. The result below is the container the writer
        // reports afterwards, also after a failure.
        std::optional<Kind> failure;
        Container result;
    };
    // The same binary piece fails as notMedia when the kind is unknown and as notTransportStream
    // when MPEG-TS was expected. Packed audio is accepted but leaves the container unknown.
    const QList<Case> cases{
        {"init and fragments", Container::fragmentedMP4, {piece(init, true), piece(segment), piece(styp)}, std::nullopt,
         Container::fragmentedMP4},
        {"a web page as a fragment", Container::fragmentedMP4, {piece(init, true), piece(html)}, Kind::notFragmentedMP4,
         Container::fragmentedMP4},
        {"a fragment as the init section", Container::fragmentedMP4, {piece(segment, true)}, Kind::notFragmentedMP4,
         Container::fragmentedMP4},
        {"MPEG-TS in an MP4 stream", Container::fragmentedMP4, {piece(init, true), piece(ts)}, Kind::notFragmentedMP4,
         Container::fragmentedMP4},
        {"told by its first fragment", Container::unknown, {piece(init, true), piece(segment)}, std::nullopt,
         Container::fragmentedMP4},
        {"a web page in a stream told MPEG-TS by its first segment", Container::unknown, {piece(ts), piece(html)},
         Kind::notTransportStream, Container::transportStream},
        // The bytes decide, not the names.
        {"a web page as the first segment of a stream of no known kind", Container::unknown, {piece(html)}, Kind::notMedia,
         Container::unknown},
        {"bytes of no kind as the first segment", Container::unknown, {piece(binary), piece(ts)}, Kind::notMedia,
         Container::unknown},
        {"MP4 fragments named as MPEG-TS", Container::transportStream, {piece(init, true), piece(segment)}, std::nullopt,
         Container::fragmentedMP4},
        {"MPEG-TS named as MP4", Container::fragmentedMP4, {piece(ts), piece(ts)}, std::nullopt, Container::transportStream},
        {"a clear first segment of another kind in a stream named MPEG-TS", Container::transportStream, {piece(binary)},
         Kind::notTransportStream, Container::transportStream},
        {"MP4 after the first segment told MPEG-TS", Container::unknown, {piece(ts), piece(init, true), piece(segment)},
         Kind::notTransportStream, Container::transportStream},
        {"packed audio", Container::unknown, {piece(id3), piece(id3)}, std::nullopt, Container::unknown},
        {"packed audio without its time stamp", Container::unknown, {piece(adts)}, std::nullopt, Container::unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SegmentMerger::Writer writer(dir.filePath(QStringLiteral("out")), c.container);
        ASSERT_FALSE(writer.open());
        std::optional<SegmentMerger::Failure> failure;
        // Stops at the first failure, so a case must fail on the piece that its kind belongs to.
        for (qsizetype i = 0; i < c.pieces.size() && !failure; ++i)
            failure = writer.append(c.pieces.at(i), i);
        EXPECT_EQ(failure.has_value(), c.failure.has_value());
        if (failure && c.failure) {
            EXPECT_EQ(failure->kind, *c.failure);
        }
        EXPECT_EQ(writer.container(), c.result);
        // Removes the output so that the next case can open the same path.
        writer.discard();
    }

    // Encrypted packed audio is taken by its ID3 time stamp once decrypted.
    const QByteArray key = "0123456789abcdef", iv(16, '\0');
    // piece measures the file after encryption, so the expected size is that of the ciphertext and
    // not of the 14 plain bytes.
    SegmentMerger::Piece sealed = piece(writeFile(dir, QStringLiteral("sealed"), encryptAES128CBC(fileIn(id3), key, iv)));
    sealed.key = key;
    sealed.iv = iv;
    SegmentMerger::Writer writer(dir.filePath(QStringLiteral("out")));
    ASSERT_FALSE(writer.open());
    EXPECT_FALSE(writer.append(sealed, 0));
    writer.discard();
}

}  // namespace

namespace {

// Checks where a Writer records the start of a section: the byte offset at which an init section
// lands, and the index of the first segment after it rather than the index of the init section.
TEST(SegmentMergerTest, EachInitSectionOfATrackStartsASectionOfItsFile)
{
    QTemporaryDir dir;
    const QByteArray initBytes = box("ftyp") + box("moov");
    const QByteArray fragment = box("moof") + box("mdat");
    const auto piece = [&](const char* name, const QByteArray& data, bool isInit) {
        SegmentMerger::Piece p;
        p.filePath = writeFile(dir, QString::fromLatin1(name), data);
        p.expectedBytes = data.size();
        p.isInit = isInit;
        return p;
    };
    const SegmentMerger::Piece first = piece("init1", initBytes, true);
    // The extra box makes this init section differ from the first: 48 bytes against 32.
    const SegmentMerger::Piece second = piece("init2", initBytes + box("free"), true);
    const SegmentMerger::Piece segment = piece("seg", fragment, false);
    using Section = SegmentMerger::Writer::Section;
    struct Case {
        const char* name;
        QList<QPair<SegmentMerger::Piece, qint64>> pieces;  // with their indexes
        QList<QPair<qint64, qint64>> sections;               // offset, first segment
    };
    // Bytes written before the second init section: 32 for the first one plus two fragments of 32,
    // so 96.
    const qint64 two = initBytes.size() + 2 * fragment.size();
    // Indexes are given by hand since init sections and segments are numbered apart from their
    // order in the file. In the second case the init section with index 1 comes after segment 3,
    // and its section is {96, 4}. Without an init section there is still one section, starting at
    // offset 0.
    const QList<Case> cases{
        {"one init section", {{first, 0}, {segment, 2}, {segment, 3}}, {{0, 2}}},
        {"a second one after two segments", {{first, 0}, {segment, 2}, {segment, 3}, {second, 1}, {segment, 4}},
         {{0, 2}, {two, 4}}},
        {"no init section", {{segment, 0}, {segment, 1}}, {{0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SegmentMerger::Writer writer(dir.filePath(QStringLiteral("out")), SegmentMerger::Container::fragmentedMP4);
        ASSERT_FALSE(writer.open());
        for (const auto& [p, index] : c.pieces)
            ASSERT_FALSE(writer.append(p, index));
        // Reduced to pairs so that the lists can be compared with ==. They are read before
        // discard.
        QList<QPair<qint64, qint64>> sections;
        for (const Section& section : writer.sections())
            sections.append({section.offset, section.firstIndex});
        EXPECT_EQ(sections, c.sections);
        writer.discard();
    }
}

}  // namespace
