/*
 * Runs the audio splitter on WAV files made in a temporary directory and checks where it cuts,
 * which samples land in the chunk files, what meta.json records and which errors come out. The
 * fixture makes the input: pseudo-random samples where the bytes matter, sparse silence where only
 * the plan does. split() then blocks until the chunks folder is filled or an error is thrown, and
 * the manifest is read back from disk, so the returned results and the written record are checked
 * separately.
 */
#include "jobs/AudioSplitter.h"

#include "jobs/PlatformFailure.h"
#include "jobs/TranscriptionChunkManifest.h"
#include "support/AwaitBlocking.h"

#include "AudioTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

using namespace AudioTestSupport;
using SileroVAD::VADError;

namespace {

// GoogleTest builds a new fixture for each test, so tests share no files. Within one test,
// repeated split() calls write to the same chunks folder.
class AudioSplitterTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QString chunks() const { return path(QStringLiteral("chunks")); }

    // `seconds` of distinct samples (so any misplaced byte shows), as audio.wav.
    QString audio(double seconds)
    {
        std::vector<int16_t> samples(size_t(std::llround(seconds * 16000)));
        // The fixed seed repeats the same samples on every run. The upper 16 bits are taken
        // because the low bits of such a generator repeat after short periods.
        uint32_t seed = 99;
        for (int16_t& sample : samples) {
            seed = seed * 1664525u + 1013904223u;
            sample = int16_t(seed >> 16);
        }
        EXPECT_TRUE(writeWav(path("audio.wav"), samples));
        return path("audio.wav");
    }

