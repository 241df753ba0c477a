/*
 * Covers the path of a recovered HLS playlist: scan its text for addresses, rewrite them as
 * absolute ones, store the result in a private folder and play it. The scan and rewrite tests are
 * tables of text run against one base address. The file tests redirect XDG_RUNTIME_DIR to a
 * temporary folder, so they never write to the real runtime folder. The last test joins the steps:
 * the rewritten text is written, published by a local endpoint and played by mpv, while two HTTP
 * servers record which requests arrive and with which headers.
 */
#include "playback/HLSRecoveryPlaylist.h"

#include "platform/LocalPlaylistServer.h"
#include "support/HttpTestServer.h"
#include "support/MediaFixtures.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <mpv/client.h>

#include <cerrno>
#include <sys/stat.h>

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to sit in the namespace of
// QUrl, which these macros open when Qt is built inside one. With it a failed comparison shows
// readable addresses.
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
    // Order and duplicates are kept, because the tests compare whole lists and some rows expect
    // the same address twice.
    QList<QUrl> list;
    for (const char* text : texts)
        list.append(QUrl(QString::fromUtf8(text)));
    return list;
}

// ---- scanning -------------------------------------------------------------------------------

TEST(HLSRecoveryPlaylistScan, FindsSegmentsKeysMapsAndVariants)
{
    // The expected values are positional: segments, keys, maps, the master flag, then variants. A
    // stream line claims just one URI line, so in the early.ts row the second of the three v.m3u8
    // lines belongs to nothing and two variants remain. In the line break row the literals are
    // split after \x0b and \x0c because a hex escape would otherwise swallow the letter that
    // follows, as in \x0be.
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
        // Names the row in a failure message, since all rows share the same expectations below.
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
    // Lines come out joined by a single line feed. CR and LF each end a line here, so "s.ts\r\n"
    // turns into the absolute address followed by two line feeds. Blanks around a URI line are
    // trimmed and a space inside it becomes %20, but blanks before a tag stay. Only key and map
    // tags have their URI value rewritten.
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
        // An empty result is still a value: nullopt is kept for refused playlists, so the empty
        // text row must pass this check too.
        ASSERT_TRUE(rewritten.has_value());
        EXPECT_EQ(*rewritten, c.expected);
    }
}

// A single address that does not resolve to http or https refuses the whole text. The check is
// broader than the rewrite: it also covers tags that the rewrite copies untouched, such as
// EXT-X-MEDIA, and URI values that are unquoted or unclosed and so could not be replaced.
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
        // The demuxer ends a line at NUL: what follows one is a line of its own there.
        {"NUL hiding a file line in a comment", QStringLiteral("#EXTINF:1,\n# note") + QChar(u'\0') + QStringLiteral("file:///etc/passwd\ns.ts"), kBase},
        {"NUL inside a segment line", QStringLiteral("s.ts") + QChar(u'\0') + QStringLiteral("file:///etc/passwd"), kBase},
        {"NUL inside a key value", QStringLiteral("#EXT-X-KEY:METHOD=AES-128,URI=\"k.bin") + QChar(u'\0') + QStringLiteral("\"\ns.ts"), kBase},
        {"NUL alone", QStringLiteral("s.ts\n") + QChar(u'\0'), kBase},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        // Both entry points have to agree: the rewrite must refuse on its own, without relying on
        // a caller to run the check first.
        EXPECT_FALSE(hlsPlaylistNamesOnlyWebURLs(c.text, c.base));
        EXPECT_FALSE(rewriteHLSMediaPlaylist(c.text, c.base).has_value());
    }

    // The near misses of the table above. An address starting with // takes its protocol from the
    // base, and an upper-case protocol or host counts as a web address. A URI mentioned in a plain
    // comment is ignored, while the same text in a tag is refused.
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

