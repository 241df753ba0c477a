/*
 * Checks that FrameGrabber returns the right picture for a given time in a video, or an error of
 * the right kind, for local files, HTTP files and HLS streams. The suite set-up runs ffmpeg to
 * write small clips of known colours into one temporary folder, which the tests read and also add
 * files to. A colour check averages a patch of the grabbed image and compares the mean with the
 * expected colour within a tolerance, since lossy coding shifts the values. Web tests use a local
 * server, and those about headers or cookies then examine the requests that it or a proxy
 * recorded.
 */
#include "platform/FrameGrabber.h"

#include "support/HttpTestServer.h"
#include "support/NamedHostProxy.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QTemporaryDir>
#include <QtEndian>

#include <cmath>
#include <memory>

namespace {

// Fixtures are made once per run with the ffmpeg command line.
class FrameGrabberTest : public ::testing::Test {
protected:
    // The order matters: the HLS stream is made from colors.mp4, and the rotated clips from
    // quarter.mp4, so each source must be written first.
    static void SetUpTestSuite()
    {
        s_dir = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(s_dir->isValid());
        // Red, green, blue for one second each at 10 fps, key frames every 2 s (0 s and 2 s).
        ffmpeg({"-f", "lavfi", "-i", "color=c=red:s=160x120:r=10:d=1", "-f", "lavfi", "-i",
                "color=c=green:s=160x120:r=10:d=1", "-f", "lavfi", "-i", "color=c=blue:s=160x120:r=10:d=1",
                "-filter_complex", "[0:v][1:v][2:v]concat=n=3:v=1:a=0", "-c:v", "libx264", "-g", "20",
                "-keyint_min", "20", "-sc_threshold", "0", "-pix_fmt", "yuv420p", path("colors.mp4")});
        // The same as an HLS stream of 1 s MPEG-TS segments; its timestamps start at 1.4 s.
        QDir().mkpath(path(QStringLiteral("hls")));
        // Copying without re-encoding can cut only at key frames, so the cut falls at 2 s: seg0.ts
        // holds red and green, and seg1.ts holds blue. The lookalike-host test relies on blue
        // being in seg1.ts.
        ffmpeg({"-i", path("colors.mp4"), "-c", "copy", "-f", "hls", "-hls_time", "1", "-hls_list_size", "0",
                "-hls_segment_filename", path("hls/seg%d.ts"), path("hls/index.m3u8")});
        // Audio only, and audio with a cover picture: neither has a frame at a time.
        ffmpeg({"-f", "lavfi", "-i", "sine=d=1", path("tone.wav")});
        // The picture is stored as a real video stream in the file, marked attached_pic. Finding a
        // video stream is therefore not enough to tell that there is a frame to grab.
        ffmpeg({"-f", "lavfi", "-i", "sine=d=1", "-f", "lavfi", "-i", "color=c=red:s=64x64:d=0.1", "-map", "0",
                "-map", "1", "-frames:v", "1", "-c:a", "libmp3lame", "-c:v", "mjpeg", "-disposition:v", "attached_pic",
                path("cover.mp3")});
        // A red top-left quarter on blue, to tell each turn and mirror apart.
        ffmpeg({"-f", "lavfi", "-i", "color=c=blue:s=160x120:r=10:d=1,drawbox=x=0:y=0:w=80:h=60:color=red:t=fill",
                "-c:v", "libx264", "-pix_fmt", "yuv420p", path("quarter.mp4")});
        // The mp4 muxer writes the rotate tag as the track's display matrix.
        for (const char* angle : {"90", "180", "270"})
            ffmpeg({"-i", path("quarter.mp4"), "-c", "copy", "-metadata:s:v:0", QStringLiteral("rotate=%1").arg(angle),
                    path(QStringLiteral("rotate%1.mp4").arg(angle))});
    }
    static void TearDownTestSuite() { s_dir.reset(); }

    static QString path(const QString& name) { return s_dir->filePath(name); }
    static QUrl fileUrl(const QString& name) { return QUrl::fromLocalFile(path(name)); }

    // A failed assertion leaves only this helper, so the set-up goes on to its next step. The
    // function has to return void for ASSERT_* to compile.
    static void ffmpeg(QStringList arguments)
    {
        // Each prepend goes in front of the last, so the command line begins with "-v error -y".
        // Only errors are printed, and an existing output file is overwritten without a question
        // that would stall the run.
        arguments.prepend(QStringLiteral("-y"));
        arguments.prepend(QStringLiteral("error"));
        arguments.prepend(QStringLiteral("-v"));
        QProcess process;
        process.start(QStringLiteral("ffmpeg"), arguments);
        ASSERT_TRUE(process.waitForFinished(60000));
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    }

