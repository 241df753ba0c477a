/*
 * Checks how playlist text becomes a nested dictionary: bytes are decoded as strict UTF-8, text is
 * split into lines, tag values are typed, and tags are grouped with the URI line that follows
 * them. Playlist-wide tags end up at the top level, the others in entries of the "segments" or
 * "streams" lists. The helpers decode with default settings and build expected maps, so that whole
 * results can be compared at once. Separate tests cover the static value parser, key conversion
 * and the handler that can replace the parsing of a tag.
 */
#include "hls/VendorM3U8Decoder.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

std::optional<QVariantMap> decode(const QString& text, VendorM3U8Decoder::Error* error = nullptr)
{
    return VendorM3U8Decoder().decodeToDictionary(text, error);
}

// A failed decode is recorded with its text and yields an empty map, so the calling test goes on
// and its later checks fail as well.
QVariantMap decodeOk(const QString& text)
{
    const std::optional<QVariantMap> d = decode(text);
    EXPECT_TRUE(d.has_value()) << text.toStdString();
    return d.value_or(QVariantMap());
}

// A key given twice keeps its last value, as insert() overwrites.
QVariantMap map(std::initializer_list<std::pair<QString, QVariant>> items)
{
    QVariantMap m;
    for (const auto& [k, v] : items)
        m.insert(k, v);
    return m;
}

// Gives an empty list when there is no "segments" key, so callers check the size before they
// index.
QVariantList segmentsOf(const QVariantMap& d)
{
    return d.value("segments").toList();
}

// The type name comes first because the number 7 and the text "7" would otherwise print alike; for
// a map or list, toString() is empty and the type is all that shows.
std::string show(const QVariant& v)
{
    return v.typeName() + std::string(" ") + v.toString().toStdString();
}

} // namespace

TEST(VendorM3U8DecoderTest, NineLineExample)
{
    const QString text = "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXT-X-MEDIA-SEQUENCE:5\n"
                         "#EXT-X-KEY:METHOD=AES-128,URI=\"k.key\"\n#EXTINF:9.5,\na.ts\n"
                         "#EXTINF:10.0,Intro\nb.ts\n#EXT-X-ENDLIST\n";
    // Numbers are expected as doubles, even the whole ones. The first EXTINF has nothing after its
    // comma and so gets no title key, and EXT-X-KEY belongs to a.ts alone.
    const QVariantMap expected = map({
        {"EXTM3U", true},
        {"EXT-X-TARGETDURATION", 10.0},
        {"EXT-X-MEDIA-SEQUENCE", 5.0},
        {"EXT-X-ENDLIST", true},
        {"segments",
         QVariantList{
             map({{"EXT-X-KEY", map({{"METHOD", "AES-128"}, {"URI", "k.key"}})},
                  {"EXTINF", map({{"duration", 9.5}})},
                  {"uri", "a.ts"}}),
             map({{"EXTINF", map({{"duration", 10.0}, {"title", "Intro"}})}, {"uri", "b.ts"}}),
         }},
    });
    EXPECT_EQ(decodeOk(text), expected);
}

TEST(VendorM3U8DecoderTest, FirstKeptLineMustBeTheHeader)
{
    struct Case {
        const char* text;
        bool accepted;
    };
    // The first line that is not blank must be exactly #EXTM3U once blanks are trimmed from both
    // ends. Extra text, lower case or another tag before it makes the whole text notPlaylist.
    const Case cases[] = {
        {"", false},
        {"\n\n\r\n", false},
        {"   \n\t\n", false},
        {"#EXTM3U x\n#EXTINF:1,\na.ts", false},
        {"<html><body>Not found</body></html>", false},
        {"#EXT-X-VERSION:3\n#EXTM3U\n", false},
        {"\xEF\xBB\xBF#EXTM3U\n", false}, // the byte order mark is a character, not a blank
        {"#extm3u\n", false},
        {"\n\n#EXTM3U\n", true},
        {"  \t#EXTM3U\t \n", true},
        {"\xC2\xA0#EXTM3U\xE3\x80\x80\n", true}, // Unicode space separators are blanks
        {"   \n#EXTM3U\n", true},                // a line of blanks is skipped like an empty one
    };
    for (const Case& c : cases) {
        VendorM3U8Decoder::Error error{};
        const std::optional<QVariantMap> d = decode(VendorM3U8Decoder::decodeText(c.text).value(), &error);
        EXPECT_EQ(d.has_value(), c.accepted) << c.text;
        if (!c.accepted) {
            EXPECT_EQ(error, VendorM3U8Decoder::Error::notPlaylist) << c.text;
        }
    }
    EXPECT_EQ(VendorM3U8Decoder::rawValue(VendorM3U8Decoder::Error::notPlaylist), "Not Extended M3U Playlist file.");
    EXPECT_EQ(VendorM3U8Decoder::rawValue(VendorM3U8Decoder::Error::badData), "Bad data.");
}

