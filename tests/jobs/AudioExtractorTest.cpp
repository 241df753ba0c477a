/*
 * Runs the extractor on real media made by ffmpeg and inspects the WAV files it writes.
 * SetUpTestSuite builds good, soundless, cut-off and damaged inputs in one shared directory, and
 * the tests read them by name. extract() is for runs that should throw and hands back the error,
 * while extracted() is for runs that should succeed. Results are judged by sample count, by
 * comparison with ffmpeg's own output, and by the strength of known tones. The web stream test
 * serves playlists from a local HTTP server.
 */
#include "jobs/AudioExtractor.h"

#include "jobs/PlatformFailure.h"
#include "support/AwaitBlocking.h"
#include "support/HttpTestServer.h"

#include "AudioTestSupport.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

using namespace AudioTestSupport;

namespace {

using Case = AudioExtractor::AudioExtractorError::Case;

// Media fixtures made once for the suite with the ffmpeg command line.
class AudioExtractorTest : public ::testing::Test {
protected:
    // The steps depend on each other: truncated.mp4 is cut from stereo48k.mp4 and damaged.m4a is
    // made from tone.m4a, so those two must exist first.
    static void SetUpTestSuite()
    {
        s_dir = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(s_dir->isValid());
        // The picture is input 0 in each command that starts with this list, so the sound inputs
        // are numbered from 1 in the -map options.
        const QStringList video{"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=3"};
        const QStringList h264{"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};
        // 3 s of 48 kHz stereo AAC beside H.264: 440 Hz on the left, 660 Hz on the right.
        ASSERT_TRUE(ffmpeg(video + QStringList{"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=3",
                                               "-f", "lavfi", "-i", "sine=frequency=660:sample_rate=48000:duration=3",
                                               "-filter_complex", "[1:a][2:a]join=inputs=2:channel_layout=stereo[a]",
                                               "-map", "0:v", "-map", "[a]"}
                           + h264 + QStringList{"-c:a", "aac", "-movflags", "+faststart", path("stereo48k.mp4")}));
        ASSERT_TRUE(ffmpeg(video + QStringList{"-an"} + h264 + QStringList{path("video-only.mp4")}));
        // Sound that starts 1 s into the video.
        ASSERT_TRUE(ffmpeg(video + QStringList{"-itsoffset", "1", "-f", "lavfi", "-i", "sine=frequency=440:duration=2",
                                               "-map", "0:v", "-map", "1:a"}
                           + h264 + QStringList{"-c:a", "aac", path("late-sound.mp4")}));
        // Two audio tracks, in both orders.
        for (const auto& [name, first, second] :
             {std::tuple{"440-then-880.mp4", 440, 880}, std::tuple{"880-then-440.mp4", 880, 440}}) {
            // The -map options set the order of the tracks. Having both orders shows that the
            // choice goes by position and not by pitch.
            ASSERT_TRUE(ffmpeg(video
                               + QStringList{"-f", "lavfi", "-i", QStringLiteral("sine=frequency=%1:duration=3").arg(first),
                                             "-f", "lavfi", "-i", QStringLiteral("sine=frequency=%1:duration=3").arg(second),
                                             "-map", "0:v", "-map", "1:a", "-map", "2:a"}
                               + h264 + QStringList{"-c:a", "aac", path(name)}));
        }
        // The stereo clip cut off at 60 % of its bytes: its index names samples that are gone.
        QByteArray whole = readAll(path("stereo48k.mp4"));
        ASSERT_FALSE(whole.isEmpty());
        // The faststart option put the index at the front of the clip, so the index survives the
        // cut and only sound and picture data are lost.
        QFile truncated(path("truncated.mp4"));
        ASSERT_TRUE(truncated.open(QIODevice::WriteOnly));
        truncated.write(whole.left(whole.size() * 6 / 10));
        // Audio only, with bytes inside one of its packets overwritten: that packet is damaged.
        ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=3", "-c:a", "aac",
                            "-movflags", "+faststart", path("tone.m4a")}));
        QByteArray tone = readAll(path("tone.m4a"));
        // With the index at the front of the file, the middle of a file this large lies among the
        // audio packets, so the overwritten bytes hit sound data and not the index.
        ASSERT_GT(tone.size(), 10000);
        for (qsizetype i = tone.size() / 2; i < tone.size() / 2 + 64; ++i)
            tone[i] = char(0xFF);
        // Like the truncated file, this one is flushed and closed when its QFile is destroyed at
        // the end of the function, before any test reads it.
        QFile damaged(path("damaged.m4a"));
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write(tone);
        // MPEG-TS, so that the web stream test can serve it as a playlist segment.
        ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=3", "-c:a", "aac", "-f", "mpegts",
                            path("tone.ts")}));
    }
    // Destroying the QTemporaryDir also deletes the media and all that the tests wrote into it.
    static void TearDownTestSuite() { s_dir.reset(); }

    // Usable only between suite set-up and tear-down, since s_dir is null outside that span.
    static QString path(const QString& name) { return s_dir->filePath(name); }
    static QUrl url(const QString& name) { return QUrl::fromLocalFile(path(name)); }

    // Runs the extraction and returns the error it threw, if any.
    template <typename Error>
    static std::optional<Error> extract(const QString& source, const QString& destination,
                                        AudioExtractor::ProgressHandler progress = {})
    {
        // Both a success and an error of another type end in nullopt, the latter after a recorded
        // failure, so callers have to assert that an error came back before they read it.
        try {
            awaitBlocking(AudioExtractor::extractAudio(url(source), url(destination), std::move(progress)));
        } catch (const Error& error) {
            return error;
        } catch (const std::exception& other) {
            ADD_FAILURE() << "unexpected error: " << other.what();
        }
        return std::nullopt;
    }

    // Runs the extraction and tells whether it succeeded, reporting what it threw.
    static bool extracted(const QString& source, const QString& destination,
                          AudioExtractor::ProgressHandler progress = {})
    {
        // Only DescribedError is reported with its text here; any other exception passes to gtest,
        // which fails the test.
        try {
            awaitBlocking(AudioExtractor::extractAudio(url(source), url(destination), std::move(progress)));
            return true;
        } catch (const DescribedError& error) {
            ADD_FAILURE() << "extraction failed: " << error.localizedDescription().toStdString();
        }
        return false;
    }

    // Shared by the whole suite, so a file written by one test is still there for the next. Tests
    // therefore use destination names of their own.
    static inline std::unique_ptr<QTemporaryDir> s_dir;
};

