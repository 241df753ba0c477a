#include "playback/HLSRecoveryPlaylist.h"

#include "platform/LocalPlaylistServer.h"
#include "support/HttpTestServer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <mpv/client.h>

#include <cerrno>
#include <sys/stat.h>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QUrl& url, std::ostream* os)
{
    *os << url.toString().toStdString();
}
QT_END_NAMESPACE

namespace {

const QUrl kBase(QStringLiteral("http://media.example/a/b/index.m3u8"));

QList<QUrl> urls(std::initializer_list<const char*> texts)
{
    QList<QUrl> list;
    for (const char* text : texts)
        list.append(QUrl(QString::fromUtf8(text)));
    return list;
}

// ---- scanning -------------------------------------------------------------------------------

TEST(HLSRecoveryPlaylistScan, FindsSegmentsKeysMapsAndVariants)
{
    const struct {
        const char* name;
        QString text;
        HLSPlaylistScan expected;
    } cases[] = {
        {"media playlist",
         QStringLiteral("#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nseg0.ts\n#EXTINF:10,\n/root/seg1.ts\n"),
         {urls({"http://media.example/a/b/seg0.ts", "http://media.example/root/seg1.ts"}), {}, {}, false, {}}},
        {"duplicate segments are kept, untrimmed spaces and tabs are not part of the URI",
         QStringLiteral(" \tseg.ts\u00a0\nseg.ts\n"),
         {urls({"http://media.example/a/b/seg.ts", "http://media.example/a/b/seg.ts"}), {}, {}, false, {}}},
        {"every Unicode line break separates lines",
         QStringLiteral("a.ts\u2028b.ts\u0085c.ts\u2029d.ts\x0b" "e.ts\x0c" "f.ts\r\ng.ts"),
         {urls({"http://media.example/a/b/a.ts", "http://media.example/a/b/b.ts", "http://media.example/a/b/c.ts",
                "http://media.example/a/b/d.ts", "http://media.example/a/b/e.ts", "http://media.example/a/b/f.ts",
                "http://media.example/a/b/g.ts"}),
          {}, {}, false, {}}},
        {"master: the next URI line after each stream line, through comments and blanks",
         QStringLiteral("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\n# low\nlow/index.m3u8\n"
                        "#EXT-X-STREAM-INF:BANDWIDTH=2\n\n#EXT-X-FOO\nhttps://cdn.example/high.m3u8\nstray.m3u8\n"),
         {{}, {}, {}, true, urls({"http://media.example/a/b/low/index.m3u8", "https://cdn.example/high.m3u8"})}},
        {"URI lines before the first stream line stay segments",
         QStringLiteral("early.ts\n#EXT-X-STREAM-INF:BANDWIDTH=1\nv.m3u8\nv.m3u8\n#EXT-X-STREAM-INF:BANDWIDTH=1\nv.m3u8\n"),
         {urls({"http://media.example/a/b/early.ts"}), {}, {}, true,
          urls({"http://media.example/a/b/v.m3u8", "http://media.example/a/b/v.m3u8"})}},
        {"keys: each once, lower-case attribute name counts, lower-case tag and unclosed quote do not",
         QStringLiteral("#EXT-X-KEY:METHOD=AES-128,URI=\"k1.bin\"\n#EXT-X-KEY:METHOD=AES-128,uri=\"k2.bin\",IV=0x1\n"
                        "#EXT-X-KEY:METHOD=AES-128,URI=\"k1.bin\"\n#ext-x-key:METHOD=AES-128,URI=\"k3.bin\"\n"
                        "#EXT-X-KEY:METHOD=AES-128,URI=\"k4.bin\n#EXT-X-KEY:METHOD=NONE\n"),
         {{}, urls({"http://media.example/a/b/k1.bin", "http://media.example/a/b/k2.bin"}), {}, false, {}}},
        {"maps: each once; an empty value names the playlist's folder",
         QStringLiteral("#EXT-X-MAP:URI=\"init.mp4\",BYTERANGE=\"720@0\"\n#EXT-X-MAP:URI=\"init.mp4\"\n#EXT-X-MAP:URI=\"\"\n"),
         {{}, {}, urls({"http://media.example/a/b/init.mp4", "http://media.example/a/b/"}), false, {}}},
        {"empty text", QString(), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HLSPlaylistScan scan = scanHLSPlaylist(c.text, kBase);
        EXPECT_EQ(scan.segmentURLs, c.expected.segmentURLs);
        EXPECT_EQ(scan.keyURLs, c.expected.keyURLs);
        EXPECT_EQ(scan.mapURLs, c.expected.mapURLs);
        EXPECT_EQ(scan.isMasterPlaylist, c.expected.isMasterPlaylist);
        EXPECT_EQ(scan.variantURLs, c.expected.variantURLs);
    }
}

// ---- rewriting ------------------------------------------------------------------------------

TEST(HLSRecoveryPlaylistRewrite, MakesEveryAddressAbsoluteAndKeepsTheRest)
{
    const struct {
        const char* name;
        QString text;
        QString expected;
    } cases[] = {
        {"relative URI line with spaces around it",
         QStringLiteral("#EXTINF:4.0,\n  rel/seg 1.ts \t\n"), QStringLiteral("#EXTINF:4.0,\nhttp://media.example/a/b/rel/seg%201.ts\n")},
        {"absolute URI lines and durations unchanged",
         QStringLiteral("#EXTM3U\n#EXTINF:4.0,title\nhttps://cdn.example/x/s.ts?t=1\n#EXT-X-ENDLIST"),
         QStringLiteral("#EXTM3U\n#EXTINF:4.0,title\nhttps://cdn.example/x/s.ts?t=1\n#EXT-X-ENDLIST")},
        {"map keeps its byte range and the rest as written",
         QStringLiteral("#EXT-X-MAP:URI=\"init.mp4\",BYTERANGE=\"720@0\""),
         QStringLiteral("#EXT-X-MAP:URI=\"http://media.example/a/b/init.mp4\",BYTERANGE=\"720@0\"")},
        {"segment byte ranges stay",
         QStringLiteral("#EXTINF:1,\n#EXT-X-BYTERANGE:1000@0\nmain.ts\n#EXT-X-BYTERANGE:1000\nmain.ts"),
         QStringLiteral("#EXTINF:1,\n#EXT-X-BYTERANGE:1000@0\nhttp://media.example/a/b/main.ts\n#EXT-X-BYTERANGE:1000\n"
                        "http://media.example/a/b/main.ts")},
        {"every key line, name spelled as written, leading blanks kept",
         QStringLiteral("#EXT-X-KEY:METHOD=AES-128,URI=\"/k.bin\",IV=0x01\n  #EXT-X-KEY:METHOD=AES-128,uri=\"k.bin\"\n"
                        "#EXT-X-KEY:METHOD=AES-128,URI=\"/k.bin\""),
         QStringLiteral("#EXT-X-KEY:METHOD=AES-128,URI=\"http://media.example/k.bin\",IV=0x01\n"
                        "  #EXT-X-KEY:METHOD=AES-128,uri=\"http://media.example/a/b/k.bin\"\n"
                        "#EXT-X-KEY:METHOD=AES-128,URI=\"http://media.example/k.bin\"")},
        {"lower-case tag name and unclosed quote copied",
         QStringLiteral("#ext-x-key:METHOD=AES-128,URI=\"k.bin\"\n#EXT-X-KEY:METHOD=AES-128,URI=\"k.bin"),
         QStringLiteral("#ext-x-key:METHOD=AES-128,URI=\"k.bin\"\n#EXT-X-KEY:METHOD=AES-128,URI=\"k.bin")},
        {"other tags' URIs are not touched",
         QStringLiteral("#EXT-X-MEDIA:TYPE=AUDIO,URI=\"audio.m3u8\"\n#EXT-X-PRELOAD-HINT:TYPE=PART,URI=\"p.ts\""),
         QStringLiteral("#EXT-X-MEDIA:TYPE=AUDIO,URI=\"audio.m3u8\"\n#EXT-X-PRELOAD-HINT:TYPE=PART,URI=\"p.ts\"")},
        {"CR LF gives an empty line between lines", QStringLiteral("#EXTM3U\r\n#EXTINF:1,\r\ns.ts\r\n"),
         QStringLiteral("#EXTM3U\n\n#EXTINF:1,\n\nhttp://media.example/a/b/s.ts\n\n")},
        {"empty text", QString(), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QString> rewritten = rewriteHLSMediaPlaylist(c.text, kBase);
        ASSERT_TRUE(rewritten.has_value());
        EXPECT_EQ(*rewritten, c.expected);
    }
}

TEST(HLSRecoveryPlaylistRewrite, RefusesPlaylistsThatNameOtherProtocols)
{
    const struct {
        const char* name;
        QString text;
        QUrl base;
    } refused[] = {
        {"local file segment", QStringLiteral("#EXTINF:1,\nfile:///etc/passwd"), kBase},
        {"data segment", QStringLiteral("data:video/mp2t;base64,AAAA"), kBase},
        {"protocol chain segment", QStringLiteral("crypto+file:///tmp/x.ts"), kBase},
        {"concat segment", QStringLiteral("concat:/a.ts"), kBase},
        {"local key", QStringLiteral("#EXT-X-KEY:METHOD=AES-128,URI=\"file:///home/u/k.bin\"\ns.ts"), kBase},
        {"data map", QStringLiteral("#EXT-X-MAP:URI=\"data:;base64,AAAA\"\ns.ts"), kBase},
        {"unquoted key value", QStringLiteral("#EXT-X-KEY:METHOD=AES-128,URI=file:///k.bin,IV=0x1\ns.ts"), kBase},
        {"unclosed key value", QStringLiteral("#EXT-X-KEY:METHOD=AES-128,URI=\"file:///k.bin\ns.ts"), kBase},
        {"second URI attribute", QStringLiteral("#EXT-X-KEY:URI=\"k.bin\",X-URI=\"file:///k\"\ns.ts"), kBase},
        {"rendition of another tag", QStringLiteral("#EXT-X-MEDIA:TYPE=AUDIO,URI=\"file:///a.m3u8\"\ns.ts"), kBase},
        {"variant", QStringLiteral("#EXT-X-STREAM-INF:BANDWIDTH=1\nfile:///v.m3u8"), kBase},
        {"relative names against a local playlist", QStringLiteral("s.ts"), QUrl(QStringLiteral("file:///srv/index.m3u8"))},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(hlsPlaylistNamesOnlyWebURLs(c.text, c.base));
        EXPECT_FALSE(rewriteHLSMediaPlaylist(c.text, c.base).has_value());
    }

    const QString accepted[] = {
        QStringLiteral("//cdn.example/s.ts\nhttps://cdn.example/t.ts\nHTTP://CDN.EXAMPLE/u.ts"),
        QStringLiteral("# a comment that mentions URI=\"file:///x\"\ns.ts"),
        QStringLiteral("#EXT-X-KEY:METHOD=AES-128,URI=\"k.bin\"\n#EXT-X-MAP:URI=\"\"\ns.ts"),
        // Not a URL at all: it becomes a path on the playlist's host.
        QStringLiteral("concat:/a.ts|/b.ts"),
    };
    for (const QString& text : accepted) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_TRUE(hlsPlaylistNamesOnlyWebURLs(text, kBase));
        const std::optional<QString> rewritten = rewriteHLSMediaPlaylist(text, kBase);
        ASSERT_TRUE(rewritten.has_value());
        for (const QString& line : rewritten->split(QLatin1Char('\n'))) {
            if (!line.startsWith(QLatin1Char('#'))) {
                EXPECT_TRUE(line.startsWith(QLatin1String("http://")) || line.startsWith(QLatin1String("https://")))
                    << line.toStdString();
            }
        }
    }
}

TEST(HLSRecoveryPlaylistRewrite, ReplacesOnlyTheFirstURIAttributeValue)
{
    const struct {
        QString line;
        QString expected;
    } cases[] = {
        {QStringLiteral("#EXT-X-KEY:METHOD=AES-128,URI=\"a\",IV=0x1,URI=\"b\""),
         QStringLiteral("#EXT-X-KEY:METHOD=AES-128,URI=\"X\",IV=0x1,URI=\"b\"")},
        {QStringLiteral("#EXT-X-MAP:Uri=\"\""), QStringLiteral("#EXT-X-MAP:Uri=\"X\"")},
        {QStringLiteral("#EXT-X-KEY:METHOD=NONE"), QStringLiteral("#EXT-X-KEY:METHOD=NONE")},
        {QStringLiteral("#EXT-X-KEY:URI=\"open"), QStringLiteral("#EXT-X-KEY:URI=\"open")},
        {QStringLiteral("#EXT-X-KEY:URI=a"), QStringLiteral("#EXT-X-KEY:URI=a")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        EXPECT_EQ(replaceURIAttribute(c.line, QStringLiteral("X")), c.expected);
    }
}

// ---- writing and removing ------------------------------------------------------------------

// Points the private folder's root at a fresh folder for each test.
class RecoveryPlaylistFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_temp.isValid());
        m_hadRuntime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
        m_savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_temp.path()));
    }
    void TearDown() override
    {
        if (m_hadRuntime)
            qputenv("XDG_RUNTIME_DIR", m_savedRuntime);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }
    QString folder() const { return m_temp.path() + QStringLiteral("/mirvanta/hls-recovery"); }
    QString makeFile(const QString& path) const
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return path;
    }

    QTemporaryDir m_temp;