TEST(VendorM3U8DecoderTest, BadUtf8IsBadData)
{
    // 0xC3 opens a two-byte sequence, but 0x28 is no continuation byte. One bad sequence rejects
    // the whole text instead of being replaced by a substitute character.
    EXPECT_FALSE(VendorM3U8Decoder::decodeText(QByteArray("#EXTM3U\n\xC3\x28\n")).has_value());
    EXPECT_FALSE(VendorM3U8Decoder::decodeText(QByteArray("#EXTM3U\n\xED\xA0\x80\n")).has_value()); // surrogate
    EXPECT_FALSE(VendorM3U8Decoder::decodeText(QByteArray("\xC0\xAF")).has_value());                 // overlong
    EXPECT_EQ(VendorM3U8Decoder::decodeText(QByteArray("#EXTM3U\n\xE2\x82\xAC")).value(), QString::fromUtf8("#EXTM3U\n€"));
}

TEST(VendorM3U8DecoderTest, EveryLineEndSplitsAlike)
{
    const QString lf = "#EXTM3U\n#EXT-X-VERSION:3\n#EXTINF:4,t\na.ts\n#EXTINF:5,\nb.ts\n";
    const QVariantMap expected = decodeOk(lf);
    // Without this check, the comparisons below would also pass if no segments were decoded at
    // all.
    ASSERT_EQ(segmentsOf(expected).size(), 2);
    for (const QString& end : {QString("\r\n"), QString("\r"), QString(QChar(0x85)), QString(QChar(0x2028)),
                               QString(QChar(0x2029))}) {
        QString other = lf;
        other.replace("\n", end);
        EXPECT_EQ(decodeOk(other), expected) << int(end[0].unicode());
    }
}

TEST(VendorM3U8DecoderTest, ReadingStopsAtEndList)
{
    // The end tag is recognised despite the blanks around it. What follows is ignored, both the
    // second segment and the playlist-wide version tag.
    const QVariantMap d = decodeOk("#EXTM3U\n#EXTINF:1,\na.ts\n  #EXT-X-ENDLIST  \n#EXTINF:2,\nb.ts\n#EXT-X-VERSION:7\n");
    EXPECT_EQ(d.value("EXT-X-ENDLIST"), QVariant(true));
    EXPECT_EQ(segmentsOf(d).size(), 1);
    EXPECT_FALSE(d.contains("EXT-X-VERSION"));
}

TEST(VendorM3U8DecoderTest, BlankLineBeforeTheUriDoesNotStealTheSegment)
{
    // If a blank line counted as a URI, it would take the pending EXTINF and real.ts would be
    // dropped as an orphan. The count would still be 2, so the URIs are checked too. The second
    // blank line holds a no-break space.
    const QVariantMap d = decodeOk("#EXTM3U\n#EXTINF:4,\n   \t \nreal.ts\n#EXTINF:5,\n\xC2\xA0\nnext.ts\n");
    const QVariantList segments = segmentsOf(d);
    ASSERT_EQ(segments.size(), 2);
    EXPECT_EQ(segments[0].toMap().value("uri"), QVariant("real.ts"));
    EXPECT_EQ(segments[1].toMap().value("uri"), QVariant("next.ts"));
}

