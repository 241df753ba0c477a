/*
 * Tests M3U8Parser, which turns playlist bytes and a base URL into a master or a media playlist,
 * or fills in an M3U8ParseError. Most tests go through the helpers media, master and parseError,
 * which check the kind of result and hand back the value to look into. The parser has two reading
 * paths, a direct one and one through a dictionary, and the later tests hold them to the same
 * playlists and errors. The language set on the shared LocalizationManager outlasts a test, so a
 * check on localized text sets it first.
 */
#include "hls/M3U8Parser.h"

#include "core/LocalizationManager.h"
#include "support/HttpTestServer.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>
#include <QSignalSpy>

#include <limits>

namespace {

const QUrl kBase("https://media.test/live/master.m3u8?session=7");

// Fails the test without stopping it when the parse fails, showing the start of the data and the
// error. The caller then gets an empty media playlist, so it still has a value to work with.
M3U8Playlist parseOk(const QByteArray& data, const QUrl& base = kBase)
{
    M3U8ParseError error;
    std::optional<M3U8Playlist> p = M3U8Parser::parse(data, base, &error);
    EXPECT_TRUE(p.has_value()) << data.left(200).toStdString() << " -> " << error.localizedDescription().toStdString();
    return p.value_or(M3U8Playlist(MediaPlaylist{}));
}

// A master playlist here is a test failure and yields an empty media playlist, since std::get on
// the wrong alternative would throw.
MediaPlaylist media(const QByteArray& data, const QUrl& base = kBase)
{
    M3U8Playlist p = parseOk(data, base);
    EXPECT_TRUE(std::holds_alternative<MediaPlaylist>(p));
    return std::holds_alternative<MediaPlaylist>(p) ? std::get<MediaPlaylist>(p) : MediaPlaylist{};
}

// A failed parse also ends up here as a second failure, because parseOk falls back to a media
// playlist.
MasterPlaylist master(const QByteArray& data, const QUrl& base = kBase)
{
    M3U8Playlist p = parseOk(data, base);
    EXPECT_TRUE(std::holds_alternative<MasterPlaylist>(p));
    return std::holds_alternative<MasterPlaylist>(p) ? std::get<MasterPlaylist>(p) : MasterPlaylist{};
}

// Calling this is a check in itself: the test fails if the data parses. The returned error can be
// ignored when its details don't matter.
M3U8ParseError parseError(const QByteArray& data)
{
    M3U8ParseError error;
    EXPECT_FALSE(M3U8Parser::parse(data, kBase, &error).has_value()) << data.left(200).toStdString();
    return error;
}

// An empty IV leaves the field unset instead of storing an empty array, as the two would not
// compare equal. The key is taken as given, so pass an absolute URL.
MediaEncryption aes(const QString& key, const QByteArray& iv = {})
{
    MediaEncryption e{"AES-128", QUrl(key), std::nullopt, std::nullopt};
    if (!iv.isEmpty())
        e.iv = iv;
    return e;
}

} // namespace

TEST(M3U8ParserTest, MasterVariantsSortedByBandwidth)
{
    const MasterPlaylist m = master(
        "#EXTM3U\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=800,RESOLUTION=640x360,NAME=\"low\"\nlow/a.m3u8\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=2400,RESOLUTION=1280x720\nhttps://other.test/hi.m3u8\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=800\n/abs/b.m3u8\n"
        "#EXT-X-STREAM-INF:CODECS=\"avc1\"\nnone.m3u8\n");
    ASSERT_EQ(m.variants.size(), 4);
    // Highest bandwidth first. The two variants at 800 keep their playlist order, and the one
    // without BANDWIDTH counts as 0 and comes last.
    const qint64 bandwidths[] = {2400, 800, 800, 0};
    const char* urls[] = {"https://other.test/hi.m3u8", "https://media.test/live/low/a.m3u8",
                          "https://media.test/abs/b.m3u8", "https://media.test/live/none.m3u8"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(m.variants[i].bandwidth, bandwidths[i]);
        EXPECT_EQ(m.variants[i].url, QUrl(urls[i])) << i;
    }
    EXPECT_EQ(m.variants[0].resolution, "1280x720");
    EXPECT_EQ(m.variants[1].resolution, "640x360");
    EXPECT_EQ(m.variants[1].name, "low");
    // Variant 2 is /abs/b.m3u8, whose tag has neither attribute. They stay unset and don't take
    // over values from the tag before.
    EXPECT_FALSE(m.variants[2].resolution);
    EXPECT_FALSE(m.variants[2].name);
    // Identifiers differ between variants of one parse and, in the next check, between two parses
    // of the same text.
    EXPECT_NE(m.variants[0].id, m.variants[1].id);
    EXPECT_NE(master("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\na.m3u8\n").variants[0].id,
              master("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\na.m3u8\n").variants[0].id);
}

TEST(M3U8ParserTest, StreamsWinOverSegments)
{
    // A single stream tag makes the playlist a master, even after a segment, and the segment is
    // dropped.
    const MasterPlaylist m = master("#EXTM3U\n#EXTINF:4,\nseg.ts\n#EXT-X-STREAM-INF:BANDWIDTH=5\nv.m3u8\n");
    ASSERT_EQ(m.variants.size(), 1);
    EXPECT_EQ(m.variants[0].url, QUrl("https://media.test/live/v.m3u8"));
}

TEST(M3U8ParserTest, UndecodableMasterFallsBackToMedia)
{
    // NAME=720 unquoted is a number, not a name: the master record fails and the media attempt,
    // which finds no segment, decides.
    const MediaPlaylist p = media("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1,NAME=720\nv.m3u8\n");
    // v.m3u8 isn't taken as a segment either, although it is a plain URI line, because it belongs
    // to the stream tag above it.
    EXPECT_TRUE(p.segments.isEmpty());
    EXPECT_FALSE(p.isEncrypted);
    EXPECT_EQ(p.totalDuration, 0);
}

TEST(M3U8ParserTest, MediaSegmentsNumbered)
{
    // The third URI has no EXTINF of its own, just a discontinuity tag before it, and still counts
    // as a segment.
    const MediaPlaylist p = media("#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXT-X-MEDIA-SEQUENCE:100\n"
                                  "#EXTINF:9.5,Intro\na.ts\n#EXTINF:10,\nsub/b.ts\n#EXT-X-DISCONTINUITY\nc.ts\n#EXT-X-ENDLIST\n");
    ASSERT_EQ(p.segments.size(), 3);
    const char* urls[] = {"https://media.test/live/a.ts", "https://media.test/live/sub/b.ts", "https://media.test/live/c.ts"};
    for (int i = 0; i < 3; ++i) {
        // The index counts from 0 in the playlist, while the sequence number starts at
        // EXT-X-MEDIA-SEQUENCE: 100, 101, 102.
        EXPECT_EQ(p.segments[i].index, i);
        EXPECT_EQ(p.segments[i].sequenceNumber, 100 + i);
        EXPECT_EQ(p.segments[i].url, QUrl(urls[i]));
        EXPECT_FALSE(p.segments[i].encryption);
    }
    EXPECT_EQ(p.segments[0].title, "Intro");
    // Nothing after the comma means no title, not an empty one.
    EXPECT_FALSE(p.segments[1].title);
    EXPECT_EQ(p.segments[2].duration, 0); // no EXTINF
    // 9.5 + 10 + 0. These values are exact in binary, so comparing the doubles with == holds.
    EXPECT_EQ(p.totalDuration, 19.5);
    EXPECT_EQ(p.targetDuration, 10);

    // Without the two header tags, numbering starts at 0 and the target duration is 0.
    const MediaPlaylist plain = media("#EXTM3U\n#EXTINF:1,\na.ts\n#EXTINF:1,\nb.ts\n");
    EXPECT_EQ(plain.segments[1].sequenceNumber, 1);
    EXPECT_EQ(plain.targetDuration, 0);
}