private:
    QByteArray m_savedRuntime;
    bool m_hadRuntime = false;
};

TEST_F(RecoveryPlaylistFileTest, EveryWriteMakesANewPrivateFileWithTheTextAsUTF8)
{
    const QString text = QStringLiteral("#EXTM3U\n#EXTINF:1,한국語\nhttp://h/s.ts\n");
    FileSystemError error;
    const QUrl first = writeRecoveryPlaylist(text, &error);
    const QUrl second = writeRecoveryPlaylist(text);
    ASSERT_TRUE(first.isLocalFile()) << error.message.toStdString();
    ASSERT_TRUE(second.isLocalFile());
    EXPECT_NE(first, second);

    const QString canonicalFolder = QFileInfo(folder()).canonicalFilePath();
    const QRegularExpression name(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\.m3u8$"));
    for (const QUrl& url : {first, second}) {
        const QFileInfo info(url.toLocalFile());
        EXPECT_EQ(info.absolutePath(), canonicalFolder);
        EXPECT_TRUE(name.match(info.fileName()).hasMatch()) << info.fileName().toStdString();
        QFile file(info.filePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), text.toUtf8());  // no byte order mark
    }
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(folder()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST_F(RecoveryPlaylistFileTest, WritingIntoALinkedFolderFails)
{
    const QString elsewhere = m_temp.path() + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(QDir().mkpath(m_temp.path() + QStringLiteral("/mirvanta")));
    ASSERT_TRUE(QFile::link(elsewhere, folder()));
    FileSystemError error;
    EXPECT_TRUE(writeRecoveryPlaylist(QStringLiteral("#EXTM3U\n"), &error).isEmpty());
    EXPECT_EQ(error.code, ELOOP);
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
}

TEST_F(RecoveryPlaylistFileTest, RemovesOnlyPlaylistsInsideTheFolder)
{
    const QUrl written = writeRecoveryPlaylist(QStringLiteral("#EXTM3U\n"));
    ASSERT_TRUE(written.isLocalFile());
    const QString kept[] = {
        makeFile(folder() + QStringLiteral("/UPPER.M3U8")),
        makeFile(folder() + QStringLiteral("/notes.txt")),
        makeFile(folder() + QStringLiteral("/sub/x.m3u8")),
        makeFile(m_temp.path() + QStringLiteral("/mirvanta/hls-recovery-old/x.m3u8")),
        makeFile(m_temp.path() + QStringLiteral("/other/hls-recovery/x.m3u8")),
        makeFile(m_temp.path() + QStringLiteral("/x.m3u8")),
    };
    for (const QString& path : kept)
        removeRecoveryPlaylist(QUrl::fromLocalFile(path));
    removeRecoveryPlaylist(QUrl::fromLocalFile(folder() + QStringLiteral("/../../x.m3u8")));
    removeRecoveryPlaylist(QUrl(QStringLiteral("http://h/hls-recovery/x.m3u8")));
    removeRecoveryPlaylist(std::nullopt);
    for (const QString& path : kept)
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();

    removeRecoveryPlaylist(written);
    EXPECT_FALSE(QFileInfo::exists(written.toLocalFile()));
    removeRecoveryPlaylist(written);  // already gone: nothing happens
}

}  // namespace