    // A copy of `source` whose video track header carries the given 2×2 part of the display
    // matrix (16.16 fixed point), as a camera writes one.
    static QString withTrackMatrix(const QString& source, const QString& name, int a, int b, int c, int d)
    {
        // The function returns a value, so it uses EXPECT_*, which carries on after a failure. The
        // name comes back so that a case table can build the file in place.
        QFile in(path(source));
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        QByteArray data = in.readAll();
        const qsizetype at = data.indexOf("tkhd");
        EXPECT_GT(at, 0);
        const int version = static_cast<unsigned char>(data[at + 4]);
        // `at` is the box's type code, and 4 bytes on come its version and flags. The matrix lies
        // 40 bytes after those in version 0. Version 1 has 64-bit creation time, modification time
        // and duration, which adds 3 × 4 bytes and gives 52.
        const qsizetype matrix = at + 4 + (version == 1 ? 52 : 40);
        const qint32 values[4] = {a << 16, b << 16, c << 16, d << 16};
        // The matrix is stored in rows of three, a b u, c d v, so offset 8 (u) is skipped. Only
        // existing bytes are overwritten. The file keeps its length, and the sample offsets stored
        // in it stay right.
        const qsizetype offsets[4] = {0, 4, 12, 16};
        for (int i = 0; i < 4; ++i)
            qToBigEndian(values[i], data.data() + matrix + offsets[i]);
        QFile out(path(name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(data);
        return name;
    }

    // The area must be non-empty and lie inside the image, because the sums are divided by its
    // pixel count. QRect's bottom() and right() are inclusive, hence the <=: QRect(60, 40, 40, 40)
    // covers columns 60 to 99.
    static QColor average(const QImage& image, const QRect& area)
    {
        long r = 0, g = 0, b = 0, n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QRgb p = image.pixel(x, y);
                r += qRed(p);
                g += qGreen(p);
                b += qBlue(p);
                ++n;
            }
        return QColor(int(r / n), int(g / n), int(b / n));
    }

    static bool near(const QColor& a, const QColor& b)
    {
        // Applied to each channel on its own. The reference colours differ by at least 128 in some
        // channel, so no measured colour can be near two of them.
        constexpr int tolerance = 40;  // YUV 4:2:0 round trip
        return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
            && std::abs(a.blue() - b.blue()) <= tolerance;
    }

    // Shared by all tests of the suite and valid between set-up and tear-down. Files that tests
    // add need names of their own, as they stay for the tests that run later.
    static std::unique_ptr<QTemporaryDir> s_dir;
};

std::unique_ptr<QTemporaryDir> FrameGrabberTest::s_dir;

const QColor kRed(255, 0, 0);
const QColor kGreen(0, 128, 0);  // lavfi's "green" is #008000
const QColor kBlue(0, 0, 255);

TEST_F(FrameGrabberTest, DecodesTheFrameAtTheExactTime)
{
    struct Case {
        double seconds;
        QColor expected;
    };
    // 0.99 s lies in the last red frame; 1.55 s and 1.95 s sit between key frames, far from 0 s.
    const Case cases[] = {{0.0, kRed},    {0.5, kRed},    {0.99, kRed},  {1.0, kGreen}, {1.55, kGreen},
                          {1.95, kGreen}, {2.0, kBlue},   {2.45, kBlue}, {2.99, kBlue}, {60.0, kBlue}};
    // One const grabber serves every time in the table, so repeated grabs on the same object are
    // covered too. At 1.95 s the closest earlier key frame is at 0 s, so the result must come from
    // decoding onwards: the key frame itself is red. The clip ends at 3 s, and 60 s is expected to
    // give its last frame, not an error.
    const FrameGrabber grabber(fileUrl(QStringLiteral("colors.mp4")));
    for (const Case& c : cases) {
        const FrameGrabber::Result result = grabber.grab(c.seconds);
        ASSERT_TRUE(result.ok()) << c.seconds << ": " << result.error->description.toStdString();
        EXPECT_EQ(result.image.size(), QSize(160, 120)) << c.seconds;
        const QColor centre = average(result.image, QRect(60, 40, 40, 40));
        EXPECT_TRUE(near(centre, c.expected)) << c.seconds << " s gave " << centre.name().toStdString();
    }
}

TEST_F(FrameGrabberTest, AppliesTheDisplayMatrix)
{
    struct Case {
        QString file;
        QSize size;
        QPoint redCorner;  // 0 or 1 per axis: which corner the red quarter ends in
    };
    // The matrix maps x' = a·x + c·y and y' = b·x + d·y. With (-1, 0, 0, 1) x changes sign, so red
    // moves from top left to top right. With (0, 1, 1, 0) the axes swap: the size becomes 120×160
    // and red stays top left. Only these four values are written, not the offset, yet the whole
    // picture must still appear in the image.
    const Case cases[] = {
        {QStringLiteral("quarter.mp4"), {160, 120}, {0, 0}},
        // Turned as ffmpeg's own autorotation turns them (a tag of 90 is a quarter turn back).
        {QStringLiteral("rotate90.mp4"), {120, 160}, {0, 1}},
        {QStringLiteral("rotate180.mp4"), {160, 120}, {1, 1}},
        {QStringLiteral("rotate270.mp4"), {120, 160}, {1, 0}},
        {withTrackMatrix(QStringLiteral("quarter.mp4"), QStringLiteral("mirror.mp4"), -1, 0, 0, 1), {160, 120}, {1, 0}},
        {withTrackMatrix(QStringLiteral("quarter.mp4"), QStringLiteral("transpose.mp4"), 0, 1, 1, 0), {120, 160}, {0, 0}},
    };
    for (const Case& c : cases) {
        const FrameGrabber::Result result = FrameGrabber(fileUrl(c.file)).grab(0.0);
        ASSERT_TRUE(result.ok()) << c.file.toStdString() << ": " << result.error->description.toStdString();
        ASSERT_EQ(result.image.size(), c.size) << c.file.toStdString();
        // Half the expected size, so that each corner can be sampled as a quadrant of the turned
        // image.
        const int w = c.size.width() / 2, h = c.size.height() / 2;
        for (int cx = 0; cx < 2; ++cx)
            for (int cy = 0; cy < 2; ++cy) {
                // Samples the middle of the quadrant, away from the colour border where chroma
                // blends. For 160×120 and corner (1, 0) this is QRect(100, 15, 40, 30).
                const QColor colour = average(result.image, QRect(cx * w + w / 4, cy * h + h / 4, w / 2, h / 2));
                // The other three corners must be blue, so a picture that is red all over fails as
                // well.
                const QColor expected = QPoint(cx, cy) == c.redCorner ? kRed : kBlue;
                EXPECT_TRUE(near(colour, expected))
                    << c.file.toStdString() << " corner " << cx << "," << cy << ": " << colour.name().toStdString();
            }
    }
}

TEST_F(FrameGrabberTest, FailsWithAnErrorForBadInput)
{
    QFile corrupt(path(QStringLiteral("corrupt.mp4")));
    ASSERT_TRUE(corrupt.open(QIODevice::WriteOnly));
    corrupt.write(QByteArray(4096, 'x'));
    // Closing writes out buffered data, so the grabber finds all 4096 bytes on disk.
    corrupt.close();

    struct Case {
        QUrl url;
        double seconds;
        FrameGrabber::Error::Kind kind;
    };
    using Kind = FrameGrabber::Error::Kind;
    // Each row has a single thing wrong with it. The bad times go with a good clip and the bad
    // inputs with time 0, so the expected kind does not depend on which check runs first.
    const Case cases[] = {
        {fileUrl(QStringLiteral("missing.mp4")), 0, Kind::Open},
        {fileUrl(QStringLiteral("corrupt.mp4")), 0, Kind::Open},
        {QUrl(QStringLiteral("ftp://127.0.0.1/clip.mp4")), 0, Kind::UnsupportedURL},
        {QUrl(QStringLiteral("lavfi:color=red")), 0, Kind::UnsupportedURL},
        {QUrl(), 0, Kind::UnsupportedURL},
        {fileUrl(QStringLiteral("tone.wav")), 0, Kind::NoVideo},
        {fileUrl(QStringLiteral("cover.mp3")), 0, Kind::NoVideo},
        {fileUrl(QStringLiteral("colors.mp4")), -1, Kind::InvalidTime},
        {fileUrl(QStringLiteral("colors.mp4")), std::nan(""), Kind::InvalidTime},
    };
    for (const Case& c : cases) {
        const FrameGrabber::Result result = FrameGrabber(c.url).grab(c.seconds);
        // Stops the test on an unexpected success, because the error is dereferenced below.
        ASSERT_FALSE(result.ok()) << c.url.toString().toStdString();
        EXPECT_TRUE(result.image.isNull());
        EXPECT_EQ(result.error->kind, c.kind) << c.url.toString().toStdString();
        EXPECT_FALSE(result.error->description.isEmpty());
    }
    // FFmpeg's own reason is part of the text.
    const auto missing = FrameGrabber(fileUrl(QStringLiteral("missing.mp4"))).grab(0);
    EXPECT_TRUE(missing.error->description.contains(QStringLiteral("No such file"))) << missing.error->description.toStdString();
}

TEST_F(FrameGrabberTest, AsyncGrabDeliversOneResult)
{
    // The grabber is a temporary that is gone once this statement ends, while the work may still
    // be running. The grab must therefore not depend on the object that started it.
    QFuture<FrameGrabber::Result> future = FrameGrabber(fileUrl(QStringLiteral("colors.mp4"))).grabAsync(1.5);
    future.waitForFinished();
    ASSERT_EQ(future.resultCount(), 1);
    const FrameGrabber::Result result = future.result();
    ASSERT_TRUE(result.ok());
    EXPECT_TRUE(near(average(result.image, QRect(60, 40, 40, 40)), kGreen));
}

TEST_F(FrameGrabberTest, WebGrabSendsTheContextAndOnlyScopedCookies)
{
    HttpTestServer server;
    ASSERT_TRUE(server.listen());
    server.serveFolder("/media/", s_dir->path());

    FrameGrabber::WebContext context;
    context.userAgent = QStringLiteral("MirvantaTest/1.0");
    context.referer = QStringLiteral("http://127.0.0.1/page.html");
    // The second value holds a line break, which would start a Cookie header of its own if written
    // out as it is. The whole field is expected to be left out, not just the part after the break.
    context.headerFields = {{"Origin", "http://127.0.0.1"}, {"X-Evil", "a\r\nCookie: stolen=1"}};
    HttpCookie mine{"session", "abc", QStringLiteral("127.0.0.1"), QStringLiteral("/"), false, true, false, {}};
    HttpCookie elsewhere{"other", "zzz", QStringLiteral(".example.com"), QStringLiteral("/"), false, false, false, {}};
    HttpCookie secure{"token", "sss", QStringLiteral("127.0.0.1"), QStringLiteral("/"), true, true, false, {}};
    // Only the first cookie may be sent. The second belongs to another domain, and the third,
    // which has its fifth field set where the first has not, must be held back too.
    context.cookies = {mine, elsewhere, secure};

    const FrameGrabber::Result result = FrameGrabber(server.url(QStringLiteral("/media/colors.mp4")), context).grab(2.5);
    ASSERT_TRUE(result.ok()) << result.error->description.toStdString();
    EXPECT_TRUE(near(average(result.image, QRect(60, 40, 40, 40)), kBlue));

    const auto requests = server.requestsTo("/media/colors.mp4");
    // One grab may take several requests, and each is checked. Without this line the loop would
    // pass on an empty list.
    ASSERT_FALSE(requests.isEmpty());
    for (const auto& request : requests) {
        EXPECT_EQ(request.header("User-Agent"), "MirvantaTest/1.0");
        EXPECT_EQ(request.header("Referer"), "http://127.0.0.1/page.html");
        EXPECT_EQ(request.header("Origin"), "http://127.0.0.1");
        // Comparing the whole header shows both that session was sent and that the other two were
        // not.
        EXPECT_EQ(request.header("Cookie"), "session=abc");
        EXPECT_FALSE(request.hasHeader("X-Evil"));
    }
}

TEST_F(FrameGrabberTest, WebGrabOfAnHlsStreamCountsFromItsStart)
{
    HttpTestServer server;
    ASSERT_TRUE(server.listen());
    server.serveFolder("/hls/", path(QStringLiteral("hls")));
    FrameGrabber::WebContext context;
    context.cookies = {HttpCookie{"session", "abc", QStringLiteral("127.0.0.1"), QStringLiteral("/"), false, true, false, {}}};
    const FrameGrabber grabber(server.url(QStringLiteral("/hls/index.m3u8")), context);

    // With the stream's timestamps starting at 1.4 s, taking 1.5 s as a raw timestamp would land
    // 0.1 s into the video and give red. Green shows that the time is counted from the first
    // frame. In the same way a raw 2.5 s would give green, not blue.
    const struct {
        double seconds;
        QColor expected;
    } cases[] = {{0.2, kRed}, {1.5, kGreen}, {2.5, kBlue}};
    for (const auto& c : cases) {
        const FrameGrabber::Result result = grabber.grab(c.seconds);
        ASSERT_TRUE(result.ok()) << result.error->description.toStdString();
        const QColor centre = average(result.image, QRect(60, 40, 40, 40));
        EXPECT_TRUE(near(centre, c.expected)) << c.seconds << " s gave " << centre.name().toStdString();
    }
    // The playlist's and the segments' requests all carry the cookie.
    int segments = 0;
    for (const auto& request : server.requests()) {
        EXPECT_EQ(request.header("Cookie"), "session=abc") << request.path.toStdString();
        // Adds 1 for a segment and 0 for the playlist.
        segments += request.path.endsWith(".ts");
    }
    // Shows that the cookie check above covered segment requests and not just the playlist.
    EXPECT_GT(segments, 0);
}

TEST_F(FrameGrabberTest, WebGrabKeepsADomainCookieFromALookalikeHost)
{
    // site.test's domain cookie must not reach evilsite.test, where a segment of the stream
    // lives: the name ends the same, but it is another host.
    HttpTestServer server;
    ASSERT_TRUE(server.listen());
    NamedHostProxy proxy;
    ASSERT_TRUE(proxy.listen());
    // Both names lead to the same server, so the host name is the only difference between the
    // requests. The proxy's record is used below because it keeps that name.
    proxy.map(QStringLiteral("site.test"), server.port());
    proxy.map(QStringLiteral("evilsite.test"), server.port());
    proxy.installAsApplicationProxy();
    server.serveFolder("/hls/", path(QStringLiteral("hls")));
    QFile playlist(path(QStringLiteral("hls/index.m3u8")));
    ASSERT_TRUE(playlist.open(QIODevice::ReadOnly));
    QByteArray text = playlist.readAll();
    ASSERT_TRUE(text.contains("seg1.ts"));
    // Only this entry becomes absolute. The other segment stays relative and resolves against
    // site.test, so one playlist spans both hosts.
    text.replace("seg1.ts", "http://evilsite.test/hls/seg1.ts");
    server.route("/hls/mixed.m3u8", HttpTestServer::Response::text(text, "application/vnd.apple.mpegurl"));

    FrameGrabber::WebContext context;
    context.cookies = {HttpCookie{"session", "abc", QStringLiteral(".site.test"), QStringLiteral("/"), false, false, false, {}}};
    const FrameGrabber grabber(QUrl(QStringLiteral("http://site.test/hls/mixed.m3u8")), context);
    // 2.5 s is in the blue part, which is in seg1.ts, so this grab cannot succeed without a
    // request to evilsite.test.
    const FrameGrabber::Result result = grabber.grab(2.5);
    ASSERT_TRUE(result.ok()) << result.error->description.toStdString();
    EXPECT_TRUE(near(average(result.image, QRect(60, 40, 40, 40)), kBlue));

    int evil = 0;
    for (const auto& request : proxy.requests()) {
        if (request.host == "evilsite.test") {
            ++evil;
            EXPECT_FALSE(request.hasHeader("Cookie")) << request.path.toStdString();
        } else {
            EXPECT_EQ(request.host, "site.test");
            // Guards the other direction: sending no cookie at all would also keep it from
            // evilsite.test, but it fails here.
            EXPECT_EQ(request.header("Cookie"), "session=abc") << request.path.toStdString();
        }
    }
    // Without such a request the check for a missing cookie would never have run.
    EXPECT_GT(evil, 0);
}

TEST_F(FrameGrabberTest, WebGrabReportsHttpFailure)
{
    HttpTestServer server;
    ASSERT_TRUE(server.listen());
    server.route("/gone.mp4", HttpTestServer::Response::withStatus(404));
    const auto result = FrameGrabber(server.url(QStringLiteral("/gone.mp4"))).grab(0);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error->kind, FrameGrabber::Error::Kind::Open);
    // An HTTP failure has the same kind as a missing file, so the status in the text is what tells
    // them apart.
    EXPECT_TRUE(result.error->description.contains(QStringLiteral("404"))) << result.error->description.toStdString();
}

}  // namespace
