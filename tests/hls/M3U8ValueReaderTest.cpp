/*
 * Checks typed reads from a decoded playlist: each gives the right value, or a failure with its
 * kind and key path. The fixture decodes playlist text into a dictionary, wraps that in a reader
 * and hands it the address of one error slot; nested readers report into the same slot, with the
 * path counted from the root. A test that provokes several failures resets the slot between them,
 * so that an earlier one cannot pass for the next. The date and hex parsers are static and are
 * tested without a playlist.
 */
#include "hls/M3U8ValueReader.h"

#include "hls/VendorM3U8Decoder.h"

#include <gtest/gtest.h>

namespace {

using Kind = M3U8DecodingError::Kind;

struct ReaderFixture : ::testing::Test {
    // Readers write here when a later read fails, so the slot lives in the fixture and outlasts
    // the readers a test makes.
    std::optional<M3U8DecodingError> error;
    // The decoder dies on return while the reader lives on, so the reader must not depend on it.
    // If the playlist does not decode, value() throws and the test fails before it reads anything.
    M3U8ValueReader reader(const QString& playlist,
                           M3U8ValueReader::KeyDecodingStrategy::Kind keys = M3U8ValueReader::KeyDecodingStrategy::Kind::snakeCase,
                           M3U8ValueReader::DataDecodingStrategy data = M3U8ValueReader::DataDecodingStrategy::hex)
    {
        VendorM3U8Decoder decoder;
        decoder.keyStrategy.kind = keys;
        decoder.dataStrategy = data;
        return decoder.makeReader(decoder.decodeToDictionary(playlist).value(), &error);
    }
};

} // namespace

TEST_F(ReaderFixture, ConvertsKeysAtEveryDepth)
{
    // EXT-X-KEY stands before the segment's URI, so it lands inside that segment. This lets the
    // test look up converted keys at three levels: root, segment and attribute list.
    M3U8ValueReader root = reader("#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXT-X-KEY:METHOD=AES-128,KEYFORMAT=\"identity\"\n#EXTINF:2,\na.ts\n");
    EXPECT_EQ(root.number("ext_x_targetduration", true), 6.0);
    auto segments = root.list("segments", true);
    ASSERT_TRUE(segments && segments->size() == 1);
    auto key = (*segments)[0].object("ext_x_key", true);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->string("method", true), "AES-128");
    EXPECT_EQ(key->string("keyformat", true), "identity");
    // With false, a missing key is just an empty result, which is why error is still unset on the
    // next line.
    EXPECT_FALSE(key->string("METHOD", false)); // only converted keys match
    EXPECT_FALSE(error);

    M3U8ValueReader camel = reader("#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:4\n", M3U8ValueReader::KeyDecodingStrategy::Kind::camelCase);
    EXPECT_EQ(camel.integer("extXMediaSequence", true), 4);
}

TEST_F(ReaderFixture, FailuresNameTheirKindAndPath)
{
    struct Case {
        QString playlist;
        std::function<void(M3U8ValueReader&)> read;
        Kind kind;
        // Converted keys from the root down; a list position is written as a decimal string.
        QStringList path;
    };
    // Rows that pass false show that an optional read excuses an absent key, but not a present one
    // with a bad value. The text abc is no number, hence typeMismatch. 1.5 is a number but no
    // integer, and 9223372036854775808 is 2^63, one above the largest signed 64-bit integer, hence
    // dataCorrupted.
    const Case cases[] = {
        {"#EXTM3U\n", [](M3U8ValueReader& r) { r.number("ext_x_targetduration", true); }, Kind::keyNotFound,
         {"ext_x_targetduration"}},
        {"#EXTM3U\n#EXT-X-TARGETDURATION:abc\n", [](M3U8ValueReader& r) { r.number("ext_x_targetduration", false); },
         Kind::typeMismatch, {"ext_x_targetduration"}},
        {"#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:1.5\n", [](M3U8ValueReader& r) { r.integer("ext_x_media_sequence", false); },
         Kind::dataCorrupted, {"ext_x_media_sequence"}},
        {"#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:9223372036854775808\n",
         [](M3U8ValueReader& r) { r.integer("ext_x_media_sequence", false); }, Kind::dataCorrupted, {"ext_x_media_sequence"}},
        {"#EXTM3U\n#EXT-X-ENDLIST\n", [](M3U8ValueReader& r) { r.object("ext_x_endlist", false); }, Kind::typeMismatch,
         {"ext_x_endlist"}},
        {"#EXTM3U\n#EXTINF:1,\na.ts\n#EXTINF:x,\nb.ts\n",
         [](M3U8ValueReader& r) {
             std::optional<QList<M3U8ValueReader>> segments = r.list("segments", true);
             // Segment 0 has the duration 1 and reads well; segment 1 has the text x, so the
             // expected path carries index 1.
             for (M3U8ValueReader& s : *segments)
                 s.object("extinf", true)->number("duration", true);
         },
         Kind::typeMismatch, {"segments", "1", "extinf", "duration"}},
        {"#EXTM3U\n#EXT-X-PROGRAM-DATE-TIME:2010-02-19\n#EXTINF:1,\na.ts\n",
         [](M3U8ValueReader& r) { (*r.list("segments", true))[0].date("ext_x_program_date_time", true); },
         Kind::dataCorrupted, {"segments", "0", "ext_x_program_date_time"}},
    };
    for (const Case& c : cases) {
        error.reset();
        M3U8ValueReader r = reader(c.playlist);
        c.read(r);
        ASSERT_TRUE(error) << c.playlist.toStdString();
        EXPECT_EQ(error->kind, c.kind) << c.playlist.toStdString();
        EXPECT_EQ(error->codingPath, c.path) << c.playlist.toStdString();
        // Some rows fail in a nested reader, yet the root must report the failure too.
        EXPECT_TRUE(r.failed());
        EXPECT_FALSE(error->localizedDescription().isEmpty());
    }
    error.reset();
    M3U8ValueReader dated = reader("#EXTM3U\n#EXT-X-PROGRAM-DATE-TIME:2010-02-19\n#EXTINF:1,\na.ts\n");
    (*dated.list("segments", true))[0].date("ext_x_program_date_time", true);
    EXPECT_EQ(error->debugDescription, "Invalid date: 2010-02-19");
}