TEST(VendorM3U8DecoderTest, GroupingOfTagsAndUris)
{
    const QVariantMap d = decodeOk(
        "#EXTM3U\n"
        "orphan.ts\n"                                   // no pending tag: dropped
        "#EXT-X-KEY:METHOD=AES-128,URI=\"k\"\n"
        "#EXTINF:1,first\n#EXTINF:2,second\n"           // the last one wins
        "a.ts\n"
        "#EXTINF:3,\nb.ts\n"                            // the key is not carried over
        "#EXT-X-STREAM-INF:BANDWIDTH=1\n#EXT-X-DISCONTINUITY\n"
        "both.m3u8\n"                                   // one stream entry and one segment entry
        "## note ##\n#\n"
        "#EXT\n#EXT:\n");                               // no tag name: URI lines, dropped
    const QVariantList segments = segmentsOf(d);
    ASSERT_EQ(segments.size(), 3);
    EXPECT_EQ(segments[0].toMap(), map({{"EXT-X-KEY", map({{"METHOD", "AES-128"}, {"URI", "k"}})},
                                        {"EXTINF", map({{"duration", 2.0}, {"title", "second"}})},
                                        {"uri", "a.ts"}}));
    EXPECT_FALSE(segments[1].toMap().contains("EXT-X-KEY"));
    // The two pending tags part here: EXT-X-STREAM-INF goes to the stream entry and
    // EXT-X-DISCONTINUITY to the segment entry, with the same URI in both.
    EXPECT_EQ(segments[2].toMap(), map({{"EXT-X-DISCONTINUITY", true}, {"uri", "both.m3u8"}}));
    EXPECT_EQ(d.value("streams").toList(),
              QVariantList{map({{"EXT-X-STREAM-INF", map({{"BANDWIDTH", 1.0}})}, {"uri", "both.m3u8"}})});
    // Number signs and blanks are stripped from both ends of a comment. A lone # still leaves an
    // empty entry, while #EXT and #EXT: add none.
    EXPECT_EQ(d.value("comments").toList(), (QVariantList{"note", ""}));
}

TEST(VendorM3U8DecoderTest, RepeatedAndListTags)
{
    // EXT-X-MEDIA is a list from its first occurrence, so readers need not handle two shapes.
    // EXT-X-VERSION stays a plain value until it is repeated.
    const QVariantMap once = decodeOk("#EXTM3U\n#EXT-X-MEDIA:TYPE=AUDIO\n#EXT-X-VERSION:3\n");
    EXPECT_EQ(once.value("EXT-X-MEDIA"), QVariant(QVariantList{map({{"TYPE", "AUDIO"}})}));
    EXPECT_EQ(once.value("EXT-X-VERSION"), QVariant(3.0));

    const QVariantMap twice = decodeOk("#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-VERSION:4\n");
    EXPECT_EQ(twice.value("EXT-X-VERSION"), QVariant(QVariantList{3.0, 4.0}));
    // A third value joins the existing list; the result must not nest as [[3, 4], 5].
    const QVariantMap thrice = decodeOk("#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-VERSION:4\n#EXT-X-VERSION:5\n");
    EXPECT_EQ(thrice.value("EXT-X-VERSION"), QVariant(QVariantList{3.0, 4.0, 5.0}));
    const QVariantMap header = decodeOk("#EXTM3U\n#EXTM3U\n");
    EXPECT_EQ(header.value("EXTM3U"), QVariant(QVariantList{true, true}));
}