TEST_F(AudioExtractorTest, StereoAt48kHzBecomesMono16kHzWithTheSamplesOfTheFfmpegCommandLine)
{
    // A stale, longer file at the destination is replaced.
    {
        // 500000 bytes is far more than the 96044 expected, so leftovers of the old file would
        // show in the size check.
        QFile stale(path("stereo.wav"));
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write(QByteArray(500000, 'x'));
    }
    QList<double> values;
    // The handler is called on another thread, so the values need the lock while the extraction
    // runs. They are read without it only after the extraction has ended.
    QMutex mutex;
    QThread* mainThread = QThread::currentThread();
    bool offMainThread = true;
    ASSERT_TRUE(extracted("stereo48k.mp4", "stereo.wav", [&](double value) {
        QMutexLocker lock(&mutex);
        values.append(value);
        // One call on the main thread turns this false for good. It starts out true, so it means
        // something only together with the check below that values is not empty.
        offMainThread = offMainThread && QThread::currentThread() != mainThread;
    }));

    const QByteArray file = readAll(path("stereo.wav"));
    // A 44-byte header, then 16000 samples of 2 bytes for each of 3 seconds: 44 + 96000 = 96044.
    EXPECT_EQ(file.size(), 44 + 32000 * 3);
    EXPECT_EQ(file.left(44), header16kMono(32000 * 3));

    ASSERT_TRUE(ffmpeg({"-i", path("stereo48k.mp4"), "-vn", "-ac", "1", "-ar", "16000", "-c:a", "pcm_s16le",
                        path("reference.wav")}));
    // The command line keeps the encoder's padding after the track's end; up to the last few
    // samples, where the resampler's filter sees that padding, the samples are the same.
    const std::vector<int16_t> ours = wavSamples(path("stereo.wav"));
    const std::vector<int16_t> reference = wavSamples(path("reference.wav"));
    // std::equal is given only the start of the reference, so the reference must be at least as
    // long as the part compared.
    ASSERT_GE(reference.size(), ours.size());
    ASSERT_EQ(ours.size(), 48000u);
    // Leaves out the last 32 samples, 2 ms at 16 kHz, and compares the other 47968 exactly.
    const size_t compared = ours.size() - 32;
    EXPECT_TRUE(std::equal(ours.begin(), ours.begin() + compared, reference.begin()));
    // Both channels went into the mix.
    EXPECT_GT(tonePower(ours, 440), 1e3 * tonePower(ours, 550));
    // 550 Hz is in neither channel, so its power serves as the background level for both tones.
    EXPECT_GT(tonePower(ours, 660), 1e3 * tonePower(ours, 550));

    ASSERT_FALSE(values.isEmpty());
    EXPECT_TRUE(offMainThread);
    // Progress stays above 0 and at most 1 and never goes back, though the same value may come
    // twice.
    for (qsizetype i = 0; i < values.size(); ++i) {
        EXPECT_GT(values[i], 0.0);
        EXPECT_LE(values[i], 1.0);
        if (i > 0) {
            EXPECT_GE(values[i], values[i - 1]);
        }
    }
    // The last report has to be close to 1 but need not reach it exactly.
    EXPECT_NEAR(values.last(), 1.0, 0.01);
}