// The replacement works on one line and keeps the attribute name as spelled. An empty quoted value
// is still replaced, but a value with no opening or closing quote leaves the line as it was, since
// its end cannot be told.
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
        // The flag tells an unset variable from one set to an empty value, so that TearDown can
        // restore either state exactly.
        m_hadRuntime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
        m_savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_temp.path()));
    }
    // The environment belongs to the whole process. Without this step later tests would inherit a
    // path to a folder that is deleted along with m_temp.
    void TearDown() override
    {
        if (m_hadRuntime)
            qputenv("XDG_RUNTIME_DIR", m_savedRuntime);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }
    // Spelled out here instead of asked from the code under test, so a change of the folder's
    // place shows up as a failure.
    QString folder() const { return m_temp.path() + QStringLiteral("/mirvanta/hls-recovery"); }
    // Creates the parent folders and an empty file, then hands the path back so that calls can
    // fill an array directly. It uses EXPECT because a fatal ASSERT cannot appear in a function
    // that returns a value.
    QString makeFile(const QString& path) const
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return path;
    }

    // Deletes its folder and all content on destruction, after TearDown has run, so leftover
    // playlists need no cleanup of their own.
    QTemporaryDir m_temp;

private:
    QByteArray m_savedRuntime;
    bool m_hadRuntime = false;
};