TEST(VendorM3U8DecoderTest, TagValues)
{
    struct Case {
        QString name;
        QString value;
        QVariant expected;
    };
    // Conversion depends on tag, attribute and exact spelling. YES, no, true and FALSE become
    // booleans, but Yes and False stay text. CODECS is split at its commas without trimming, hence
    // " mp4a.40.2". AA== is kept whole as Base64 rather than read as an attribute AA, and
    // KEYID=abc= splits at its first equals sign. A number must use up the whole text and be
    // finite: -0x1p3 is -(1 × 2^3) = -8, while "1.5 ", 1e999 and inf stay text.
    const Case cases[] = {
        {"EXT-X-ENDLIST", "", true},
        {"EXTINF", "10,", map({{"duration", 10.0}})},
        {"EXTINF", "10,Intro, part 2", map({{"duration", 10.0}, {"title", "Intro, part 2"}})},
        {"EXTINF", "abc,", map({{"duration", "abc"}})},
        {"EXTINF", "-1 tvg-id=\"x\",Name", map({{"duration", "-1 tvg-id=\"x\""}, {"title", "Name"}, {"tvg-id", "x"}})},
        {"EXT-X-KEY", "METHOD=AES-128,IV=0x1A2B", map({{"METHOD", "AES-128"}, {"IV", "0x1A2B"}})},
        {"EXT-X-MEDIA", "NAME=\"720\",AUTOSELECT=YES,DEFAULT=no,FORCED=Yes",
         map({{"NAME", "720"}, {"AUTOSELECT", true}, {"DEFAULT", false}, {"FORCED", "Yes"}})},
        {"EXT-X-STREAM-INF", "BANDWIDTH=1280000,RESOLUTION=1280x720",
         map({{"BANDWIDTH", 1280000.0}, {"RESOLUTION", map({{"width", 1280.0}, {"height", 720.0}})}})},
        {"EXT-X-STREAM-INF", "RESOLUTION=1280X720", map({{"RESOLUTION", "1280X720"}})},
        {"EXT-X-STREAM-INF", "CODECS=\"avc1.4d401f,mp4a.40.2\"", map({{"CODECS", QStringList{"avc1.4d401f", "mp4a.40.2"}}})},
        {"EXT-X-STREAM-INF", "CODECS=\"avc1.4d401f, mp4a.40.2\"", map({{"CODECS", QStringList{"avc1.4d401f", " mp4a.40.2"}}})},
        {"EXT-X-SESSION-KEY", "AA==", "AA=="},
        {"EXT-X-SESSION-KEY", "A=", "A="}, // not Base64, and an attribute needs a value
        {"EXT-X-DATERANGE", "ID=\"a,b=c d\",X-COUNT=7", map({{"ID", "a,b=c d"}, {"X-COUNT", 7.0}})},
        {"EXT-X-DATERANGE", "ID='single',K=\\\"esc\\\"", map({{"ID", "single"}, {"K", "esc"}})},
        {"EXT-X-KEY", "URI=\"k.key\",KEYID=abc=", map({{"URI", "k.key"}, {"KEYID", "abc="}})},
        {"EXT-X-BYTERANGE", "100@20", map({{"length", 100.0}, {"start", 20.0}})},
        {"EXT-X-BYTERANGE", "100", map({{"length", 100.0}})},
        {"EXT-X-MAP", "URI=\"init.mp4\",BYTERANGE=\"720@0\"",
         map({{"URI", "init.mp4"}, {"BYTERANGE", map({{"length", 720.0}, {"start", 0.0}})}})},
        {"EXT-X-VERSION", "007", 7.0},
        {"EXT-X-START", "-0x1p3", -8.0},
        {"EXT-X-START", "0X10", "0X10"},
        {"EXT-X-START", "1e999", "1e999"},
        {"EXT-X-START", "nan", "nan"},
        {"EXT-X-START", "inf", "inf"},
        {"EXT-X-START", "1.5 ", "1.5 "},
        {"EXT-X-START", "1,5", "1,5"},
        {"EXT-X-START", QString::fromUtf8("١٢"), QString::fromUtf8("١٢")},
        {"EXT-X-INDEPENDENT-SEGMENTS", "true", true},
        {"EXT-X-INDEPENDENT-SEGMENTS", "FALSE", false},
        {"EXT-X-INDEPENDENT-SEGMENTS", "False", "False"},
    };
    for (const Case& c : cases) {
        const QVariant got = VendorM3U8Decoder::parseTagValue(c.name, c.value);
        EXPECT_EQ(got, c.expected) << c.name.toStdString() << ":" << c.value.toStdString() << " gave " << show(got);
        // QVariant compares numbers by value, so an int 7 would equal the expected 7.0; the type
        // needs its own check. It covers the outer value, not the entries of a map.
        EXPECT_EQ(got.typeId(), c.expected.typeId()) << c.name.toStdString() << ":" << c.value.toStdString();
    }
}