    // `seconds` of silence, as a sparse file: long inputs cost nothing to make.
    QString silence(double seconds)
    {
        const qint64 bytes = std::llround(seconds * 16000) * 2;
        QFile file(path("silence.wav"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(header16kMono(quint32(bytes)));
        // Growing the file past its 44-byte header adds bytes that read as zero; 0 s leaves the
        // header alone.
        EXPECT_TRUE(file.resize(44 + bytes));
        return file.fileName();
    }

    // By default a cut is sought within 45 s of the 180 s target, and a rest of up to 30 s joins
    // the chunk before it. Errors from the splitter must pass through this call, as the failure
    // tests catch them around it.
    QList<SplitChunkResult> split(const QString& audioPath, const QList<VADSegment>& segments, double target = 180,
                                  double window = 45, double overlap = 5, double minLast = 30)
    {
        return awaitBlocking(SileroVAD::splitAudio(QUrl::fromLocalFile(audioPath), segments,
                                                   QUrl::fromLocalFile(chunks()), target, window, overlap, minLast));
    }

    // Keeps just the spans between cuts, without the overlap, so they can be compared with a plain
    // list.
    static QList<VADSegment> cores(const QList<SplitChunkResult>& results)
    {
        QList<VADSegment> list;
        for (const SplitChunkResult& result : results)
            list.append({result.metadata.startTime, result.metadata.endTime});
        return list;
    }

    // A missing file reaches the decoder as empty bytes, since readAll returns those when it
    // cannot open a file.
    std::optional<TranscriptionChunkManifest> manifest() const
    {
        return TranscriptionChunkManifest::decode(readAll(QDir(chunks()).filePath("meta.json")));
    }

    QTemporaryDir m_dir;
};

TEST_F(AudioSplitterTest, ChunksEndAfterSpeechAndHoldTheirSourceSamplesExactly)
{
    const QString source = audio(400);
    // Given out of order: the plan sorts them, the manifest keeps them as given.
    const QList<VADSegment> segments{{185.0, 398.0}, {2.0, 170.4}, {171.2, 183.6}};
    const QList<SplitChunkResult> results = split(source, segments);

    // The first cut aims at 180: the end at 183.6 is nearer than the one at 170.4 and is rounded
    // up to 184. The next aims at 364 and finds 398 within 45 s; the 2 s left over are folded in,
    // giving 400. The 5 s overlap extends the audio on both sides of the cut, to 189 and back to
    // 179.
    const QList<TranscriptionChunkMetadata> expected{
        {0, "chunk_0000.wav", 0, 184, 189, 0, 189000},
        {1, "chunk_0001.wav", 184, 400, 221, 179000, 400000},
    };
    ASSERT_EQ(results.size(), 2);
    const QByteArray data = readAll(source).mid(44);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(results[i].metadata, expected[i]);
        EXPECT_EQ(results[i].url, QUrl::fromLocalFile(QDir(chunks()).filePath(expected[i].audioFileName)));
        const QByteArray chunk = readAll(results[i].url.toLocalFile());
        // A second takes 32,000 bytes and a millisecond 32, so chunk 1 holds 221 × 32,000 =
        // 7,072,000 bytes, copied from offset 179,000 × 32 = 5,728,000 of the data.
        const qsizetype bytes = qsizetype(expected[i].duration * 32000);
        EXPECT_EQ(chunk.left(44), header16kMono(quint32(bytes)));
        EXPECT_TRUE(chunk.mid(44) == data.mid(expected[i].sourceStartTimeMS * 32, bytes));
    }

    const auto written = manifest();
    ASSERT_TRUE(written);
    EXPECT_EQ(written->version, 2);
    EXPECT_EQ(written->targetChunkDuration, 180);
    EXPECT_EQ(written->vadSegments, segments);
    EXPECT_EQ(written->chunks, expected);
}

// Cuts fall on whole seconds: on a speech boundary, rounded up, where one is in reach, otherwise
// on the target itself.
TEST_F(AudioSplitterTest, PlansCutsAtTheRulesForTargetWindowAndLastChunk)
{
    struct Case {
        const char* name;
        double duration;
        QList<VADSegment> segments;
        double target, window, minLast;
        QList<VADSegment> expected;
        // The manifest drops the fraction of the target while the plan does not: 180.5 is planned
        // as 181 but recorded as 180, and 0.4 as 1 but recorded as 0.
        qint64 manifestTarget;
    };
    // An end at 1.001 gives a cut at 2, and later targets count from there: 5, 8, then the end at
    // 10. Ends at 175 and 185 are both 5 s from the target, so the segment's start decides, not
    // its place in the list. A window below 5 s is widened to 5: 184.9 is 4.9 s away and is taken,
    // 185.5 is not.
    const Case cases[] = {
        {"no speech: whole multiples of the target", 400, {}, 180, 45, 30, {{0, 180}, {180, 360}, {360, 400}}, 180},
        {"a 10 s rest is folded", 370, {}, 180, 45, 30, {{0, 180}, {180, 370}}, 180},
        {"a last chunk of exactly 30 s is folded", 210, {}, 180, 45, 30, {{0, 210}}, 180},
        {"one of 31 s stays", 211, {}, 180, 45, 30, {{0, 180}, {180, 211}}, 180},
        {"a single chunk is never folded", 20, {}, 180, 45, 30, {{0, 20}}, 180},
        {"a target of 0.4 s counts as 1 s", 3, {}, 0.4, 45, 0, {{0, 1}, {1, 2}, {2, 3}}, 0},
        {"a target of 180.5 s counts as 181 s", 400, {}, 180.5, 45, 30, {{0, 181}, {181, 362}, {362, 400}}, 180},
        {"an end just 1 s after the start is no candidate", 10, {{0.2, 1.0}}, 3, 5, 0,
         {{0, 3}, {3, 6}, {6, 9}, {9, 10}}, 3},
        {"an end a little later is", 10, {{0.2, 1.001}}, 3, 5, 0, {{0, 2}, {2, 5}, {5, 8}, {8, 10}}, 3},
        {"equally near ends: the earlier-starting segment wins", 200, {{150, 175}, {100, 185}}, 180, 45, 0,
         {{0, 185}, {185, 200}}, 180},
        {"the same the other way round", 200, {{100, 175}, {150, 185}}, 180, 45, 0, {{0, 175}, {175, 200}}, 180},
        {"without an end in reach, a start serves", 200, {{178.3, 250}}, 180, 45, 0, {{0, 179}, {179, 200}}, 180},
        {"a 3 s window searches 5 s", 200, {{100, 184.9}}, 180, 3, 0, {{0, 185}, {185, 200}}, 180},
        {"but not further", 200, {{100, 185.5}}, 180, 3, 0, {{0, 180}, {180, 200}}, 180},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<SplitChunkResult> results = split(silence(c.duration), c.segments, c.target, c.window, 5, c.minLast);
        EXPECT_EQ(cores(results), c.expected);
        // Ends the whole test when nothing came back, since first() and last() may not be called
        // on an empty list.
        ASSERT_FALSE(results.isEmpty());
        EXPECT_EQ(results.first().metadata.sourceStartTimeMS, 0);
        EXPECT_EQ(results.last().metadata.sourceEndTimeMS, qint64(c.duration * 1000));
        const auto written = manifest();
        ASSERT_TRUE(written);
        EXPECT_EQ(written->targetChunkDuration, c.manifestTarget);
        EXPECT_EQ(written->chunks.size(), results.size());
    }
}

// A header without samples is valid input. The segments are recorded as given, even though this
// one lies beyond the end of the audio.
TEST_F(AudioSplitterTest, NoAudioMeansNoChunksButAManifest)
{
    const QList<VADSegment> segments{{1, 2}};
    EXPECT_TRUE(split(silence(0), segments).isEmpty());
    const auto written = manifest();
    ASSERT_TRUE(written);
    EXPECT_TRUE(written->chunks.isEmpty());
    EXPECT_EQ(written->vadSegments, segments);
    EXPECT_FALSE(QFile::exists(QDir(chunks()).filePath("chunk_0000.wav")));
}

TEST_F(AudioSplitterTest, ChunkFilesAndTheManifestOfAnEarlierRunAreReplaced)
{
    ASSERT_TRUE(QDir().mkpath(chunks()));
    for (const char* name : {"chunk_0000.wav", "meta.json"}) {
        QFile old(QDir(chunks()).filePath(name));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // Larger than the 640,044 bytes of the new 20 s chunk, so overwriting without truncating
        // would leave a tail of old bytes.
        old.write(QByteArray(2'000'000, 'o'));
    }
    const QString source = audio(20);
    const QList<SplitChunkResult> results = split(source, {});
    ASSERT_EQ(results.size(), 1);
    // One chunk spans the whole 20 s, so its file must equal the source byte for byte, header
    // included.
    EXPECT_EQ(readAll(results[0].url.toLocalFile()), readAll(source));
    const auto written = manifest();
    ASSERT_TRUE(written);
    EXPECT_EQ(written->chunks, QList<TranscriptionChunkMetadata>{results[0].metadata});
}

TEST_F(AudioSplitterTest, AChunkThatCannotBeWrittenWholeFailsTheSplit)
{
    // Made before the limit is set, since its 12.8 MB would exceed it too.
    const QString source = audio(400);
    // A file size limit of 1 MB: the first chunk (6 MB) is cut off by the system part-way.
    struct rlimit previous {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    // Passing the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write fails with an error instead.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = previous;
    // Only the soft limit is lowered, so an unprivileged process can raise it again.
    limited.rlim_cur = 1'000'000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    std::optional<VADError> error;
    try {
        split(source, {});
    } catch (const VADError& e) {
        error = e;
    }
    // Restored ahead of the assertions, because a failed ASSERT returns at once and the limit
    // applies to the whole process.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), VADError::Case::splitFailed);
    EXPECT_TRUE(error->localizedDescription().startsWith(QStringLiteral("오디오 분할 실패: chunk_0000.wav")))
        << error->localizedDescription().toStdString();
    // An incomplete set of chunks must not be described by a manifest.
    EXPECT_FALSE(QFile::exists(QDir(chunks()).filePath("meta.json")));
}

TEST_F(AudioSplitterTest, AudioThatIsNotAJobFileIsRefused)
{
    // A WAVE file without a data chunk, and one at another rate.
    {
        QFile noData(path("no-data.wav"));
        ASSERT_TRUE(noData.open(QIODevice::WriteOnly));
        // The first 36 bytes stop right before the data tag. Leaving the inner scope closes the
        // file, so its bytes are written out before the splitter reads it.
        noData.write(header16kMono(0).left(36));
    }
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "sine=duration=1:sample_rate=44100", "-c:a", "pcm_s16le", path("44k.wav")}));
    for (const auto& [name, expected, description] :
         {std::tuple{"no-data.wav", VADError::Case::splitFailed, "오디오 분할 실패: 오디오 트랙 없음"},
          std::tuple{"44k.wav", VADError::Case::invalidAudioFormat, "지원하지 않는 오디오 형식입니다"}}) {
        SCOPED_TRACE(name);
        try {
            split(path(name), {});
            ADD_FAILURE() << "no error";
        } catch (const VADError& error) {
            EXPECT_EQ(error.errorCase(), expected);
            EXPECT_EQ(error.localizedDescription(), QString::fromUtf8(description));
        }
    }
    // A missing file surfaces as PlatformFailure here, whereas the speech detector reports it as a
    // VADError.
    EXPECT_THROW(split(path("missing.wav"), {}), PlatformFailure);
}

// Four digits are a minimum width: 12 is padded to 0012, while 10000 keeps all five.
TEST_F(AudioSplitterTest, ChunkFileNamesHaveAtLeastFourDigits)
{
    EXPECT_EQ(SileroVAD::chunkFileName(0), QStringLiteral("chunk_0000.wav"));
    EXPECT_EQ(SileroVAD::chunkFileName(12), QStringLiteral("chunk_0012.wav"));
    EXPECT_EQ(SileroVAD::chunkFileName(10000), QStringLiteral("chunk_10000.wav"));
}

}  // namespace
