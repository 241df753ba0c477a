// Downloads of the HLS forms that sites serve besides plain MPEG-TS: byte ranges of one file,
// fragmented MP4 with an init section (plain and AES-128), and a separate sound rendition.
// The streams are made by the ffmpeg command line in each test.

#include "downloads/DownloadManagerFixture.h"
#include "ui/downloads/DownloadQualitySheet.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace {

using namespace downloadtest;

const QByteArray kKey = "0123456789abcdef";
const QByteArray kIV = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");

// What the test stream is made of: a test picture and a tone.
struct Source {
    QString size = QStringLiteral("160x120");
    QString seconds = QStringLiteral("3");
    QStringList maps{"-map", "0:v", "-map", "1:a"};
    QStringList encoding;  // more output options
};

// Runs ffmpeg in `folder` with `arguments` after the source (a 3 s test picture and 440 Hz tone).
bool makeStream(const QString& folder, const QStringList& arguments, const Source& source = {})
{
    QProcess ffmpeg;
    ffmpeg.setWorkingDirectory(folder);
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList{"-v", "error", "-f", "lavfi", "-i", "testsrc=size=" + source.size + ":rate=10", "-f", "lavfi", "-i",
                             "sine=frequency=440", "-t", source.seconds}
                     + source.maps + QStringList{"-c:v", "libx264", "-g", "10", "-c:a", "aac"} + source.encoding
                     + QStringList{"-f", "hls", "-hls_time", "1", "-hls_playlist_type", "vod"} + arguments);
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) {
        ADD_FAILURE() << "ffmpeg: " << ffmpeg.readAllStandardError().toStdString();
        return false;
    }
    return true;
}

QByteArray fileIn(const QString& folder, const QString& name) { return readFile(folder + QLatin1Char('/') + name); }

void writeIn(const QString& folder, const QString& name, const QByteArray& data)
{
    QFile file(folder + QLatin1Char('/') + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
}

struct Probe {
    double duration = -1;
    QList<QPair<QString, double>> streams;  // codec type, duration
};

Probe probe(const QString& path)
{
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"), {"-v", "error", "-show_entries", "format=duration:stream=codec_type,duration",
                                              "-of", "json", path});
    Probe result;
    if (!ffprobe.waitForFinished(30000) || ffprobe.exitCode() != 0) {
        ADD_FAILURE() << "ffprobe: " << ffprobe.readAllStandardError().toStdString();
        return result;
    }
    const QJsonObject root = QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object();
    result.duration = root.value("format").toObject().value("duration").toString().toDouble();
    for (const QJsonValue& stream : root.value("streams").toArray())
        result.streams.append({stream.toObject().value("codec_type").toString(),
                               stream.toObject().value("duration").toString(QStringLiteral("-1")).toDouble()});
    return result;
}

class DownloadStreamFormsTest : public DownloadManagerTest {
protected:
    void SetUp() override
    {
        DownloadManagerTest::SetUp();
        ASSERT_TRUE(streamDir.isValid());
    }

    QUuid download(DownloadManagerViewModel& model, const QUrl& url, const QString& title)
    {
        const QUuid id = addAndPrepare(model, url, title);
        EXPECT_EQ(statusOf(model, id), Status::pending) << model.download(id)->errorText.toStdString();
        EXPECT_TRUE(model.startDownload(id));
        EXPECT_TRUE(waitForEnd(model, id));
        return id;
    }

    QTemporaryDir streamDir;
};