TEST(VendorM3U8DecoderTest, StrictBase64)
{
    // The length must be a multiple of four, with at most two equals signs, all at the end. That
    // rules out A= by length, A=== by its padding and AA=A by its order; a space or the URL-safe
    // characters - and _ are refused as well.
    for (const char* good : {"AA==", "AAA=", "QUJD", "+/+/"})
        EXPECT_TRUE(VendorM3U8Decoder::isStrictBase64(QString(good))) << good;
    for (const char* bad : {"", "A=", "A===", "AA=A", "AA ==", "AA-_", "===="})
        EXPECT_FALSE(VendorM3U8Decoder::isStrictBase64(QString(bad))) << bad;
}

TEST(VendorM3U8DecoderTest, KeyStrategies)
{
    using Strategy = VendorM3U8Decoder::KeyDecodingStrategy;
    Strategy snake{Strategy::Kind::snakeCase, {}};
    Strategy camel{Strategy::Kind::camelCase, {}};
    Strategy custom{Strategy::Kind::custom, [](const QString& k) { return k + "!"; }};
    EXPECT_EQ(snake.convert("EXT-X-STREAM-INF"), "ext_x_stream_inf");
    EXPECT_EQ(snake.convert("AVERAGE-BANDWIDTH"), "average_bandwidth");
    EXPECT_EQ(camel.convert("EXT-X-STREAM-INF"), "extXStreamInf");
    EXPECT_EQ(camel.convert("EXT-X-I-FRAME-STREAM-INF"), "extXIFrameStreamInf");
    // With nothing between the dashes there is no word to keep, so the key becomes empty.
    EXPECT_EQ(camel.convert("--"), "");
    EXPECT_EQ(custom.convert("uri"), "uri!");
}

TEST(VendorM3U8DecoderTest, ParseHandlerReplacesSingleTags)
{
    VendorM3U8Decoder decoder;
    // The handler sees the tag name and its raw value. apply() supplies the finished value in
    // place of the built-in parsing, and parse() hands the tag back to it, so EXT-X-VERSION still
    // becomes 3.0.
    decoder.parseHandlerStorage = [](const QString& name, const QString& value) {
        if (name == "EXT-X-CUSTOM")
            return VendorM3U8Decoder::ParseAction::apply(QVariantList{value});
        return VendorM3U8Decoder::ParseAction::parse();
    };
    const QVariantMap d = decoder.decodeToDictionary("#EXTM3U\n#EXT-X-CUSTOM:a\n#EXT-X-CUSTOM:b\n#EXT-X-VERSION:3\n").value();
    // An applied list is the tag's own value: on repetition it becomes the first element.
    EXPECT_EQ(d.value("EXT-X-CUSTOM"), QVariant(QVariantList{QVariantList{"a"}, QVariantList{"b"}}));
    EXPECT_EQ(d.value("EXT-X-VERSION"), QVariant(3.0));
}

TEST(VendorM3U8DecoderTest, ParallelParsingKeepsLineOrder)
{
    QString text = "#EXTM3U\n";
    const int count = 20000;
    for (int i = 0; i < count; ++i)
        text += QString("#EXTINF:%1,\nseg%2.ts\n").arg(i % 7).arg(i);
    // Both URI and duration depend on the index, so a mix-up of lines shows: entry 9 must be
    // seg9.ts with duration 9 % 7 = 2. The checks in the loop are ASSERTs, so the first mismatch
    // ends the test instead of flooding the log.
    const QVariantList segments = segmentsOf(decodeOk(text));
    ASSERT_EQ(segments.size(), count);
    for (int i = 0; i < count; ++i) {
        const QVariantMap s = segments[i].toMap();
        ASSERT_EQ(s.value("uri").toString(), QString("seg%1.ts").arg(i));
        ASSERT_EQ(s.value("EXTINF").toMap().value("duration"), QVariant(double(i % 7)));
    }
}
