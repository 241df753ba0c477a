/*
 * Covers a line scanner for media playlists: which inputs it accepts and what the accepted lines
 * turn into. A table first checks only whether scan() returns a value. One longer playlist then
 * checks segments, key indexes, a top-level tag and the parsed EXTINF.
 */
#include "hls/M3U8SegmentLines.h"

#include <gtest/gtest.h>

// Plain media playlists are read straight from their lines; anything else must be declined so
// that the dictionary form decides.
TEST(M3U8SegmentLinesTest, ReadsPlainMediaPlaylistsAndDeclinesTheRest)
{
    struct Case {
        const char* name;
        QByteArray data;
        bool read;
    };
    // The NUL row passes a length because a C string would stop at that byte; 24 reaches the end
    // of a.ts without its newline. The literals split before a.ts keep its a from being read as
    // another digit of the hex escape.
    const Case cases[] = {
        {"plain", "#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXTINF:5,\na.ts\n#EXT-X-ENDLIST\n", true},
        {"CRLF", "#EXTM3U\r\n#EXTINF:5,\r\na.ts\r\n", true},
        {"keys, dates, comments, tabs", "#EXTM3U\n# note\n#EXT-X-KEY:METHOD=AES-128,URI=\"k\"\n#EXTINF:5,\n"
                                        "#EXT-X-PROGRAM-DATE-TIME:2025-01-01T00:00:00Z\n\ta.ts\t\n", true},
        {"text beyond ASCII inside a line", "#EXTM3U\n#EXTINF:5,제목\n영상.ts\n", true},
        {"stream entry", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nv.m3u8\n", false},
        {"no header", "#EXTINF:5,\na.ts\n", false},
        {"lone CR", "#EXTM3U\n#EXTINF:5,\ra.ts\n", false},
        {"control character", QByteArray("#EXTM3U\n#EXTINF:5,\n\0a.ts\n", 24), false},
        {"NEL", "#EXTM3U\n#EXTINF:5,\xc2\x85" "a.ts\n", false},
        {"Unicode blank at an end", "#EXTM3U\n#EXTINF:5,\n\xe3\x80\x80" "a.ts\n", false},
        {"not UTF-8", "#EXTM3U\n#EXTINF:5,\n\xff.ts\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(M3U8SegmentLines::scan(c.data).has_value(), c.read);
    }

    // Four URI lines give three segments: b.ts and loose.ts both lack an EXTINF of their own, and
    // only one of them is kept.
    const QByteArray data = "#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:3\n#EXTINF:5,Intro\na.ts\n"
                            "#EXT-X-KEY:METHOD=AES-128\n#EXT-X-DISCONTINUITY\nb.ts\nloose.ts\n#EXTINF:2,\nc.ts\n";
    const std::optional<M3U8SegmentLines> lines = M3U8SegmentLines::scan(data);
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->segments.size(), 3u);
    EXPECT_EQ(lines->uri(lines->segments[0]), QUtf8StringView("a.ts"));
    EXPECT_EQ(lines->uri(lines->segments[2]), QUtf8StringView("c.ts"));
    EXPECT_FALSE(lines->segments[1].hasExtInf());
    // The key is an index into keys, or -1 before any EXT-X-KEY line. A key stays in force for
    // later segments, so c.ts still has index 0.
    EXPECT_EQ(lines->segments[0].key, -1);
    EXPECT_EQ(lines->segments[1].key, 0);
    EXPECT_EQ(lines->segments[2].key, 0);
    EXPECT_EQ(lines->keys.size(), 1);
    EXPECT_TRUE(lines->topLevel.contains(QStringLiteral("EXT-X-MEDIA-SEQUENCE")));
    double duration = 0;
    QUtf8StringView title;
    ASSERT_TRUE(lines->readExtInf(lines->segments[0], &duration, &title));
    EXPECT_EQ(duration, 5);
    EXPECT_EQ(title, QUtf8StringView("Intro"));
}