TEST_F(DownloadStreamFormsTest, AStreamOfByteRangesIsSavedAsItsOneSourceFile)
{
    ASSERT_TRUE(makeStream(streamDir.path(), {"-hls_flags", "single_file", "index.m3u8"}));
    const QByteArray playlist = fileIn(streamDir.path(), "index.m3u8");
    const QByteArray source = fileIn(streamDir.path(), "index.ts");
    ASSERT_TRUE(playlist.contains("#EXT-X-BYTERANGE")) << playlist.toStdString();
    // The same ranges with every offset but the first left out: each follows on from the last.
    QByteArray followOn;
    for (const QByteArray& line : playlist.split('\n')) {
        const bool later = line.startsWith("#EXT-X-BYTERANGE") && !line.endsWith("@0");
        followOn += (later ? line.left(line.indexOf('@')) : line) + '\n';
    }

    struct Case {
        const char* name;
        QByteArray playlist;
        bool serverHonoursRange;
    };
    for (const Case& c : {Case{"ranges asked for and answered", playlist, true},
                          Case{"offsets following on", followOn, true},
                          Case{"a server that answers the whole file", playlist, false}}) {
        SCOPED_TRACE(c.name);
        server.clearRoutes();
        server.clearRequests();
        server.route("/one/index.m3u8", HttpTestServer::Response::text(c.playlist, "application/vnd.apple.mpegurl"));
        HttpTestServer::Response whole = HttpTestServer::Response::text(source, "video/mp2t");
        whole.supportRange = c.serverHonoursRange;
        server.route("/one/index.ts", whole);
        auto model = makeModel();
        const QUuid id = download(*model, server.url("/one/index.m3u8"), QString::fromLatin1(c.name));
        const DownloadItem done = *model->download(id);
        ASSERT_EQ(done.status, Status::completed) << done.errorText.toStdString();
        EXPECT_EQ(done.saveURL->fileName(), QString::fromLatin1(c.name) + QStringLiteral(".ts"));
        EXPECT_EQ(readFile(done.saveURL->toLocalFile()), source);  // 1 x the file, not once per segment
        const auto requests = server.requestsTo("/one/index.ts");
        ASSERT_EQ(requests.size(), 3);
        QList<QByteArray> ranges;
        for (const auto& request : requests)
            ranges.append(request.header("Range"));
        EXPECT_TRUE(ranges.contains("bytes=0-" + QByteArray::number(playlist.mid(playlist.indexOf("BYTERANGE:") + 10).split('@').first().toLongLong() - 1)));
    }

    // A partial answer of another range is a failed try.
    server.clearRoutes();
    server.route("/one/index.m3u8", HttpTestServer::Response::text(playlist));
    server.route("/one/index.ts", [source](const HttpTestServer::Request&) {
        HttpTestServer::Response wrong = HttpTestServer::Response::text(source.left(1000), "video/mp2t");
        wrong.status = 206;
        wrong.header("Content-Range", "bytes 0-999/" + QByteArray::number(source.size()));
        return wrong;
    });
    auto model = makeModel();
    const QStringList before = visibleFiles();
    const QUuid id = download(*model, server.url("/one/index.m3u8"), QStringLiteral("Wrong part"));
    EXPECT_EQ(statusOf(*model, id), Status::failed);
    EXPECT_EQ(model->download(id)->errorText,
              QStringLiteral("Network error: The server sent another part of the file than the one asked for."));
    EXPECT_EQ(visibleFiles(), before);
    // The other segments were waiting for their next try when the download failed; they end
    // once their (5 ms) waits are over and they see it has.
    QTest::qWait(100);
}