TEST_F(AudioExtractorTest, OnlyTheFirstAudioTrackIsKept)
{
    for (const auto& [source, kept, ignored] :
         {std::tuple{"440-then-880.mp4", 440, 880}, std::tuple{"880-then-440.mp4", 880, 440}}) {
        SCOPED_TRACE(source);
        ASSERT_TRUE(extracted(source, "first.wav"));
        const std::vector<int16_t> samples = wavSamples(path("first.wav"));
        EXPECT_EQ(samples.size(), 3u * 16000);
        // The factor of 1000 leaves no room for a mix of both tracks, in which the two tones would
        // be about equally strong.
        EXPECT_GT(tonePower(samples, kept), 1e3 * tonePower(samples, ignored));
    }
}

TEST_F(AudioExtractorTest, SoundThatStartsLateKeepsItsPlaceOnTheTimeline)
{
    ASSERT_TRUE(extracted("late-sound.mp4", "late.wav"));
    const std::vector<int16_t> samples = wavSamples(path("late.wav"));
    // Allows up to 1000 of the 48000 samples to be missing at the end, and makes sure that the
    // iterators at 14000 and 18000 below are in range.
    ASSERT_GE(samples.size(), 47000u);
    // The sound starts at 1 s, which is sample 16000. Stopping at 14000 and resuming at 18000
    // leaves 0.125 s on each side for the soft edge of the encoded tone.
    const std::vector<int16_t> lead(samples.begin(), samples.begin() + 14000);
    const std::vector<int16_t> tone(samples.begin() + 18000, samples.end());
    EXPECT_TRUE(std::all_of(lead.begin(), lead.end(), [](int16_t s) { return s == 0; }));
    EXPECT_GT(tonePower(tone, 440), 1e3 * tonePower(tone, 550));
}

TEST_F(AudioExtractorTest, AVideoWithoutSoundFailsAndLeavesTheDestinationAlone)
{
    // No file appears...
    auto error = extract<AudioExtractor::AudioExtractorError>("video-only.mp4", "none.wav");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), Case::noAudioTrack);
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("이 파일에는 오디오 트랙이 없습니다"));
    EXPECT_FALSE(QFile::exists(path("none.wav")));

    // ...and one that is there stays as it was.
    {
        QFile kept(path("kept.wav"));
        ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
        kept.write("earlier");
    }
    // The earlier content can survive only if the missing track is noticed before the destination
    // is opened for writing.
    error = extract<AudioExtractor::AudioExtractorError>("video-only.mp4", "kept.wav");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), Case::noAudioTrack);
    EXPECT_EQ(readAll(path("kept.wav")), QByteArray("earlier"));
}

TEST_F(AudioExtractorTest, AFolderAtTheDestinationIsNotRemoved)
{
    ASSERT_TRUE(QDir(s_dir->path()).mkpath("folder.wav"));
    {
        QFile inside(path("folder.wav/keep.txt"));
        ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
        inside.write("mine");
    }
    const auto error = extract<PlatformFailure>("stereo48k.mp4", "folder.wav");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), PlatformFailure::posixDomain);
    // The system's own code for opening a folder as a file has to come through unchanged, and the
    // text names the path. The file inside shows that the folder was not cleared to make room.
    EXPECT_EQ(error->code(), EISDIR);
    EXPECT_TRUE(error->localizedDescription().contains(path("folder.wav")));
    EXPECT_EQ(readAll(path("folder.wav/keep.txt")), QByteArray("mine"));
}