TEST(M3U8ParserTest, EachSegmentCarriesTheKeyThatGovernsIt)
{
    // A key tag governs the segments after it until the next key tag: none for clear.ts, k1 for a
    // and b, k2 for c, and NONE for d and e.
    const MediaPlaylist p = media(
        "#EXTM3U\n"
        "#EXTINF:1,\nclear.ts\n"
        "#EXT-X-KEY:METHOD=AES-128,URI=\"keys/k1\",IV=0x00000000000000000000000000000001\n"
        "#EXTINF:1,\na.ts\n#EXTINF:1,\nb.ts\n"
        "#EXT-X-KEY:METHOD=AES-128,URI=\"https://keys.test/k2\",KEYFORMAT=\"identity\"\n"
        "#EXTINF:1,\nc.ts\n"
        "#EXT-X-KEY:METHOD=NONE\n"
        "#EXTINF:1,\nd.ts\n#EXTINF:1,\ne.ts\n");
    ASSERT_EQ(p.segments.size(), 6);
    const MediaEncryption k1 = aes("https://media.test/live/keys/k1", QByteArray::fromHex("00000000000000000000000000000001"));
    MediaEncryption k2 = aes("https://keys.test/k2");
    k2.keyFormat = "identity";
    // METHOD=NONE is kept as a record of its own, so segments 4 and 5 differ from segment 0, which
    // had no key tag before it at all.
    const MediaEncryption none{"NONE", std::nullopt, std::nullopt, std::nullopt};
    EXPECT_FALSE(p.segments[0].encryption);
    EXPECT_EQ(p.segments[1].encryption, k1);
    EXPECT_EQ(p.segments[2].encryption, k1);
    EXPECT_EQ(p.segments[3].encryption, k2);
    EXPECT_EQ(p.segments[4].encryption, none);
    EXPECT_EQ(p.segments[5].encryption, none);
    EXPECT_TRUE(p.isEncrypted);
    // The playlist as a whole reports the first key that encrypts, even though the segments after
    // it change to k2 and then to NONE.
    EXPECT_EQ(p.encryption, k1);
    // Naming the key format "identity" explicitly still counts as supported AES-128.
    EXPECT_TRUE(k2.isSupportedAES128());
}

TEST(M3U8ParserTest, PlaylistLevelEncryptionFacts)
{
    // The segments keep their NONE record, but the playlist isn't encrypted and has no key to
    // report.
    const MediaPlaylist onlyNone = media("#EXTM3U\n#EXT-X-KEY:METHOD=NONE\n#EXTINF:1,\na.ts\n#EXTINF:1,\nb.ts\n");
    EXPECT_EQ(onlyNone.segments[0].encryption->method, "NONE");
    EXPECT_FALSE(onlyNone.isEncrypted);
    EXPECT_FALSE(onlyNone.encryption);

    // The method is compared without regard to case when deciding whether the playlist is
    // encrypted.
    const MediaPlaylist lowerNone = media("#EXTM3U\n#EXT-X-KEY:METHOD=none\n#EXTINF:1,\na.ts\n");
    EXPECT_FALSE(lowerNone.isEncrypted);

    // A key tag without METHOD is not ignored: its method becomes "UNKNOWN" and the playlist
    // counts as encrypted, so its segments aren't mistaken for clear ones.
    const MediaPlaylist noMethod = media("#EXTM3U\n#EXT-X-KEY:URI=\"k\"\n#EXTINF:1,\na.ts\n");
    EXPECT_EQ(noMethod.segments[0].encryption->method, "UNKNOWN");
    EXPECT_TRUE(noMethod.isEncrypted);

    // A playlist without segments is a valid result and not an error, so callers have to handle an
    // empty list.
    const MediaPlaylist empty = media("#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXT-X-ENDLIST\n");
    EXPECT_TRUE(empty.segments.isEmpty());
    EXPECT_EQ(empty.totalDuration, 0);
    EXPECT_FALSE(empty.isEncrypted);
}