TEST_F(RecoveryPlaylistFileTest, EveryWriteMakesANewPrivateFileWithTheTextAsUTF8)
{
    // The Korean title makes the encoding visible: the bytes read back match only if the text was
    // stored as UTF-8.
    const QString text = QStringLiteral("#EXTM3U\n#EXTINF:1,한국語\nhttp://h/s.ts\n");
    FileSystemError error;
    const QUrl first = writeRecoveryPlaylist(text, &error);
    const QUrl second = writeRecoveryPlaylist(text);
    ASSERT_TRUE(first.isLocalFile()) << error.message.toStdString();
    ASSERT_TRUE(second.isLocalFile());
    EXPECT_NE(first, second);

    // The temporary folder's path may itself run through a link, so the expected folder is
    // resolved before it is compared with the path in the returned URL.
    const QString canonicalFolder = QFileInfo(folder()).canonicalFilePath();
    // A lower-case UUID without braces, in groups of 8, 4, 4, 4 and 12 hex digits, then the .m3u8
    // suffix.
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
    // The mask drops the file type but keeps the setuid, setgid and sticky bits, so the mode must
    // be exactly owner-only.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST_F(RecoveryPlaylistFileTest, WritingIntoALinkedFolderFails)
{
    const QString elsewhere = m_temp.path() + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    // The parent is a real folder, which leaves the last path component as the only link the
    // writer can object to.
    ASSERT_TRUE(QDir().mkpath(m_temp.path() + QStringLiteral("/mirvanta")));
    ASSERT_TRUE(QFile::link(elsewhere, folder()));
    FileSystemError error;
    EXPECT_TRUE(writeRecoveryPlaylist(QStringLiteral("#EXTM3U\n"), &error).isEmpty());
    EXPECT_EQ(error.code, ELOOP);
    // Failing is not enough: the link's target must stay empty, so no file may be created there
    // before the link is noticed.
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
}

TEST_F(RecoveryPlaylistFileTest, RemovesOnlyPlaylistsInsideTheFolder)
{
    const QUrl written = writeRecoveryPlaylist(QStringLiteral("#EXTM3U\n"));
    ASSERT_TRUE(written.isLocalFile());
    // Each path misses one condition: the suffix in another case, another suffix, a subfolder, a
    // sibling whose name merely begins with the folder's name, the same folder name under another
    // parent, and a file outside.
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
    // This path starts with the folder's text but climbs two levels to x.m3u8 in the temporary
    // root, the last entry of kept. A plain prefix comparison would delete it.
    removeRecoveryPlaylist(QUrl::fromLocalFile(folder() + QStringLiteral("/../../x.m3u8")));
    removeRecoveryPlaylist(QUrl(QStringLiteral("http://h/hls-recovery/x.m3u8")));
    removeRecoveryPlaylist(std::nullopt);
    // Runs after all the calls that must do nothing, so it also catches a deletion through the
    // climbing path.
    for (const QString& path : kept)
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();

    removeRecoveryPlaylist(written);
    EXPECT_FALSE(QFileInfo::exists(written.toLocalFile()));
    removeRecoveryPlaylist(written);  // already gone: nothing happens
}

// ---- playing the rewritten playlist in mpv ---------------------------------------------------

mpv_node stringNode(const QByteArray& text)
{
    mpv_node node {};
    node.format = MPV_FORMAT_STRING;
    // The node borrows the bytes without copying them, so the QByteArray must outlive it. The cast
    // is needed because the field is a plain char pointer; mpv only reads it when an option is
    // set.
    node.u.string = const_cast<char*>(text.constData());
    return node;
}

// The two servers stand for two hosts, told apart by loopback address. Playing to the end needs
// the decryption key and both segments, so it proves that the rewritten addresses work. The
// recorded requests then show that user agent, referrer and origin reach both hosts while the
// cookie stays with its own.
TEST_F(RecoveryPlaylistFileTest, MpvPlaysTheServedPlaylistWithTheStreamContextOnEveryRequest)
{
    HttpTestServer origin;  // the playlist's own host: the cookie belongs here
    HttpTestServer other;   // a second host with the key and one segment
    ASSERT_TRUE(origin.listen(QStringLiteral("127.0.0.1")));
    ASSERT_TRUE(other.listen(QStringLiteral("127.0.0.2")));
    QTemporaryDir media;
    ASSERT_TRUE(media.isValid());

    const QString keyURL = other.url(QStringLiteral("/b/k.bin")).toString();
    MediaFixtures::HlsStream encrypted;
    encrypted.keyURI = keyURL;  // the key of k.bin, named on the other host
    const std::optional<QString> original = MediaFixtures::writeHlsStream(media.path(), encrypted);
    ASSERT_TRUE(original.has_value()) << "ffmpeg could not make the stream";
    // The replacement below looks for names on a line of their own and would silently change
    // nothing if the generated playlist were laid out differently.
    ASSERT_TRUE(original->contains(QLatin1String("\nseg0.ts"))) << original->toStdString();
    // The second segment moves to the other host; the first stays relative to the playlist.
    QString text = *original;
    text.replace(QLatin1String("\nseg1.ts"), QLatin1Char('\n') + other.url(QStringLiteral("/b/seg1.ts")).toString());
    // Both servers offer the same files, so which one receives a request depends only on the
    // address in the playlist.
    origin.serveFolder("/stream/", media.path());
    other.serveFolder("/b/", media.path());

    // Serves only as the base for relative names: seg0.ts resolves to /stream/seg0.ts. The checks
    // at the end fail if mpv asks for this address.
    const QUrl playlistURL = origin.url(QStringLiteral("/stream/video.php"));
    const std::optional<QString> rewritten = rewriteHLSMediaPlaylist(text, playlistURL);
    ASSERT_TRUE(rewritten.has_value());
    ASSERT_TRUE(rewritten->contains(origin.url(QStringLiteral("/stream/seg0.ts")).toString()));
    const QUrl file = writeRecoveryPlaylist(*rewritten);
    ASSERT_TRUE(file.isLocalFile());
    LocalPlaylistServer endpoint;
    const QUrl served = endpoint.publish(file.toLocalFile());
    ASSERT_FALSE(served.isEmpty());

    const QByteArray userAgent = "MirvantaTest/1.0 (X11; Linux)";
    const QByteArray page = "http://127.0.0.1:" + QByteArray::number(origin.port()) + "/watch?v=1";
    const QByteArray originHeader = "Origin: http://127.0.0.1:" + QByteArray::number(origin.port());
    // FFmpeg compares the domain with host:port as the URL writes it.
    const QByteArray cookies = "sid=s3cret; domain=127.0.0.1:" + QByteArray::number(origin.port()) + "; path=/\n";

    mpv_handle* mpv = mpv_create();
    ASSERT_NE(mpv, nullptr);
    // The null outputs need no display or sound device, and config and load-scripts keep the
    // user's own mpv setup out of the result. These have to be set before mpv_initialize, which is
    // when mpv loads its configuration and scripts.
    for (const auto& [name, value] : std::initializer_list<std::pair<const char*, QByteArray>>{
             {"vo", "null"}, {"ao", "null"}, {"ytdl", "no"}, {"config", "no"}, {"load-scripts", "no"},
             {"demuxer", "lavf"}, {"network-timeout", "5"}, {"user-agent", userAgent}, {"referrer", page}}) {
        ASSERT_GE(mpv_set_option_string(mpv, name, value.constData()), 0) << name;
    }
    // A node array passes the header as one whole item, whereas the string form of a list option
    // is split at commas. The list has no keys, so that pointer is null.
    mpv_node headerItems[] = {stringNode(originHeader)};
    mpv_node_list headerList {1, headerItems, nullptr};
    mpv_node headers {};
    headers.format = MPV_FORMAT_NODE_ARRAY;
    headers.u.list = &headerList;
    ASSERT_GE(mpv_set_option(mpv, "http-header-fields", MPV_FORMAT_NODE, &headers), 0);
    mpv_node cookieValue = stringNode(cookies);
    char cookieKey[] = "cookies";
    char* keys[] = {cookieKey};
    // In a map, keys and values are parallel arrays of the given length. The key lives in a
    // writable array because the field takes plain char pointers.
    mpv_node_list cookieMap {1, &cookieValue, keys};
    mpv_node streamOptions {};
    streamOptions.format = MPV_FORMAT_NODE_MAP;
    streamOptions.u.list = &cookieMap;
    ASSERT_GE(mpv_set_option(mpv, "stream-lavf-o", MPV_FORMAT_NODE, &streamOptions), 0);
    ASSERT_GE(mpv_initialize(mpv), 0);

    // Holds the bytes of the address alive while the command array points at them.
    const QByteArray target = served.toString().toUtf8();
    const char* command[] = {"loadfile", target.constData(), nullptr};
    // Success only means that the command was accepted. Whether the playlist opens and plays is
    // learned from the events below.
    ASSERT_GE(mpv_command(mpv, command), 0);

    // The endpoint answers from this thread, so keep its event loop turning while mpv plays.
    bool loaded = false;
    // mpv's end reasons start at 0, which is end of file, so -1 can mean that playback has not
    // ended. If the 30 seconds run out it is still -1 and the comparison after the loop fails.
    int endReason = -1;
    int endError = 0;
    QElapsedTimer clock;
    clock.start();
    while (endReason < 0 && clock.elapsed() < 30000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Waits up to 10 ms for a first event, then drains the queue without waiting, so the Qt
        // loop gets its turn again quickly.
        for (mpv_event* event = mpv_wait_event(mpv, 0.01); event->event_id != MPV_EVENT_NONE;
             event = mpv_wait_event(mpv, 0)) {
            if (event->event_id == MPV_EVENT_FILE_LOADED)
                loaded = true;
            if (event->event_id == MPV_EVENT_END_FILE) {
                const auto* end = static_cast<mpv_event_end_file*>(event->data);
                // The event's data is valid only until the next mpv_wait_event call, so reason and
                // error are copied out now.
                endReason = end->reason;
                endError = end->error;
            }
        }
    }
    // Returns once the player has shut down, so the request lists read below are no longer
    // growing.
    mpv_terminate_destroy(mpv);

    EXPECT_TRUE(loaded);
    EXPECT_EQ(endReason, MPV_END_FILE_REASON_EOF) << mpv_error_string(endError);

    // The cookie is tied to the first server's address and port, so the second host must not
    // receive it for the segment or for the key.
    const struct {
        HttpTestServer* server;
        QByteArray path;
        bool cookie;
    } expected[] = {
        {&origin, "/stream/seg0.ts", true},
        {&other, "/b/seg1.ts", false},
        {&other, "/b/k.bin", false},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.path.toStdString());
        const QList<HttpTestServer::Request> requests = e.server->requestsTo(e.path);
        // Without this an address that was never requested would pass, because the loop below
        // would have nothing to check.
        EXPECT_FALSE(requests.isEmpty());
        for (const HttpTestServer::Request& r : requests) {
            EXPECT_EQ(r.header("User-Agent"), userAgent);
            EXPECT_EQ(r.header("Referer"), page);
            // The option was given as a whole header line, while the server returns just the
            // value, so the name is put back before comparing.
            EXPECT_EQ("Origin: " + r.header("Origin"), originHeader);
            EXPECT_EQ(r.header("Cookie").contains("sid=s3cret"), e.cookie) << r.header("Cookie").toStdString();
        }
    }
    // Everything mpv asked the hosts for was a segment or the key: the playlist came from us.
    for (const HttpTestServer* server : {&origin, &other}) {
        for (const HttpTestServer::Request& r : server->requests())
            EXPECT_TRUE(r.path.endsWith(".ts") || r.path.endsWith(".bin")) << r.path.toStdString();
    }

    // Withdraws the published address first, then removes the file behind it, so the endpoint is
    // not left offering a deleted playlist.
    endpoint.revoke(served);
    removeRecoveryPlaylist(file);
    EXPECT_FALSE(QFileInfo::exists(file.toLocalFile()));
}

}  // namespace
