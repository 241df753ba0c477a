#include "hls/SegmentURL.h"

#include "hls/M3U8Parser.h"

#include <gtest/gtest.h>

#include <QtConcurrent/QtConcurrentMap>

#include <memory>

// A segment URL is kept as its written text and made into a URL when read: reading must give
// exactly what resolving the text against the playlist's URL gives, field for field.
TEST(SegmentURLTest, ReadsAsTheResolvedURL)
{
    const QUrl bases[] = {
        QUrl("https://media.test/live/master.m3u8?session=7"),
        QUrl("http://user:pw@h.test:8081/a/b/c.m3u8#frag"),
        QUrl("https://media.test/%ED%95%9C/list.m3u8"),
        QUrl(),
    };
    const char* uris[] = {
        "seg/000001.ts", "../a.ts", "/root/a.ts", "//other.test/x.ts", "https://cdn.test/x.ts?t=1#f",
        "a b.ts", "영상.ts", "%41.ts", "",
    };
    for (const QUrl& base : bases) {
        const HLSURIResolver resolver(base);
        SegmentURL::Builder builder(resolver, 0);
        for (const char* u : uris) {
            SCOPED_TRACE(base.toString().toStdString() + " + " + u);
            const QUrl expected = resolveHLSURI(QString::fromUtf8(u), base);
            for (const SegmentURL& got : {builder.add(QUtf8StringView(u)), builder.add(QString::fromUtf8(u))}) {
                EXPECT_EQ(got.toUrl(), expected);
                EXPECT_EQ(got.toString(QUrl::FullyEncoded), expected.toString(QUrl::FullyEncoded));
                EXPECT_EQ(got, expected);
            }
        }
    }
}

TEST(SegmentURLTest, KeepsItsTextAfterTheBuilderAndAcrossThreads)
{
    const QUrl base("https://media.test/live/index.m3u8");
    QList<SegmentURL> urls;
    {
        auto builder = std::make_unique<SegmentURL::Builder>(HLSURIResolver(base), 16);
        for (int i = 0; i < 5000; ++i) // well past the capacity hint: the block grows
            urls.append(builder->add(QStringLiteral("seg/%1.ts").arg(i)));
    }
    const QList<QUrl> read = QtConcurrent::blockingMapped(urls, [](const SegmentURL& url) { return url.toUrl(); });
    for (int i = 0; i < urls.size(); ++i)
        ASSERT_EQ(read[i], QUrl(QStringLiteral("https://media.test/live/seg/%1.ts").arg(i)));
}

TEST(SegmentURLTest, ComparesAsURLsWhateverTheirStorage)
{
    const QUrl base("https://media.test/live/index.m3u8");
    SegmentURL::Builder one(HLSURIResolver(base), 0);
    SegmentURL::Builder other(HLSURIResolver(QUrl("https://media.test/live/other.m3u8")), 0);
    const SegmentURL a = one.add(QUtf8StringView("a.ts"));
    EXPECT_EQ(a, other.add(QUtf8StringView("a.ts")));           // another block, the same URL
    EXPECT_EQ(a, one.add(QUtf8StringView("./a.ts")));           // other text, the same URL
    EXPECT_EQ(a, SegmentURL(QUrl("https://media.test/live/a.ts"))); // kept whole
    EXPECT_FALSE(a == one.add(QUtf8StringView("b.ts")));
    EXPECT_FALSE(a == SegmentURL());
    EXPECT_EQ(SegmentURL(), QUrl());

    // Code that takes a QUrl takes it unchanged.
    const QUrl converted = a;
    EXPECT_EQ(converted, QUrl("https://media.test/live/a.ts"));

    // Text that UTF-8 cannot carry (a lone surrogate) still reads as its resolution.
    const QString lone = QStringLiteral("x") + QChar(0xD800) + QStringLiteral(".ts");
    EXPECT_EQ(one.add(lone).toUrl(), resolveHLSURI(lone, base));
}