TEST(M3U8ValueReaderTest, Dates)
{
    const auto withMs = M3U8ValueReader::parseDate("2010-02-19T14:54:23.031+08:00");
    ASSERT_TRUE(withMs);
    // At +08:00, 14:54:23.031 is 06:54:23.031 in UTC. Comparing epoch milliseconds checks the
    // instant, whatever offset the parsed value carries.
    EXPECT_EQ(withMs->toMSecsSinceEpoch(), QDateTime::fromString("2010-02-19T06:54:23.031Z", Qt::ISODateWithMs).toMSecsSinceEpoch());
    const auto utc = M3U8ValueReader::parseDate("2010-02-19T14:54:23Z");
    ASSERT_TRUE(utc);
    EXPECT_EQ(utc->toSecsSinceEpoch(), QDateTime::fromString("2010-02-19T14:54:23Z", Qt::ISODate).toSecsSinceEpoch());
    EXPECT_FALSE(M3U8ValueReader::parseDate("2010-02-19"));
    // February 30 has the right shape but is no calendar day: it must give nothing, not roll over
    // into March.
    EXPECT_FALSE(M3U8ValueReader::parseDate("2010-02-30T00:00:00Z"));
}

TEST(M3U8ValueReaderTest, HexBytes)
{
    EXPECT_EQ(M3U8ValueReader::hexBytes(u"0x000102030405060708090A0B0C0D0E0F"),
              QByteArray::fromHex("000102030405060708090a0b0c0d0e0f"));
    EXPECT_EQ(M3U8ValueReader::hexBytes(u"0x1A2B3"), QByteArray::fromHex("1a2b")); // odd digit dropped
    EXPECT_EQ(M3U8ValueReader::hexBytes(u"zz"), QByteArray());
    // Digits count in adjacent pairs: the dash cuts off a, and d stands alone at the end, so bc is
    // the one byte left.
    EXPECT_EQ(M3U8ValueReader::hexBytes(u"a-bc d"), QByteArray::fromHex("bc"));
}

TEST_F(ReaderFixture, Base64DataStrategy)
{
    // QUJD is Base64 for the bytes ABC. QUJ has three characters, not a multiple of four, and must
    // be refused rather than decoded in part.
    M3U8ValueReader root = reader("#EXTM3U\n#EXT-X-SESSION-DATA:VALUE=\"QUJD\",BAD=\"QUJ\"\n",
                                  M3U8ValueReader::KeyDecodingStrategy::Kind::snakeCase,
                                  M3U8ValueReader::DataDecodingStrategy::base64);
    auto data = root.object("ext_x_session_data", true);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->bytes("value", true), QByteArray("ABC"));
    EXPECT_FALSE(error);
    EXPECT_FALSE(data->bytes("bad", true));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, Kind::dataCorrupted);
}

// Found by fuzzing: a reader made from a temporary dictionary once pointed at freed memory.
TEST(M3U8ValueReaderTest, OwnsItsDictionary)
{
    std::optional<M3U8DecodingError> error;
    VendorM3U8Decoder decoder;
    std::optional<QList<M3U8ValueReader>> segments;
    {
        // The root and the temporary QVariant are gone at the closing brace, but the segment
        // readers are used after it.
        M3U8ValueReader root = decoder.makeReader(QVariant(decoder.decodeToDictionary("#EXTM3U\n#EXTINF:3,\na.ts\n").value()), &error);
        segments = root.list("segments", true);
    }
    ASSERT_TRUE(segments);
    EXPECT_EQ((*segments)[0].string("uri", true), "a.ts");
    EXPECT_FALSE(error);
}

// Few keys are scanned, many are indexed: both give the first key in key order on a collision.
TEST_F(ReaderFixture, KeysThatConvertAlike)
{
    for (int extra : {0, 40}) {
        // A-B and A_B both become a_b. The dash (0x2D) sorts before the underscore (0x5F) in a
        // QVariantMap, so "dash" must win. The loop adds X-0 to X-39, which takes the attributes
        // from 3 to 43.
        QString attributes = "A-B=\"dash\",A_B=\"underscore\",BANDWIDTH=5";
        for (int i = 0; i < extra; ++i)
            attributes += QString(",X-%1=%1").arg(i);
        M3U8ValueReader root = reader("#EXTM3U\n#EXT-X-STREAM-INF:" + attributes + "\nv.m3u8\n");
        auto inf = (*root.list("streams", true))[0].object("ext_x_stream_inf", true);
        ASSERT_TRUE(inf);
        EXPECT_EQ(inf->string("a_b", true), "dash") << extra;
        EXPECT_EQ(inf->integer("bandwidth", true), 5) << extra;
        EXPECT_FALSE(inf->string("missing", false)) << extra;
        EXPECT_FALSE(error) << extra;
    }
}