// A server that ignores Range would otherwise send the whole file once per range: after its
// first whole answer the file is fetched once more, whole, and every other range is cut from
// that copy.
TEST_F(DownloadStreamFormsTest, AServerThatIgnoresRangeIsReadOnceForAllTheRangesAfterItsFirstAnswer)
{
    constexpr int kRanges = 40;
    constexpr int kRangeBytes = 50 * 188;
    const QByteArray source = transportSegment(5, kRanges * 50);
    QByteArray playlist = "#EXTM3U\n#EXT-X-VERSION:4\n#EXT-X-TARGETDURATION:1\n";
    for (int i = 0; i < kRanges; ++i)
        playlist += "#EXTINF:1,\n#EXT-X-BYTERANGE:" + QByteArray::number(kRangeBytes) + '@' + QByteArray::number(i * kRangeBytes)
            + "\nall.ts\n";
    playlist += "#EXT-X-ENDLIST\n";
    server.route("/w/index.m3u8", HttpTestServer::Response::text(playlist, "application/vnd.apple.mpegurl"));
    struct Case {
        int limit;
        bool endless;  // the file goes on past the last range, without a length
    };
    for (const Case& c : {Case{1, false}, Case{4, false}, Case{4, true}}) {
        SCOPED_TRACE(std::to_string(c.limit) + (c.endless ? " endless" : ""));
        HttpTestServer::Response answer = HttpTestServer::Response::text(source, "video/mp2t");  // Range not honoured
        if (c.endless) {
            answer.streamChunk = source;
            answer.streamLimitBytes = qint64(512) << 20;
        }
        server.clearRoutes();
        server.route("/w/index.m3u8", HttpTestServer::Response::text(playlist, "application/vnd.apple.mpegurl"));
        server.route("/w/all.ts", answer);
        server.clearRequests();
        const qint64 streamedBefore = server.streamedBytes();
        auto model = makeModel();
        model->setSettings(DownloadSettings{c.limit});
        const QUuid id = download(*model, server.url("/w/index.m3u8"), QStringLiteral("Ignored ranges %1").arg(c.limit));
        const DownloadItem done = *model->download(id);
        ASSERT_EQ(done.status, Status::completed) << done.errorText.toStdString();
        EXPECT_EQ(readFile(done.saveURL->toLocalFile()), source);
        // The ranges in flight when the first whole answer came, and the one whole fetch.
        EXPECT_LE(server.requestCount("/w/all.ts"), c.limit + 1);
        EXPECT_GE(server.requestCount("/w/all.ts"), 2);
        // The copy is read as far as the last range: what the socket buffers take beyond it,
        // not the rest of the endless answer.
        if (c.endless) {
            EXPECT_LT(server.streamedBytes() - streamedBefore, qint64(48) << 20);
        }
    }
}

TEST_F(DownloadStreamFormsTest, AFragmentedMP4StreamIsSavedWithItsInitSectionAsMP4)
{
    ASSERT_TRUE(makeStream(streamDir.path(), {"-hls_segment_type", "fmp4", "index.m3u8"}));
    const QByteArray playlist = fileIn(streamDir.path(), "index.m3u8");
    ASSERT_TRUE(playlist.contains("#EXT-X-MAP:URI=\"init.mp4\"")) << playlist.toStdString();
    // The same stream encrypted: the key tag comes before the map, so the init section is
    // encrypted too (with the tag's IV).
    QTemporaryDir encrypted;
    ASSERT_TRUE(encrypted.isValid());
    for (const QString& name : QDir(streamDir.path()).entryList({"*.mp4", "*.m4s"}, QDir::Files))
        writeIn(encrypted.path(), name, encryptAES128CBC(fileIn(streamDir.path(), name), kKey, kIV));
    writeIn(encrypted.path(), "k.bin", kKey);
    QByteArray encryptedPlaylist = playlist;
    encryptedPlaylist.replace("#EXT-X-MAP", "#EXT-X-KEY:METHOD=AES-128,URI=\"k.bin\",IV=0x" + kIV.toHex() + "\n#EXT-X-MAP");
    writeIn(encrypted.path(), "index.m3u8", encryptedPlaylist);

    // The key tag stands before the map, yet the init section is stored in the clear (as
    // packagers that put the key after the map do): it is taken as it is.
    QTemporaryDir clearInit;
    ASSERT_TRUE(clearInit.isValid());
    for (const QString& name : QDir(encrypted.path()).entryList(QDir::Files))
        writeIn(clearInit.path(), name, fileIn(encrypted.path(), name));
    writeIn(clearInit.path(), "init.mp4", fileIn(streamDir.path(), "init.mp4"));

    struct Case {
        const char* name;
        QString folder;
    };
    for (const Case& c : {Case{"plain", streamDir.path()}, Case{"AES-128", encrypted.path()},
                          Case{"AES-128 with a clear init section", clearInit.path()}}) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        server.serveFolder("/f/", c.folder);
        auto model = makeModel();
        const QUuid id = download(*model, server.url("/f/index.m3u8"), QString::fromLatin1(c.name));
        const DownloadItem done = *model->download(id);
        ASSERT_EQ(done.status, Status::completed) << done.errorText.toStdString();
        EXPECT_EQ(done.saveURL->fileName(), QString::fromLatin1(c.name) + QStringLiteral(".mp4"));
        const QByteArray saved = readFile(done.saveURL->toLocalFile());
        EXPECT_EQ(saved.mid(4, 4), QByteArray("ftyp"));
        EXPECT_EQ(server.requestCount("/f/init.mp4"), 1);  // once, however many segments use it
        const Probe probed = probe(done.saveURL->toLocalFile());
        EXPECT_NEAR(probed.duration, 3.0, 0.1);
        EXPECT_EQ(probed.streams.size(), 2);
    }

    // A segment that is no MP4 fragment fails the merge instead of ending in a broken file.
    QTemporaryDir broken;
    ASSERT_TRUE(broken.isValid());
    for (const QString& name : QDir(streamDir.path()).entryList(QDir::Files))
        writeIn(broken.path(), name, fileIn(streamDir.path(), name));
    writeIn(broken.path(), "index1.m4s", QByteArray(4000, 'x'));
    server.serveFolder("/f/", broken.path());
    auto model = makeModel();
    const QStringList before = visibleFiles();
    const QUuid id = download(*model, server.url("/f/index.m3u8"), QStringLiteral("Broken"));
    EXPECT_EQ(statusOf(*model, id), Status::failed);
    EXPECT_TRUE(model->download(id)->errorText.startsWith(QStringLiteral("Merge failed: segment ")))
        << model->download(id)->errorText.toStdString();
    EXPECT_EQ(visibleFiles(), before);
}