TEST(M3U8ParserTest, ResolveHLSURI)
{
    const QUrl base("http://host.test/live/master.m3u8");
    struct Case {
        QString uri;
        QString expected;
    };
    // The base folder is /live/, so ../up.ts climbs to the root. A URI starting with // takes the
    // scheme of the base, here http, and the base's file name is replaced in the relative cases.
    const Case cases[] = {
        {"hi/index.m3u8", "http://host.test/live/hi/index.m3u8"},
        {"https://cdn.test/x/y.ts?sig=1", "https://cdn.test/x/y.ts?sig=1"},
        {"/abs/seg.ts", "http://host.test/abs/seg.ts"},
        {"//cdn.test/a.ts", "http://cdn.test/a.ts"},
        {"../up.ts", "http://host.test/up.ts"},
        {"seg.ts?part=2", "http://host.test/live/seg.ts?part=2"},
        {"a b.ts", "http://host.test/live/a%20b.ts"},  // not a URL: appended to the folder
        {"dir with space/", "http://host.test/live/dir%20with%20space/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolveHLSURI(c.uri, base).toString(QUrl::FullyEncoded), c.expected) << c.uri.toStdString();
}

TEST(M3U8ParserTest, BlankLineBeforeTheUriKeepsTheRealSegment)
{
    // Taken as an empty URI, the blank line would resolve to the playlist itself and a download
    // would write the playlist text into the media file.
    const MediaPlaylist p = media("#EXTM3U\n#EXTINF:4,\n    \nreal.ts\n#EXTINF:4,\n\t\r\nnext.ts\n");
    // Lines of spaces, or of a tab and a carriage return, are skipped, and the duration tag above
    // them still applies to the next real line.
    ASSERT_EQ(p.segments.size(), 2);
    EXPECT_EQ(p.segments[0].url, QUrl("https://media.test/live/real.ts"));
    EXPECT_EQ(p.segments[1].url, QUrl("https://media.test/live/next.ts"));
    for (const MediaSegment& s : p.segments)
        EXPECT_NE(s.url, kBase);
}

TEST(M3U8ParserTest, Errors)
{
    using Error = VendorM3U8Decoder::Error;
    // 0xFF and 0xFE can't occur in UTF-8, so decoding fails although the header is there. reason
    // is a variant, and the expected value is wrapped in the same type for the comparison.
    EXPECT_EQ(parseError("#EXTM3U\n\xFF\xFE#EXTINF:1,\n").reason, decltype(M3U8ParseError::reason)(Error::badData));
    // A web page decodes as text but lacks the #EXTM3U header, which gives a different error from
    // undecodable bytes.
    EXPECT_EQ(parseError("<!DOCTYPE html><html><body>404</body></html>").reason,
              decltype(M3U8ParseError::reason)(Error::notPlaylist));

    // The path leads from the playlist down to the value that failed, with list positions written
    // as decimal strings: segments, 0, extinf, duration.
    struct Case {
        QByteArray data;
        M3U8DecodingError::Kind kind;
        QStringList path;
    };
    // Text where a number belongs is a typeMismatch, while 2.5 is a number that doesn't fit a
    // whole one and is dataCorrupted. A header tag given twice is a typeMismatch as well, since it
    // no longer stands for a single value.
    const Case cases[] = {
        {"#EXTM3U\n#EXT-X-KEY\n#EXTINF:1,\na.ts\n", M3U8DecodingError::Kind::typeMismatch, {"segments", "0", "ext_x_key"}},
        {"#EXTM3U\n#EXTINF:abc,\na.ts\n", M3U8DecodingError::Kind::typeMismatch, {"segments", "0", "extinf", "duration"}},
        {"#EXTM3U\n#EXT-X-KEY:METHOD=1\n#EXTINF:1,\na.ts\n", M3U8DecodingError::Kind::typeMismatch, {"segments", "0", "ext_x_key", "method"}},
        {"#EXTM3U\n#EXT-X-TARGETDURATION:abc\n", M3U8DecodingError::Kind::typeMismatch, {"ext_x_targetduration"}},
        {"#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:2.5\n", M3U8DecodingError::Kind::dataCorrupted, {"ext_x_media_sequence"}},
        {"#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXT-X-TARGETDURATION:2\n", M3U8DecodingError::Kind::typeMismatch, {"ext_x_targetduration"}},
    };
    for (const Case& c : cases) {
        const M3U8ParseError e = parseError(c.data);
        // get_if gives null for another kind of error, hence the ASSERT before the pointer is
        // used.
        const auto* decoding = std::get_if<M3U8DecodingError>(&e.reason);
        ASSERT_TRUE(decoding) << c.data.toStdString();
        EXPECT_EQ(decoding->kind, c.kind) << c.data.toStdString();
        EXPECT_EQ(decoding->codingPath, c.path) << c.data.toStdString();
    }
    // Long playlists are read in parallel: the error is still the first one in playlist order.
    QByteArray twoBad = "#EXTM3U\n";
    // Two broken durations far apart, so that they can fall to different workers. Whichever worker
    // finishes first, segment 1500 has to be the one reported.
    for (int i = 0; i < 5000; ++i)
        twoBad += (i == 1500 || i == 3100) ? "#EXTINF:bad,\ns.ts\n" : "#EXTINF:1,\ns.ts\n";
    const M3U8ParseError first = parseError(twoBad);
    ASSERT_TRUE(std::holds_alternative<M3U8DecodingError>(first.reason));
    EXPECT_EQ(std::get<M3U8DecodingError>(first.reason).codingPath, (QStringList{"segments", "1500", "extinf", "duration"}));

    // The largest whole double below 2^63 is 2^63 - 1024: 1024 segments fit, the 1025th does not.
    QByteArray nearTheEnd = "#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:9223372036854774784\n";
    for (int i = 0; i < 1024; ++i)
        nearTheEnd += "#EXTINF:1,\ns.ts\n";
    // The first segment has 2^63 - 1024, so the 1024th has that plus 1023, which is 2^63 - 1, the
    // largest qint64.
    EXPECT_EQ(media(nearTheEnd).segments.last().sequenceNumber, std::numeric_limits<qint64>::max());
    // One more segment would need 2^63. The parser must report an error here, as signed overflow
    // is undefined and a wrapped number would be negative.
    const M3U8ParseError overflow = parseError(nearTheEnd + "#EXTINF:1,\nlast.ts\n");
    ASSERT_TRUE(std::holds_alternative<M3U8DecodingError>(overflow.reason));
    EXPECT_EQ(std::get<M3U8DecodingError>(overflow.reason).kind, M3U8DecodingError::Kind::dataCorrupted);
}

TEST(M3U8ParserTest, LogOnlyWhenAsked)
{
    QStringList lines;
    // The error pointer may be null, and the failure then shows just in the empty result. The
    // callback must get at least one line for input that isn't a playlist.
    M3U8Parser::parse("not a playlist", kBase, nullptr, [&](const QString& line) { lines << line; });
    EXPECT_FALSE(lines.isEmpty());
}

TEST(M3U8ParserTest, RecoveryErrorDescriptionsAreKorean)
{
    // These three texts stay Korean whatever the language. The shared manager is left on Japanese
    // after the loop.
    for (AppLanguage language : {AppLanguage::english, AppLanguage::korean, AppLanguage::japanese}) {
        LocalizationManager::shared().setCurrentLanguage(language);
        EXPECT_EQ(M3U8Parser::localizedDescription(M3U8Parser::M3U8Error::notM3U8), "유효한 M3U8 파일이 아닙니다.");
        EXPECT_EQ(M3U8Parser::localizedDescription(M3U8Parser::M3U8Error::invalidEncoding), "파일 인코딩을 읽을 수 없습니다.");
        EXPECT_EQ(M3U8Parser::localizedDescription(M3U8Parser::M3U8Error::noSegments), "재생 가능한 세그먼트가 없습니다.");
    }
}

// Inputs a server or a broken page can hand us: each gives its error or its playlist, never a crash.
TEST(M3U8ParserTest, MalformedInputs)
{
    enum class Outcome { master, media, badData, notPlaylist, decoding, invalidLine };
    struct Case {
        const char* name;
        QByteArray data;
        Outcome outcome;
        qsizetype count = 0; // variants or segments; for invalidLine, the line named
        bool encrypted = false;
    };
    QByteArray binary;
    // 73 is odd, so a run of 256 steps gives each byte value once. The first three are 11, 84 and
    // 157; the last, 0x9D, is a UTF-8 continuation byte with nothing before it, which makes the
    // data undecodable.
    for (int i = 0; i < 4096; ++i)
        binary.append(char((i * 73 + 11) & 0xFF));
    QByteArray hugeAttributes = "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=9";
    // Each value is quoted and contains a comma and an equals sign, so splitting the line at
    // commas without heeding quotes would break it. The result must still be one variant.
    for (int i = 0; i < 50000; ++i)
        hugeAttributes += ",X-A" + QByteArray::number(i) + "=\"v,=" + QByteArray::number(i) + "\"";
    hugeAttributes += "\nv.m3u8\n";
    // A title of 1,048,576 characters on one line, followed by an ordinary segment.
    const QByteArray hugeLine = "#EXTM3U\n#EXTINF:1," + QByteArray(1 << 20, 'x') + "\na.ts\n";

    // A byte order mark before the header makes the data no playlist, while NUL bytes inside are
    // tolerated; that case states its length of 30 because the literal would otherwise end at the
    // first NUL. Failures in a stream tag, such as a resolution too large to read, fall back to a
    // media playlist with no segments, but a bad key or duration is a decoding error.
    const Case cases[] = {
        {"empty", "", Outcome::notPlaylist},
        {"no header", "#EXTINF:10,\na.ts\n", Outcome::notPlaylist},
        {"byte order mark", "\xEF\xBB\xBF#EXTM3U\n#EXTINF:1,\na.ts\n", Outcome::notPlaylist},
        {"CRLF", "#EXTM3U\r\n#EXT-X-KEY:METHOD=AES-128,URI=\"k\"\r\n#EXTINF:1,\r\na.ts\r\n#EXTINF:1,\r\nb.ts\r\n", Outcome::media, 2, true},
        {"binary", binary, Outcome::badData},
        {"NULs after the header", QByteArray("#EXTM3U\n\0\x01\x02\x7f\n#EXTINF:1,\n\0a.ts\n", 30), Outcome::media, 1},
        {"huge attribute list", hugeAttributes, Outcome::master, 1},
        {"huge line", hugeLine, Outcome::media, 1},
        {"unterminated quote", "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"k.key\n#EXTINF:1,\na.ts\n", Outcome::media, 1, true},
        {"lone quote", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1,NAME=\"\nv.m3u8\n", Outcome::master, 1},
        {"key change mid-list", "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"a\"\n#EXTINF:1,\n1.ts\n"
                                "#EXT-X-KEY:METHOD=AES-128,URI=\"b\"\n#EXTINF:1,\n2.ts\n", Outcome::media, 2, true},
        {"METHOD=NONE", "#EXTM3U\n#EXT-X-KEY:METHOD=NONE\n#EXTINF:1,\n1.ts\n", Outcome::media, 1, false},
        {"BYTERANGE", "#EXTM3U\n#EXTINF:1,\n#EXT-X-BYTERANGE:100@0\nall.ts\n#EXTINF:1,\n#EXT-X-BYTERANGE:100\nall.ts\n", Outcome::media, 2},
        // A range without an offset follows on from the segment before it, which must be a range
        // of the same URI; anything else leaves its start unknown and the playlist invalid.
        {"BYTERANGE without offset after a range of another URI",
         "#EXTM3U\n#EXTINF:1,\n#EXT-X-BYTERANGE:100@0\nall.ts\n#EXTINF:1,\n#EXT-X-BYTERANGE:50\nother.ts\n", Outcome::invalidLine, 6},
        {"BYTERANGE without offset after a whole segment",
         "#EXTM3U\r\n#EXTINF:1,\r\n#EXT-X-BYTERANGE:100@0\r\nall.ts\r\n\r\n#EXTINF:1,\r\nall.ts\r\n"
         "#EXT-X-BYTERANGE:100\r\n#EXTINF:1,\r\nall.ts\r\n", Outcome::invalidLine, 8},
        {"BYTERANGE without offset first", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\n#EXT-X-BYTERANGE:100\nall.ts\n",
         Outcome::invalidLine, 4},
        {"DISCONTINUITY", "#EXTM3U\n#EXTINF:1,\n1.ts\n#EXT-X-DISCONTINUITY\n#EXTINF:1,\n2.ts\n", Outcome::media, 2},
        {"no ENDLIST", "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\n1.ts\n#EXTINF:2,\n2.ts\n", Outcome::media, 2},
        {"tags only", "#EXTM3U\n#EXTINF:1,\n#EXT-X-KEY:METHOD=AES-128\n", Outcome::media, 0},
        {"key tag without value", "#EXTM3U\n#EXT-X-KEY:\n#EXTINF:1,\na.ts\n", Outcome::decoding},
        {"infinite duration", "#EXTM3U\n#EXTINF:1e999,\na.ts\n", Outcome::decoding},
        {"resolution overflow", "#EXTM3U\n#EXT-X-STREAM-INF:RESOLUTION=99999999999999999999x1\nv.m3u8\n", Outcome::media, 0},
        {"vertical tab in a tag", "#EXTM3U\n#EXTINF:1,a\x0b" "b\nx.ts\n", Outcome::media, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        M3U8ParseError error;
        const std::optional<M3U8Playlist> p = M3U8Parser::parse(c.data, kBase, &error);
        switch (c.outcome) {
        case Outcome::master:
            // p is tested first because the variant behind an empty optional must not be read. The
            // ASSERT also guards the std::get below it.
            ASSERT_TRUE(p && std::holds_alternative<MasterPlaylist>(*p));
            EXPECT_EQ(std::get<MasterPlaylist>(*p).variants.size(), c.count);
            break;
        case Outcome::media:
            ASSERT_TRUE(p && std::holds_alternative<MediaPlaylist>(*p)) << error.localizedDescription().toStdString();
            EXPECT_EQ(std::get<MediaPlaylist>(*p).segments.size(), c.count);
            EXPECT_EQ(std::get<MediaPlaylist>(*p).isEncrypted, c.encrypted);
            break;
        case Outcome::badData:
        case Outcome::notPlaylist:
            ASSERT_FALSE(p);
            // Both outcomes compare the whole variant, so a mistaken error kind fails as well as a
            // mistaken value.
            EXPECT_EQ(error.reason, decltype(error.reason)(c.outcome == Outcome::badData
                                                                ? VendorM3U8Decoder::Error::badData
                                                                : VendorM3U8Decoder::Error::notPlaylist));
            break;
        case Outcome::decoding:
            ASSERT_FALSE(p);
            EXPECT_TRUE(std::holds_alternative<M3U8DecodingError>(error.reason));
            break;
        case Outcome::invalidLine:
            ASSERT_FALSE(p);
            // The error carries the rule broken and the line of the BYTERANGE tag itself, not the
            // line of the URI it belongs to.
            EXPECT_EQ(error.reason, decltype(error.reason)(M3U8ParseError::InvalidLine{
                                        M3U8ParseError::InvalidLine::Rule::byteRangeWithoutPreviousRange, c.count}));
            // The wording depends on the current language, and an earlier test may have left
            // another one set.
            LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
            EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("line %1:").arg(c.count)))
                << error.localizedDescription().toStdString();
            break;
        }
    }
}

TEST(M3U8ParserTest, MalformedInputDetails)
{
    // A quote that isn't closed ends with its line, so the key is k.key and the EXTINF tag on the
    // next line is still read.
    const MediaPlaylist unterminated = media("#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"k.key\n#EXTINF:1,\na.ts\n");
    EXPECT_EQ(unterminated.encryption->keyURL, QUrl("https://media.test/live/k.key"));
    // Each segment has its own key, and the playlist-level key is that of the first segment.
    const MediaPlaylist midList = media("#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"a\"\n#EXTINF:1,\n1.ts\n"
                                        "#EXT-X-KEY:METHOD=AES-128,URI=\"b\"\n#EXTINF:1,\n2.ts\n");
    EXPECT_EQ(midList.segments[0].encryption->keyURL, QUrl("https://media.test/live/a"));
    EXPECT_EQ(midList.segments[1].encryption->keyURL, QUrl("https://media.test/live/b"));
    EXPECT_EQ(midList.encryption->keyURL, QUrl("https://media.test/live/a"));
    // The carriage return is part of the line end, so neither the URL nor the title may carry it.
    const MediaPlaylist crlf = media("#EXTM3U\r\n#EXTINF:1,Title\r\na.ts\r\n");
    EXPECT_EQ(crlf.segments[0].url, QUrl("https://media.test/live/a.ts"));
    EXPECT_EQ(crlf.segments[0].title, "Title");
}

// The caller fetches the bytes; the URL it hands over is the base, wherever a redirect led.
TEST(M3U8ParserTest, ResolvesAgainstTheUrlGivenAfterARedirect)
{
    HttpTestServer origin;
    HttpTestServer cdn;
    ASSERT_TRUE(origin.listen());
    // A second loopback host, so that the two servers differ by host name and not just by port.
    ASSERT_TRUE(cdn.listen(QStringLiteral("127.0.0.2")));
    // The target is a full URL, which sends the client to the other server and to another folder,
    // /cdn/edge/ instead of /live/.
    origin.route("/live/master.m3u8", HttpTestServer::Response::redirect(cdn.url("/cdn/edge/master.m3u8").toEncoded()));
    cdn.route("/cdn/edge/master.m3u8",
              HttpTestServer::Response::text("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1000\nhi/index.m3u8\n"
                                             "#EXT-X-STREAM-INF:BANDWIDTH=10\n/root/lo.m3u8\n",
                                             "application/vnd.apple.mpegurl"));

    QNetworkAccessManager network;
    const QUrl requested = origin.url("/live/master.m3u8");
    QNetworkRequest request(requested);
    // This policy follows redirects unless they lead from https to http, so the body that arrives
    // is the CDN's.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = network.get(request);
    // The spy is connected before the event loop runs again, so the finished signal can't slip
    // past it.
    QSignalSpy finished(reply, &QNetworkReply::finished);
    ASSERT_TRUE(finished.wait(10000));
    ASSERT_EQ(reply->error(), QNetworkReply::NoError);
    const QByteArray body = reply->readAll();
    // After a redirect, url() is the address that finally answered, while the request still holds
    // the first one. Both the body and the URL are copied out before the reply is handed to
    // deleteLater.
    const QUrl finalUrl = reply->url();
    reply->deleteLater();
    // Confirms that the redirect was followed. Otherwise the two parses below would use the same
    // base and prove nothing.
    ASSERT_EQ(finalUrl.host(), "127.0.0.2");

    // The same bytes with the requested URL as base resolve to the origin, which shows that the
    // parser relies solely on the base it is given.
    const MasterPlaylist byRequest = master(body, requested);
    ASSERT_EQ(byRequest.variants.size(), 2);
    EXPECT_EQ(byRequest.variants[0].url, origin.url("/live/hi/index.m3u8"));
    EXPECT_EQ(byRequest.variants[1].url, origin.url("/root/lo.m3u8"));

    // With the final URL, hi/index.m3u8 lands in /cdn/edge/, while /root/lo.m3u8 keeps its path
    // and changes just the server.
    const MasterPlaylist byFinal = master(body, finalUrl);
    EXPECT_EQ(byFinal.variants[0].url, cdn.url("/cdn/edge/hi/index.m3u8"));
    EXPECT_EQ(byFinal.variants[1].url, cdn.url("/root/lo.m3u8"));
}

namespace {

// Everything but the identifiers, which are new on every parse.
void expectSamePlaylist(const M3U8Playlist& a, const M3U8Playlist& b)
{
    // Both must hold the same alternative, as the std::get calls on b below rely on it. An ASSERT
    // in this helper returns from the helper and not from the test that called it.
    ASSERT_EQ(a.index(), b.index());
    if (const auto* ma = std::get_if<MasterPlaylist>(&a)) {
        const auto& mb = std::get<MasterPlaylist>(b);
        ASSERT_EQ(ma->variants.size(), mb.variants.size());
        for (qsizetype i = 0; i < ma->variants.size(); ++i) {
            EXPECT_EQ(ma->variants[i].url, mb.variants[i].url);
            EXPECT_EQ(ma->variants[i].bandwidth, mb.variants[i].bandwidth);
            EXPECT_EQ(ma->variants[i].resolution, mb.variants[i].resolution);
            EXPECT_EQ(ma->variants[i].name, mb.variants[i].name);
            EXPECT_EQ(ma->variants[i].codecs, mb.variants[i].codecs);
        }
        return;
    }
    const auto& pa = std::get<MediaPlaylist>(a);
    const auto& pb = std::get<MediaPlaylist>(b);
    EXPECT_EQ(pa.targetDuration, pb.targetDuration);
    EXPECT_EQ(pa.isEncrypted, pb.isEncrypted);
    EXPECT_EQ(pa.encryption, pb.encryption);
    EXPECT_EQ(pa.totalDuration, pb.totalDuration);
    EXPECT_EQ(pa.hasEndList, pb.hasEndList);
    // Sizes are asserted before the loop because it indexes both lists with one counter.
    ASSERT_EQ(pa.segments.size(), pb.segments.size());
    for (qsizetype i = 0; i < pa.segments.size(); ++i) {
        const MediaSegment& x = pa.segments[i];
        const MediaSegment& y = pb.segments[i];
        EXPECT_EQ(x.index, y.index);
        EXPECT_EQ(x.sequenceNumber, y.sequenceNumber);
        EXPECT_EQ(x.url, y.url) << i;
        // The encoded text is compared in addition to the URL, so a difference in escaping between
        // the two reading paths shows as readable text.
        EXPECT_EQ(x.url.toString(QUrl::FullyEncoded), y.url.toString(QUrl::FullyEncoded)) << i;
        EXPECT_EQ(x.duration, y.duration) << i;
        EXPECT_EQ(x.title, y.title) << i;
        EXPECT_EQ(x.encryption, y.encryption) << i;
    }
}

} // namespace

// Plain media playlists are built straight from their lines; every input must give what the
// dictionary form gives, playlist or error alike.
TEST(M3U8ParserTest, DirectReadingMatchesTheDictionaryForm)
{
    // A long playlist in the usual shape, large enough to be worth splitting into parts. Its key
    // changes, discontinuity and sequence start are things that must carry over from one part to
    // the next.
    QByteArray large = "#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXT-X-MEDIA-SEQUENCE:7\n";
    for (int i = 0; i < 9000; ++i) {
        // Puts a new key before segments 0, 1000, 2000 and so on. The IV is i + 1 in hex, padded
        // to 32 digits, so for i = 1000 it ends in 3e9.
        if (i % 1000 == 0)
            large += "#EXT-X-KEY:METHOD=AES-128,URI=\"keys/k" + QByteArray::number(i) + ".bin\",IV=0x"
                + QByteArray::number(i + 1, 16).rightJustified(32, '0') + "\n";
        if (i == 4500)
            large += "#EXT-X-DISCONTINUITY\n";
        // Durations run through seven values with six decimals, such as 3.500000 and 3.833000, so
        // the totals agree just when both paths add the same numbers in the same order. A date tag
        // stands between the duration and its URI.
        large += "#EXTINF:" + QByteArray::number(3.5 + (i % 7) * 0.333, 'f', 6) + ",\n"
            + "#EXT-X-PROGRAM-DATE-TIME:2025-03-01T00:00:00.000+00:00\nseg/" + QByteArray::number(i) + ".ts\n";
    }
    large += "#EXT-X-ENDLIST\n";

    // Besides plain playlists these cover odd numbers, Unicode spaces and line separators, byte
    // order marks, repeated or oddly spelled tags, broken UTF-8 and text after the end tag. Where
    // a literal is split, as in "a\x0b" "b", the split is needed: a hex escape takes in as many
    // hex digits as follow, so the letter b would become part of it.
    const QByteArray inputs[] = {
        large,
        "#EXTM3U\n#EXTINF:5,Intro\na.ts\n#EXTINF:5.5,title, with, commas\nb.ts\n#EXTINF:6\nc.ts\n",
        "#EXTM3U\r\n#EXT-X-KEY:METHOD=AES-128,URI=\"k\"\r\n#EXTINF:1,\r\na.ts\r\n",
        "#EXTM3U\n#EXTINF:1,제목\n영상/첫째.ts\n#EXTINF:1,\nhttps://cdn.test/a b.ts\n#EXTINF:1,\n../up.ts\n",
        "#EXTM3U\n#EXTINF:1,\n/root/a.ts\n#EXTINF:1,\n//other.test/b.ts\n#EXTINF:1,\n./c.ts\n#EXTINF:1,\nd.ts?x=1#f\n",
        "#EXTM3U\n#EXTINF:1,\n%41%2F.ts\n#EXTINF:1,\nhttp://x.test:8080/p/q.ts\n#EXTINF:1,\na:b.ts\n",
        "#EXTM3U\n#EXTINF:+5,\na.ts\n#EXTINF:0x10,\nb.ts\n",
        "#EXTM3U\n#EXTINF:1e-400,\na.ts\n",
        "#EXTM3U\n#EXTINF:inf,\na.ts\n",
        "#EXTM3U\n#EXTINF:5 ,x\na.ts\n",
        "#EXTM3U\n#EXTINF:,x\na.ts\n",
        "#EXTM3U\n#EXTINF:DURATION=3,x\na.ts\n",
        "#EXTM3U\n#EXTINF:AA==\na.ts\n",
        "#EXTM3U\n#EXTINF\na.ts\n",
        "#EXTM3U\n#EXTINF:1,\t tab\t\n\ta.ts \n",
        "#EXTM3U\n#EXTINF:1,a\x0b" "b\nx.ts\n",
        // A byte-order mark inside the text (found by the fuzzer): the decoder reads it as a
        // character of its own.
        "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"MEDIA:,\n\xEF\xBB\xBFs\n#EXTINF:10.0,Intro\nb.ts\n",
        "#EXTM3U\n#EXTINF:1,\n\xEF\xBB\xBF" "a.ts\n#EXTINF:1,\xEF\xBB\xBF\nb\xEF\xBB\xBF.ts\n",
        "#EXTM3U\n#EXTINF:1,\na.ts\rb.ts\n",
        "#EXTM3U\n#EXTINF:1,a\xc2\x85" "b\nx.ts\n#EXTINF:1,\ny.ts\n",
        "#EXTM3U\n#EXTINF:1,\xe2\x80\xa8\nx.ts\n",
        "#EXTM3U\n#EXTINF:1,a\xe3\x80\x80\nx.ts\n#EXTINF:1,\xe3\x80\x80" "b\nx.ts\n",
        "#EXTM3U\n#EXTINF:1,\n\xc2\xa0" "a.ts\xc2\xa0\n",
        "#EXTM3U\n#EXTINF:1,\na.ts\n#EXT-X-ENDLIST\n\xff",
        "#EXTM3U\n#EXTINF:1,\na.ts\n#EXT-X-ENDLIST\n#EXTINF:1,\nafter.ts\n",
        "#EXTM3U\n#EXTINF:1,\na.ts\n#EXT-X-ENDLIST:\n#EXTINF:1,\nafter.ts\n",
        "#EXTM3U\n#EXT-X-KEY:METHOD=NONE\n#EXTINF:1,\na.ts\n#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"s\",KEYFORMAT=\"com.x\"\n"
        "#EXTINF:1,\nb.ts\n#EXT-X-KEY:URI=\"u\"\n#EXTINF:1,\nc.ts\n#EXT-X-KEY:METHOD=aes-128,IV=0X1a2\n#EXTINF:1,\nd.ts\n",
        "#EXTM3U\n#EXT-X-KEY:METHOD=1\n#EXTINF:1,\na.ts\n",
        "#EXTM3U\n#EXT-X-KEY\n#EXTINF:1,\na.ts\n",
        "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,method=NONE\n#EXTINF:1,\na.ts\n",
        "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128\n#EXT-X-KEY:METHOD=NONE\n#EXTINF:1,\na.ts\n",
        "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXT_X_TARGETDURATION:9\n#EXT-X-MEDIA-SEQUENCE:3\n#EXTINF:1,\na.ts\n",
        "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXT-X-TARGETDURATION:5\n#EXTINF:1,\na.ts\n",
        "#EXTM3U\n#ext-x-media-sequence:4\n#EXT-x-Media-Sequence:2.5\n#EXTINF:1,\na.ts\n",
        "#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:9223372036854775807\n#EXTINF:1,\na.ts\n#EXTINF:1,\nb.ts\n",
        "#EXTM3U\n#EXT-X-BYTERANGE:100@0\nall.ts\n#EXT-X-MAP:URI=\"init.mp4\"\n#EXTINF:1,\nb.ts\n#EXT-X-DATERANGE:ID=\"x\"\nc.ts\n",
        "#EXTM3U\n#EXTINF:1,\n#EXTINF:2,second\na.ts\nloose.ts\n# a comment\n##\n#EXT\n#EXTINF:3,\n#EXT:x\n",
        "#EXTM3U\n#EXTINF:1,\n   \na.ts\n\n\n#EXTINF:2,\nb.ts",
        "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=5\nv.m3u8\n#EXTINF:1,\na.ts\n",
        "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1,NAME=720\nv.m3u8\n#EXTINF:1,\na.ts\n",
        " \t#EXTM3U\t\n#EXTINF:1,\na.ts\n",
        "#EXTM3U extra\n#EXTINF:1,\na.ts\n",
        "\xEF\xBB\xBF#EXTM3U\n#EXTINF:1,\na.ts\n",
        "#EXTM3U\n#EXTINF:1,\n\xed\xa0\x80.ts\n",
        "#EXTM3U\n#EXTINF:1,\n\xc0\xaf.ts\n",
        "",
        "#EXTM3U\n",
    };
    // Bases with a query, without a path, with a port and an escaped space, with dot segments, and
    // a file URL. Relative URIs in the inputs resolve differently against each of them.
    const QUrl bases[] = {kBase, QUrl("https://media.test"), QUrl("http://h.test:81/a%20b/c/list.m3u8"),
                          QUrl("https://media.test/live/../up/x/"), QUrl("file:///srv/hls/index.m3u8")};
    for (const QUrl& base : bases) {
        for (const QByteArray& data : inputs) {
            SCOPED_TRACE(base.toString().toStdString() + " | " + data.left(120).toStdString());
            M3U8ParseError directError, dictionaryError;
            // The parser picks its own path here, while the next call forces the dictionary one.
            // Each has its own error object, so that one can't hide what the other reported.
            const std::optional<M3U8Playlist> direct = M3U8Parser::parse(data, base, &directError);
            const std::optional<M3U8Playlist> viaDictionary =
                M3U8Parser::parseThroughDictionary(data, base, &dictionaryError);
            // Both must succeed or both must fail before the results are compared, since the
            // branch below reads the two optionals on the strength of the first alone.
            ASSERT_EQ(direct.has_value(), viaDictionary.has_value());
            if (direct)
                expectSamePlaylist(*direct, *viaDictionary);
            else
                EXPECT_EQ(directError, dictionaryError);
        }
    }
}

TEST(M3U8ParserTest, SegmentIdentifiersAreDistinctRandomUuids)
{
    QByteArray data = "#EXTM3U\n";
    for (int i = 0; i < 10000; ++i)
        data += "#EXTINF:1,\ns" + QByteArray::number(i) + ".ts\n";
    // Two parses of the same bytes, so identifiers derived from the content or from a repeated
    // seed would show up as duplicates in the set.
    const MediaPlaylist first = media(data);
    const MediaPlaylist second = media(data);
    QSet<QUuid> seen;
    for (const MediaPlaylist* p : {&first, &second}) {
        for (const MediaSegment& s : p->segments) {
            // The version and variant bits must be set as for a random UUID, however the parser
            // produces its random bytes.
            EXPECT_EQ(s.id.version(), QUuid::Random);
            EXPECT_EQ(s.id.variant(), QUuid::DCE);
            seen.insert(s.id);
        }
    }
    // Two playlists of 10,000 segments each. A single repeated identifier, within a parse or
    // between the two, would make the set smaller.
    EXPECT_EQ(seen.size(), 20000);
}

// Segments hold their URL as written and share their key; a segment copied out of the playlist
// keeps both once the playlist and the bytes it was read from are gone, on either reading path.
TEST(M3U8ParserTest, SegmentsKeepTheirURLAndKeyAfterThePlaylistIsGone)
{
    using Parse = std::optional<M3U8Playlist> (*)(const QByteArray&, const QUrl&, M3U8ParseError*, const M3U8Parser::Log&);
    // The casts give both functions one pointer type. Default arguments aren't part of that type,
    // so the call below has to pass the log argument itself.
    for (Parse parse : {Parse(&M3U8Parser::parse), Parse(&M3U8Parser::parseThroughDictionary)}) {
        // Declared outside the block, so the copies outlive both the playlist and the byte array
        // they were read from.
        QList<MediaSegment> kept;
        {
            QByteArray data = "#EXTM3U\n";
            for (int i = 0; i < 10000; ++i) {
                // Key tags come before segments 0, 3000, 6000 and 9000, named k0, k3000 and so on.
                if (i % 3000 == 0)
                    data += "#EXT-X-KEY:METHOD=AES-128,URI=\"k" + QByteArray::number(i) + "\"\n";
                data += "#EXTINF:1,\nseg/" + QByteArray::number(i) + ".ts\n";
            }
            std::optional<M3U8Playlist> p = parse(data, kBase, nullptr, {});
            ASSERT_TRUE(p && std::holds_alternative<MediaPlaylist>(*p));
            for (const MediaSegment& s : std::get<MediaPlaylist>(*p).segments)
                kept.append(s);
        }
        ASSERT_EQ(kept.size(), 10000);
        for (int i = 0; i < kept.size(); ++i) {
            // Checked after the block has ended: a segment that merely pointed into the playlist's
            // or the data's storage would read freed memory here.
            SCOPED_TRACE(i);
            ASSERT_EQ(kept[i].url, QUrl(QStringLiteral("https://media.test/live/seg/%1.ts").arg(i)));
            ASSERT_TRUE(kept[i].encryption);
            // The integer division rounds down to the key tag in effect: for i = 7421, 7421 / 3000
            // * 3000 is 6000, so the key is k6000.
            ASSERT_EQ(kept[i].encryption->keyURL, QUrl(QStringLiteral("https://media.test/live/k%1").arg(i / 3000 * 3000)));
        }
        // Neighbours under one key must refer to the same stored record and not to equal copies,
        // which keeps long playlists small.
        EXPECT_TRUE(kept[1].encryption.sharesWith(kept[2].encryption));
    }
}

TEST(M3U8ParserTest, ByteRangesFollowOnFromThePreviousRangeOfTheSameURI)
{
    // Mixes ranges with and without an offset over two URIs, and ends with a segment that has no
    // range. A range without an offset starts where the one before it, on the same URI, stopped.
    const MediaPlaylist p = media("#EXTM3U\n#EXT-X-VERSION:4\n#EXT-X-TARGETDURATION:1\n"
                                  "#EXTINF:1,\n#EXT-X-BYTERANGE:100@0\nall.ts\n"
                                  "#EXTINF:1,\n#EXT-X-BYTERANGE:200\nall.ts\n"
                                  "#EXTINF:1,\n#EXT-X-BYTERANGE:50@20\nother.ts\n"
                                  "#EXTINF:1,\n#EXT-X-BYTERANGE:300\nother.ts\n"
                                  "#EXTINF:1,\n#EXT-X-BYTERANGE:10@5000\nall.ts\n"
                                  "#EXTINF:1,\nwhole.ts\n#EXT-X-ENDLIST\n");
    ASSERT_EQ(p.segments.size(), 6);
    // Length first, then offset. The second range starts at 0 + 100 = 100 and the fourth at 20 +
    // 50 = 70. The fifth returns to all.ts, which needs an explicit offset because the range
    // before it belongs to other.ts.
    const std::optional<ByteRange> expected[] = {ByteRange{100, 0}, ByteRange{200, 100}, ByteRange{50, 20},
                                                 ByteRange{300, 70}, ByteRange{10, 5000}, std::nullopt};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(p.segments[i].byteRange, expected[i]) << i;
    EXPECT_EQ(p.segments[0].url, QUrl("https://media.test/live/all.ts"));
    // No EXT-X-MAP tag was given, so there is no init section.
    EXPECT_FALSE(p.segments[0].map);
    EXPECT_DOUBLE_EQ(p.totalDuration, 6.0);
}

TEST(M3U8ParserTest, EachSegmentCarriesTheInitSectionInEffect)
{
    // An EXT-X-MAP tag holds for the segments after it until another one replaces it. Here
    // init.mp4 serves a and b, and the second tag serves the last segment.
    const MediaPlaylist p = media("#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-TARGETDURATION:1\n"
                                  "#EXT-X-KEY:METHOD=AES-128,URI=\"k.bin\",IV=0x0102\n"
                                  "#EXT-X-MAP:URI=\"init.mp4\"\n#EXTINF:1,\na.m4s\n#EXTINF:1,\nb.m4s\n"
                                  "#EXT-X-DISCONTINUITY\n#EXT-X-MAP:URI=\"https://cdn.test/v2/all.mp4\",BYTERANGE=\"720@0\"\n"
                                  "#EXTINF:1,\n#EXT-X-BYTERANGE:1000@720\nhttps://cdn.test/v2/all.mp4\n#EXT-X-ENDLIST\n");
    ASSERT_EQ(p.segments.size(), 3);
    const MediaInitSection first{QUrl("https://media.test/live/init.mp4"), std::nullopt};
    // The second init section is bytes 0 to 719 of the file that also holds the segment, whose own
    // range starts right after it at 720.
    const MediaInitSection second{QUrl("https://cdn.test/v2/all.mp4"), ByteRange{720, 0}};
    EXPECT_EQ(p.segments[0].map, first);
    EXPECT_EQ(p.segments[1].map, first);
    EXPECT_EQ(p.segments[2].map, second);
    EXPECT_EQ(p.segments[2].byteRange, (ByteRange{1000, 720}));
    // The key from the top still applies after the discontinuity and the new init section. The
    // short IV 0x0102 is kept as its two bytes and isn't padded to 16.
    EXPECT_EQ(p.segments[2].encryption, aes("https://media.test/live/k.bin", QByteArray::fromHex("0102")));

    // The same through the dictionary form, which the parser uses for these tags.
    M3U8ParseError error;
    const auto again = M3U8Parser::parseThroughDictionary("#EXTM3U\n#EXT-X-MAP:URI=\"i.mp4\"\n#EXTINF:1,\na.m4s\n", kBase, &error);
    // The ASSERT covers both the optional and the alternative that the next line reads.
    ASSERT_TRUE(again && std::holds_alternative<MediaPlaylist>(*again));
    EXPECT_EQ(std::get<MediaPlaylist>(*again).segments.first().map->url, QUrl("https://media.test/live/i.mp4"));

    // A range that is no range fails the playlist rather than naming the whole file.
    parseError("#EXTM3U\n#EXTINF:1,\n#EXT-X-BYTERANGE:abc\nall.ts\n");
}

TEST(M3U8ParserTest, MasterPlaylistsKeepTheirRenditionsAndEachVariantsAudioGroup)
{
    // Two audio renditions share a group, a subtitle group is listed beside them, and the group
    // "muxed" has a rendition without a URI. The variants are listed out of bandwidth order on
    // purpose, so positions below differ from those in the text.
    const MasterPlaylist m = master(
        "#EXTM3U\n"
        "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"English\",LANGUAGE=\"en\",DEFAULT=NO,URI=\"audio/en.m3u8\"\n"
        "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"日本語\",LANGUAGE=\"ja\",DEFAULT=YES,AUTOSELECT=YES,URI=\"audio/ja.m3u8\"\n"
        "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"subs\",NAME=\"English\",URI=\"subs/en.m3u8\"\n"
        "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"muxed\",NAME=\"Main\",DEFAULT=YES\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=900000,CODECS=\"avc1.64001f,mp4a.40.2\",AUDIO=\"aud\",SUBTITLES=\"subs\"\nlow.m3u8\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=2000000,AUDIO=\"muxed\"\nhigh.m3u8\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=100000\nplain.m3u8\n");
    ASSERT_EQ(m.variants.size(), 3);
    // After sorting, variant 0 is high.m3u8 at 2,000,000, variant 1 is low.m3u8 at 900,000 and
    // variant 2 is plain.m3u8 at 100,000.
    EXPECT_EQ(m.variants[0].audioGroup, QStringLiteral("muxed"));
    EXPECT_EQ(m.variants[1].audioGroup, QStringLiteral("aud"));
    EXPECT_FALSE(m.variants[2].audioGroup);
    // The comma inside the quotes belongs to the value, so both codecs stay in one string.
    EXPECT_EQ(m.variants[1].codecs, QStringLiteral("avc1.64001f,mp4a.40.2"));
    EXPECT_FALSE(m.variants[0].codecs);
    // Renditions keep the order of the playlist and include types other than audio.
    ASSERT_EQ(m.renditions.size(), 4);
    // The fields are type, group, name, language, whether it is the default, and the URL, which is
    // already resolved against the base.
    EXPECT_EQ(m.renditions[0], (MediaRendition{QStringLiteral("AUDIO"), QStringLiteral("aud"), QStringLiteral("English"),
                                               QStringLiteral("en"), false, QUrl("https://media.test/live/audio/en.m3u8")}));
    EXPECT_TRUE(m.renditions[1].isDefault);
    EXPECT_EQ(m.renditions[2].type, QStringLiteral("SUBTITLES"));
    // A rendition without a URI is kept in the list with its URL unset and not resolved to the
    // playlist's own address.
    EXPECT_FALSE(m.renditions[3].url);

    // The Japanese rendition is second in its group but marked DEFAULT=YES, so it wins over the
    // first.
    EXPECT_EQ(m.audioRendition(QStringLiteral("aud"))->name, QStringLiteral("日本語"));  // the default
    EXPECT_FALSE(m.audioRendition(QStringLiteral("muxed")));  // its sound is in the variant
    // The group exists but holds subtitles, so a lookup for audio must not return it.
    EXPECT_FALSE(m.audioRendition(QStringLiteral("subs")));

    // Without a default, the group's first.
    const MasterPlaylist noDefault = master("#EXTM3U\n#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"One\",URI=\"1.m3u8\"\n"
                                            "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"Two\",URI=\"2.m3u8\"\n"
                                            "#EXT-X-STREAM-INF:BANDWIDTH=1,AUDIO=\"a\"\nv.m3u8\n");
    // Neither rendition of the group carries DEFAULT, so position decides.
    EXPECT_EQ(noDefault.audioRendition(QStringLiteral("a"))->name, QStringLiteral("One"));
}

TEST(M3U8ParserTest, AMediaPlaylistSaysWhetherItHasEnded)
{
    struct Case {
        const char* name;
        QByteArray data;
        bool ended;
    };
    // The end tag alone decides. A playlist type of VOD or EVENT doesn't, and an EXT-X-MAP tag
    // sends the text through the dictionary path, which has to give the same answer.
    const QList<Case> cases{
        {"ended", "#EXTM3U\n#EXTINF:4,\na.ts\n#EXT-X-ENDLIST\n", true},
        {"live", "#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:9\n#EXTINF:4,\na.ts\n#EXTINF:4,\nb.ts\n", false},
        {"ended, with a playlist type", "#EXTM3U\n#EXT-X-PLAYLIST-TYPE:VOD\n#EXTINF:4,\na.ts\n#EXT-X-ENDLIST\n", true},
        {"ended, read through the dictionary (an init section)",
         "#EXTM3U\n#EXT-X-MAP:URI=\"i.mp4\"\n#EXTINF:4,\na.m4s\n#EXT-X-ENDLIST\n", true},
        {"live, read through the dictionary", "#EXTM3U\n#EXT-X-MAP:URI=\"i.mp4\"\n#EXTINF:4,\na.m4s\n", false},
        {"a growing event playlist", "#EXTM3U\n#EXT-X-PLAYLIST-TYPE:EVENT\n#EXTINF:4,\na.ts\n", false},
    };
    // media also fails the test when the data doesn't parse, so a false value can't come unnoticed
    // from the empty playlist it falls back to.
    for (const Case& c : cases)
        EXPECT_EQ(media(c.data).hasEndList, c.ended) << c.name;
}