TEST_F(AudioExtractorTest, AFileCutOffMidStreamFailsInsteadOfEndingEarly)
{
    // Cutting the file leaves its start readable, so the extractor must treat running out of data
    // as a failure and not as a normal end.
    const auto error = extract<AudioExtractor::AudioExtractorError>("truncated.mp4", "truncated.wav");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), Case::exportFailed);
    EXPECT_TRUE(error->localizedDescription().startsWith(QStringLiteral("오디오 추출 실패: ")))
        << error->localizedDescription().toStdString();
}

TEST_F(AudioExtractorTest, ADamagedPacketIsSkippedAndTheRestKept)
{
    ASSERT_TRUE(extracted("damaged.m4a", "damaged.wav"));
    // 1024 samples at 48 kHz are 341.3 at 16 kHz, rounded up to 342. Two lost packets cost at most
    // 684, so at least 47316 of the 48000 samples must remain.
    const std::vector<int16_t> samples = wavSamples(path("damaged.wav"));
    // Only the damaged packets (64 bytes touch at most two, 1024 samples at 48 kHz each) are lost.
    EXPECT_GE(samples.size(), 48000u - 2 * 342);
    EXPECT_LE(samples.size(), 48000u);
}

TEST_F(AudioExtractorTest, MediaThatCannotBeOpenedIsReportedAsTheLibraryReportsIt)
{
    for (const char* source : {"missing.mp4", "not-media.mp4"}) {
        SCOPED_TRACE(source);
        QFile junk(path("not-media.mp4"));
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray(4096, '\x01'));
        // Closed before the extraction so that the 4096 bytes are on disk when the extractor opens
        // them.
        junk.close();
        const auto error = extract<PlatformFailure>(source, "unopened.wav");
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), PlatformFailure::mediaDomain);
        EXPECT_NE(error->code(), 0);
        // A source that cannot be opened must fail before the destination is created.
        EXPECT_FALSE(QFile::exists(path("unopened.wav")));
    }
}

TEST_F(AudioExtractorTest, AWebStreamMayNotReachLocalFiles)
{
    HttpTestServer server;
    ASSERT_TRUE(server.listen());
    // Builds a playlist with a single 3 s segment. The end mark tells the reader that no more
    // segments follow, so it does not wait for them. The two playlists differ only in the
    // segment's address.
    const auto playlist = [](const QByteArray& segment) {
        return HttpTestServer::Response::text("#EXTM3U\n#EXT-X-TARGETDURATION:3\n#EXTINF:3.0,\n" + segment
                                                  + "\n#EXT-X-ENDLIST\n",
                                              "application/vnd.apple.mpegurl");
    };
    server.route("/segment.ts", HttpTestServer::Response::text(readAll(path("tone.ts")), "video/mp2t"));
    server.route("/web.m3u8", playlist(server.url("/segment.ts").toEncoded()));
    server.route("/local.m3u8", playlist(QUrl::fromLocalFile(path("tone.ts")).toEncoded()));

    // This run is the control: it proves that the playlist form and the segment work, so the
    // failure of the second playlist comes from its local address.
    try {
        awaitBlocking(AudioExtractor::extractAudio(server.url("/web.m3u8"), url("web.wav")));
    } catch (const DescribedError& error) {
        FAIL() << error.localizedDescription().toStdString();
    }
    EXPECT_GT(tonePower(wavSamples(path("web.wav")), 440), 0);
    EXPECT_GE(wavSamples(path("web.wav")).size(), 47000u);

    // The same playlist naming the file on this machine: FFmpeg may not open it.
    EXPECT_THROW(awaitBlocking(AudioExtractor::extractAudio(server.url("/local.m3u8"), url("local.wav"))),
                 DescribedError);
    // The error alone does not show that nothing was copied. Fewer than 1000 samples is under
    // 0.0625 s, against about 48000 for the whole tone.
    EXPECT_LT(wavSamples(path("local.wav")).size(), 1000u);
}

TEST_F(AudioExtractorTest, ErrorTextsAreKorean)
{
    using E = AudioExtractor::AudioExtractorError;
    // Each text is a fixed Korean prefix followed by the given detail, unchanged.
    EXPECT_EQ(E::readerCreationFailed("x").localizedDescription(), QStringLiteral("오디오 리더 생성 실패: x"));
    EXPECT_EQ(E::writerCreationFailed("y").localizedDescription(), QStringLiteral("오디오 라이터 생성 실패: y"));
    EXPECT_EQ(E::exportFailed(QStringLiteral("쓰기 완료 실패")).localizedDescription(),
              QStringLiteral("오디오 추출 실패: 쓰기 완료 실패"));
}

}  // namespace