// Names only guess a stream's container: fragments named as MPEG-TS, and MPEG-TS named as
// fragments, are received, held to what their first segment is and saved as their bytes show.
TEST_F(DownloadStreamFormsTest, SegmentsNamedAsTheOtherContainerAreSavedAsTheirBytesShow)
{
    struct Case {
        const char* name;
        QStringList arguments;  // for ffmpeg, before the playlist's name
        QStringList renames;    // old suffix, new suffix, ...: in the file names and the playlist
        QString extension;      // of the saved file
        QByteArray magic;       // the saved file's bytes from its fifth on (fragmented MP4) or first (MPEG-TS)
    };
    const QList<Case> cases{
        {"fragments with a map named as MPEG-TS", {"-hls_segment_type", "fmp4"}, {".m4s", ".ts", "init.mp4", "init.ts"},
         QStringLiteral("mp4"), "ftyp"},
        {"MPEG-TS named as fragments", {}, {".ts", ".m4s"}, QStringLiteral("ts"), "\x47"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir made;
        QTemporaryDir served;
        ASSERT_TRUE(made.isValid() && served.isValid());
        ASSERT_TRUE(makeStream(made.path(), c.arguments + QStringList{"index.m3u8"}));
        QByteArray playlist = fileIn(made.path(), "index.m3u8");
        for (qsizetype i = 0; i < c.renames.size(); i += 2)
            playlist.replace(c.renames.at(i).toLatin1(), c.renames.at(i + 1).toLatin1());
        writeIn(served.path(), "index.m3u8", playlist);
        for (const QString& name : QDir(made.path()).entryList(QDir::Files)) {
            QString renamed = name;
            for (qsizetype i = 0; i < c.renames.size(); i += 2) {
                if (renamed.endsWith(c.renames.at(i)))
                    renamed = renamed.chopped(c.renames.at(i).size()) + c.renames.at(i + 1);
            }
            if (name != QLatin1String("index.m3u8"))
                writeIn(served.path(), renamed, fileIn(made.path(), name));
        }
        const bool fragments = c.extension == QLatin1String("mp4");
        ASSERT_EQ(playlist.contains("#EXT-X-MAP:URI=\"init.ts\""), fragments) << playlist.toStdString();
        ASSERT_FALSE(playlist.contains(fragments ? ".m4s" : ".ts\n")) << playlist.toStdString();

        server.clearRoutes();
        server.serveFolder("/n/", served.path());
        auto model = makeModel();
        const QUuid id = download(*model, server.url("/n/index.m3u8"), QString::fromLatin1(c.name));
        const DownloadItem done = *model->download(id);
        ASSERT_EQ(done.status, Status::completed) << done.errorText.toStdString();
        EXPECT_EQ(done.saveURL->fileName(), QString::fromLatin1(c.name) + QLatin1Char('.') + c.extension);
        const QByteArray saved = readFile(done.saveURL->toLocalFile());
        EXPECT_EQ(saved.mid(fragments ? 4 : 0, c.magic.size()), c.magic);
        const Probe probed = probe(done.saveURL->toLocalFile());
        EXPECT_NEAR(probed.duration, 3.0, 0.1);
        EXPECT_EQ(probed.streams.size(), 2);
    }
}

// What the ffmpeg command line says of decoding the whole file: empty when it decodes cleanly.
QString decodeErrors(const QString& path)
{
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-nostdin", "-v", "error", "-i", path, "-f", "null", "-"});
    if (!ffmpeg.waitForFinished(60000))
        return QStringLiteral("ffmpeg did not finish");
    return QString::fromLocal8Bit(ffmpeg.readAll()) + (ffmpeg.exitCode() != 0 ? QStringLiteral("exit code") : QString());
}

TEST_F(DownloadStreamFormsTest, AnInitSectionThatChangesMidStreamEndsInAFileThatPlaysToItsEndOrInAFailure)
{
    // Two fragmented-MP4 streams of 4 s, one after the other behind a discontinuity, each
    // with its own init section; with a separate sound, both tracks change.
    const auto body = [&](const QString& playlistName) -> QByteArray {
        const QByteArray playlist = fileIn(streamDir.path(), playlistName);
        const qsizetype from = playlist.indexOf("#EXT-X-MAP"), to = playlist.indexOf("#EXT-X-ENDLIST");
        return from < 0 || to < 0 ? QByteArray() : playlist.mid(from, to - from);
    };
    // Makes the stream `name` from `source`; the media playlists of its tracks (the picture
    // first), without their heads and ends.
    const auto part = [&](const QString& name, const Source& source, bool separateSound) -> QList<QByteArray> {
        // (%v names each variant's files; a stream of one variant has plain names.)
        const QString variant = separateSound ? QStringLiteral("_%v") : QString();
        const QStringList fmp4{"-hls_segment_type", "fmp4", "-hls_fmp4_init_filename", name + variant + "_init.mp4",
                               "-hls_segment_filename", name + variant + "_%d.m4s"};
        if (!separateSound)
            return makeStream(streamDir.path(), fmp4 + QStringList{name + ".m3u8"}, source) ? QList{body(name + ".m3u8")}
                                                                                          : QList<QByteArray>{};
        const QStringList variants{"-master_pl_name", name + "_master.m3u8", "-var_stream_map",
                                   "a:0,agroup:aud,default:yes v:0,agroup:aud"};
        if (!makeStream(streamDir.path(), variants + fmp4 + QStringList{name + "_%v.m3u8"}, source))
            return {};
        return {body(name + "_1.m3u8"), body(name + "_0.m3u8")};
    };
    const QByteArray head = "#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-TARGETDURATION:1\n#EXT-X-PLAYLIST-TYPE:VOD\n";
    Source first;
    first.seconds = QStringLiteral("4");
    Source larger = first;
    larger.size = QStringLiteral("320x240");
    Source otherRate = first;
    otherRate.encoding = QStringList{"-ar", "22050"};
    const QList<QByteArray> opening = part(QStringLiteral("a"), first, false);
    const QList<QByteArray> separateOpening = part(QStringLiteral("s"), first, true);
    ASSERT_EQ(opening.size(), 1);
    ASSERT_EQ(separateOpening.size(), 2);
    ASSERT_EQ(opening.first().count("#EXTINF"), 4);

    struct Case {
        const char* name;
        Source second;
        bool separateSound;
        QString failure;  // empty: saved whole
    };
    const QList<Case> cases{
        {"a new picture size", larger, false, {}},
        {"a new picture size beside a separate sound", larger, true, {}},
        // Every audio frame's header in MPEG-TS comes from one configuration.
        {"a new sample rate", otherRate, false,
         QStringLiteral("Merge failed: segment 5 begins a new init section whose codec parameters cannot be joined to the ones before it")},
    };
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const Case& c = cases.at(i);
        SCOPED_TRACE(c.name);
        const QString name = QStringLiteral("b") + QString::number(i);
        const QList<QByteArray> rest = part(name, c.second, c.separateSound);
        const QList<QByteArray>& before = c.separateSound ? separateOpening : opening;
        ASSERT_EQ(rest.size(), before.size());
        const QStringList tracks{name + QStringLiteral("_picture.m3u8"), name + QStringLiteral("_sound.m3u8")};
        for (qsizetype t = 0; t < rest.size(); ++t)
            writeIn(streamDir.path(), tracks.at(t),
                    head + before.at(t) + "#EXT-X-DISCONTINUITY\n" + rest.at(t) + "#EXT-X-ENDLIST\n");
        QString entry = tracks.first();
        if (c.separateSound) {
            entry = name + QStringLiteral("_master.m3u8");
            writeIn(streamDir.path(), entry,
                    "#EXTM3U\n#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"main\",DEFAULT=YES,URI=\"" + tracks.last().toUtf8()
                        + "\"\n#EXT-X-STREAM-INF:BANDWIDTH=100000,CODECS=\"avc1.f4000a,mp4a.40.2\",AUDIO=\"aud\"\n"
                        + tracks.first().toUtf8() + "\n");
        }
        server.serveFolder("/d/", streamDir.path());
        auto model = makeModel();
        const QStringList filesBefore = visibleFiles();
        const QUuid id = download(*model, server.url("/d/" + entry), QString::fromLatin1(c.name));
        const DownloadItem done = *model->download(id);
        if (!c.failure.isEmpty()) {
            EXPECT_EQ(done.status, Status::failed);
            EXPECT_EQ(done.errorText, c.failure);
            EXPECT_EQ(visibleFiles(), filesBefore);
            continue;
        }
        ASSERT_EQ(done.status, Status::completed) << done.errorText.toStdString();
        EXPECT_EQ(done.audioRendition.has_value(), c.separateSound);
        EXPECT_EQ(done.saveURL->fileName(), QString::fromLatin1(c.name) + QStringLiteral(".ts"));
        EXPECT_EQ(decodeErrors(done.saveURL->toLocalFile()), QString());
        const Probe probed = probe(done.saveURL->toLocalFile());
        EXPECT_NEAR(probed.duration, 8.0, 0.1);
        ASSERT_EQ(probed.streams.size(), 2);
        for (const auto& [type, duration] : probed.streams)
            EXPECT_NEAR(duration, 8.0, 0.1) << type.toStdString();  // the picture and the sound side by side
        EXPECT_EQ(visibleFiles().filter(QRegularExpression(QStringLiteral("^\\."))), QStringList());  // no part left
    }
}

