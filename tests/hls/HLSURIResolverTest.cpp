/*
 * Checks HLSURIResolver, which holds one base URL and resolves many URIs against it, by comparing
 * it with resolveHLSURI. The first test crosses bases with URIs; the second calls one const
 * resolver from several threads at once.
 */
#include "hls/HLSURIResolver.h"

#include "hls/M3U8Parser.h"

#include <gtest/gtest.h>

#include <QtConcurrent/QtConcurrentMap>

// The resolver is the general rule made fast for one base: every base and URI must resolve
// exactly as resolveHLSURI does, field for field.
TEST(HLSURIResolverTest, ResolvesAsTheGeneralRule)
{
    // Covers bases without a path, with user info and port, dot segments, encoded and raw
    // non-ASCII text, capitals, a relative base and an empty one.
    const char* bases[] = {
        "https://media.test/live/master.m3u8?session=7",
        "https://media.test",
        "https://media.test/",
        "http://user:pw@h.test:8081/a/b/c.m3u8#frag",
        "https://media.test/live/../up/./x/",
        "https://media.test/a%20b/list.m3u8",
        "https://media.test/%ED%95%9C/list.m3u8",
        "https://media.test/한글/list.m3u8",
        "https://MEDIA.test/Case/List.M3U8",
        "file:///srv/hls/index.m3u8",
        "relative/base.m3u8",
        "",
    };
    const char* uris[] = {
        "seg/000001.ts", "a.ts", "A-b_c~d.e/f.ts", "a//b.ts", "a.", "seg/.hidden.ts", "./a.ts", "../a.ts",
        "a/../b.ts", "a/./b.ts", ".", "..", "/root/a.ts", "//other.test/x.ts", "https://cdn.test/x.ts",
        "a.ts?x=1", "a.ts#f", "%41.ts", "a b.ts", "영상.ts", "a:b.ts", "a+b.ts", "a@b.ts", "key-0001.bin",
    };
    for (const char* b : bases) {
        const QUrl base = QUrl(QString::fromUtf8(b));
        const HLSURIResolver resolver(base);
        const HLSURIResolver copy = resolver.independentCopy();
        for (const char* u : uris) {
            SCOPED_TRACE(std::string(b) + " + " + u);
            const QString uri = QString::fromUtf8(u);
            const QUrl expected = resolveHLSURI(uri, base);
            // The QString form, the UTF-8 form and an independent copy must agree.
            for (const QUrl& got : {resolver.resolve(uri), resolver.resolve(QUtf8StringView(u)), copy.resolve(uri)}) {
                EXPECT_EQ(got, expected);
                // Compares the encoded text too, so a difference in escaping shows up plainly.
                EXPECT_EQ(got.toString(QUrl::FullyEncoded), expected.toString(QUrl::FullyEncoded));
                EXPECT_EQ(got.isValid(), expected.isValid());
            }
        }
    }
}

TEST(HLSURIResolverTest, SharedAcrossThreads)
{
    const QUrl base("https://media.test/live/index.m3u8");
    const HLSURIResolver resolver(base);
    QList<int> numbers(20000);
    for (int i = 0; i < numbers.size(); ++i)
        numbers[i] = i;
    // blockingMapped returns results in input order, so urls[i] belongs to number i whichever
    // thread resolved it.
    const QList<QUrl> urls = QtConcurrent::blockingMapped(numbers, [&](int i) {
        return resolver.resolve(QStringLiteral("seg/%1.ts").arg(i));
    });
    for (int i = 0; i < numbers.size(); ++i)
        ASSERT_EQ(urls[i], QUrl(QStringLiteral("https://media.test/live/seg/%1.ts").arg(i)));
}