TEST_F(DownloadStreamFormsTest, ASeparateSoundRenditionIsJoinedWithThePictureIntoOneFile)
{
    struct Case {
        const char* name;
        QStringList arguments;
        QString extension;
        Source source;
        QStringList types;             // the saved file's streams
        std::optional<QString> sound;  // the rendition fetched beside the variant
    };
    const QStringList common{"-master_pl_name", "master.m3u8", "-var_stream_map", "a:0,agroup:aud,default:yes v:0,agroup:aud"};
    Source twoSounds;
    twoSounds.maps = QStringList{"-map", "1:a", "-map", "1:a"};
    const QList<Case> cases{
        {"MPEG-TS", common + QStringList{"-hls_segment_filename", "s_%v_%d.ts", "s_%v.m3u8"}, QStringLiteral("ts"), {},
         {"audio", "video"}, QStringLiteral("audio_0")},
        {"fragmented MP4",
         common + QStringList{"-hls_segment_type", "fmp4", "-hls_fmp4_init_filename", "init.mp4", "-hls_segment_filename",
                              "s_%v_%d.m4s", "s_%v.m3u8"},
         QStringLiteral("mp4"), {}, {"audio", "video"}, QStringLiteral("audio_0")},
        // Each variant is sound and is its group's rendition too: it is saved alone.
        {"sound alone",
         {"-master_pl_name", "master.m3u8", "-var_stream_map", "a:0,agroup:aud a:1,agroup:aud", "-hls_segment_filename",
          "s_%v_%d.ts", "s_%v.m3u8"},
         QStringLiteral("ts"), twoSounds, {"audio"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(makeStream(folder.path(), c.arguments, c.source));
        const QByteArray master = fileIn(folder.path(), "master.m3u8");
        ASSERT_TRUE(master.contains("#EXT-X-MEDIA:TYPE=AUDIO")) << master.toStdString();
        server.clearRequests();
        server.serveFolder("/a/", folder.path());

        class Chooser : public DownloadVariantChooser {
        public:
            QCoro::Task<std::optional<StreamVariant>> chooseVariant(const DownloadItem&, const QList<StreamVariant>& variants) override
            {
                co_return variants.first();
            }
            QCoro::Task<std::optional<StreamVariant>> chooseVariant(const DownloadItem&, const QList<StreamVariant>& variants,
                                                                    const QList<MediaRendition>& renditions) override
            {
                described = DownloadQualitySheet::describe(variants.first(), renditions);
                co_return variants.first();
            }
            QString described;
        } chooser;
        auto model = makeModel();
        model->setVariantChooser(&chooser);
        const QUuid id = download(*model, server.url("/a/master.m3u8"), QString::fromLatin1(c.name));
        const DownloadItem done = *model->download(id);
        ASSERT_EQ(done.status, Status::completed) << done.errorText.toStdString();
        EXPECT_EQ(done.audioRendition.has_value(), c.sound.has_value());
        if (c.sound) {
            EXPECT_TRUE(chooser.described.endsWith(QStringLiteral(" · Audio: ") + *c.sound)) << chooser.described.toStdString();
            EXPECT_EQ(done.audioRendition->name, *c.sound);
        }
        EXPECT_EQ(done.saveURL->fileName(), QString::fromLatin1(c.name) + QLatin1Char('.') + c.extension);
        EXPECT_EQ(server.requestCount("/a/s_0.m3u8"), 1);  // the sound's playlist (or the variant that is sound), once
        EXPECT_EQ(visibleFiles().filter(QRegularExpression(QStringLiteral("^\\."))), QStringList());  // no part left

        const Probe probed = probe(done.saveURL->toLocalFile());
        ASSERT_EQ(probed.streams.size(), c.types.size()) << done.saveURL->toLocalFile().toStdString();
        QStringList types;
        for (const auto& [type, duration] : probed.streams) {
            types.append(type);
            if (duration >= 0) {
                EXPECT_NEAR(duration, 3.0, 0.1) << type.toStdString();
            }
        }
        types.sort();
        EXPECT_EQ(types, c.types);
        EXPECT_NEAR(probed.duration, 3.0, 0.1);
        model->setVariantChooser(nullptr);
    }

    // The quality sheet names the rendition in the variant's row, in each language.
    StreamVariant variant;
    variant.bandwidth = 800000;
    variant.resolution = QStringLiteral("640x360");
    variant.audioGroup = QStringLiteral("aud");
    const QList<MediaRendition> renditions{
        {QStringLiteral("AUDIO"), QStringLiteral("aud"), QStringLiteral("English"), QStringLiteral("en"), false, QUrl("http://127.0.0.1/en.m3u8")},
        {QStringLiteral("AUDIO"), QStringLiteral("aud"), QStringLiteral("Commentary"), QStringLiteral("en"), true, QUrl("http://127.0.0.1/c.m3u8")}};
    EXPECT_EQ(DownloadQualitySheet::describe(variant, renditions), QStringLiteral("640x360 · 800 kbps · Audio: Commentary"));
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::korean);
    EXPECT_EQ(DownloadQualitySheet::describe(variant, renditions), QStringLiteral("640x360 · 800 kbps · 오디오: Commentary"));
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::japanese);
    EXPECT_EQ(DownloadQualitySheet::describe(variant, renditions), QStringLiteral("640x360 · 800 kbps · 音声: Commentary"));
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
    variant.audioGroup.reset();
    EXPECT_EQ(DownloadQualitySheet::describe(variant, renditions), QStringLiteral("640x360 · 800 kbps"));
}

}  // namespace
