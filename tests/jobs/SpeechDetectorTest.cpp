/*
 * Feeds the speech detector synthetic signals, unreadable files and synthesized speech, and
 * compares the segments it returns. Signal builds samples by chained calls, mostly in hops of 256;
 * detect() writes them to a WAV file and runs the detector on it. Expected times are worked out in
 * frames, where frame i covers hops i and i + 1, and at() turns a frame count into seconds.
 */
#include "jobs/SpeechDetector.h"

#include "AudioTestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace AudioTestSupport;
using SileroVAD::VADError;

namespace {

constexpr int64_t hop = 256;  // samples per 16 ms at 16 kHz

// Synthetic job audio: a noise floor (uniform in ±100), loud bursts (a ±8000 square wave, so
// every window touching a burst is loud) and constant levels.
class Signal {
public:
    // The generator state lives in the object, so a later stretch of noise continues the sequence
    // instead of repeating the first one.
    Signal& noise(int64_t samples)
    {
        for (int64_t i = 0; i < samples; ++i) {
            m_seed = m_seed * 1103515245u + 12345u;
            m_samples.push_back(int16_t(int((m_seed >> 16) % 201) - 100));
        }
        return *this;
    }
    Signal& burst(int64_t samples)
    {
        // The sign flips every 16 samples, counted from the start of the whole signal, which gives
        // a 500 Hz wave.
        for (int64_t i = 0; i < samples; ++i)
            m_samples.push_back((m_samples.size() / 16) % 2 ? 8000 : -8000);
        return *this;
    }
    Signal& level(int64_t samples, int16_t value)
    {
        m_samples.insert(m_samples.end(), size_t(samples), value);
        return *this;
    }
    const std::vector<int16_t>& samples() const { return m_samples; }

private:
    std::vector<int16_t> m_samples;
    uint32_t m_seed = 1;
};

class SpeechDetectorTest : public ::testing::Test {
protected:
    QList<VADSegment> detect(const Signal& signal, double mergeGap = 0.5, double maxSegment = 300)
    {
        const QString file = m_dir.filePath(QStringLiteral("audio.wav"));
        EXPECT_TRUE(writeWav(file, signal.samples()));
        return SileroVAD::detectSpeechSegments(QUrl::fromLocalFile(file), mergeGap, maxSegment);
    }

    // ASSERT_EQ keeps the loop from indexing past the shorter list, but it leaves only this
    // function, not the calling test. The 1e-9 margin absorbs rounding in multiples of 0.016.
    static void expectSegments(const QList<VADSegment>& actual, const QList<VADSegment>& expected)
    {
        ASSERT_EQ(actual.size(), expected.size());
        for (qsizetype i = 0; i < actual.size(); ++i) {
            EXPECT_NEAR(actual[i].startTime, expected[i].startTime, 1e-9) << "segment " << i;
            EXPECT_NEAR(actual[i].endTime, expected[i].endTime, 1e-9) << "segment " << i;
        }
    }

    QTemporaryDir m_dir;
};

double at(int64_t hops)
{
    return double(hops) * 0.016;
}

// Two bursts with a silence between them that leaves exactly `gap` non-speech frames: a frame
// is speech when its 512-sample window touches a burst.
TEST_F(SpeechDetectorTest, SilencesBetweenBurstsAreBridgedJoinedOrKept)
{
    struct Case {
        const char* name;
        int64_t lead, burstA, gap, burstB;
        bool joined;
    };
    // In the last case the joined segment would run from frame 1299 to 20145, which is 18,846 hops
    // or 301.536 s. Its lead is longer because more than a tenth of the 21,445 hops must be noise;
    // otherwise the tenth percentile that sets the threshold would come from a burst.
    const Case cases[] = {
        {"30 silent frames are bridged", 100, 200, 30, 200, true},
        {"31 silent frames leave a 0.496 s gap that is joined", 100, 200, 31, 200, true},
        {"32 silent frames leave a 0.512 s gap", 100, 200, 32, 200, false},
        {"31 silent frames, but joined it would pass 300 s", 1300, 9375, 31, 9438, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Signal signal;
        // The silence is one hop longer than the gap, as the frame starting in its last hop
        // already reaches into burst B. With a lead of 100, a burst of 200 and a gap of 32, frames
        // 99 to 299 are speech, 300 to 331 are silent and 332 is speech again.
        signal.noise(c.lead * hop).burst(c.burstA * hop).noise((c.gap + 1) * hop).burst(c.burstB * hop).noise(c.lead * hop);
        // The frame one hop before the burst already touches it, hence the minus 1.
        const double startA = at(c.lead - 1);
        const double endA = at(c.lead + c.burstA);
        const double startB = at(c.lead + c.burstA + c.gap);
        const double endB = at(c.lead + c.burstA + c.gap + 1 + c.burstB);
        if (c.joined)
            expectSegments(detect(signal), {{startA, endB}});
        else
            expectSegments(detect(signal), {{startA, endA}, {startB, endB}});
    }
}

TEST_F(SpeechDetectorTest, LongSegmentsAreCutIntoPiecesOfTheLongestLength)
{
    struct Case {
        const char* name;
        Signal signal;
        QList<VADSegment> expected;
    };
    // In digital silence the threshold is 0 and no level exceeds it; without speech the whole
    // audio counts as one segment, which is then cut at 300 s. 18,750 hops are exactly 300 s. The
    // extra hop in the last case makes a piece that has no gap before it, yet joining it would
    // pass the limit again. The 2,500 hops of noise are over a tenth of the signal and keep the
    // threshold low.
    Case cases[] = {
        {"700 s of digital silence: the whole audio, cut", Signal().level(700 * 16000, 0),
         {{0, 300}, {300, 600}, {600, 700}}},
        {"a 300 s segment stays whole", Signal().burst(18750 * hop).noise(2500 * hop), {{0, 300}}},
        {"a 300.016 s segment leaves a 0.016 s piece that is not joined back",
         Signal().burst(18751 * hop).noise(2500 * hop), {{0, 300}, {300, 300.016}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectSegments(detect(c.signal), c.expected);
    }
}

TEST_F(SpeechDetectorTest, ShortSilencesAtTheEdgesBelongToTheSpeech)
{
    // 0.3 s of noise on each side of 3 s of speech.
    Signal signal;
    // The burst starts at sample 4,800, so frames 0 to 16 are silent, and 18 more follow it. Both
    // runs are shorter than the 0.5 s merge gap and are taken into the segment, which then spans
    // all 57,600 samples, or 3.6 s.
    signal.noise(4800).burst(48000).noise(4800);
    expectSegments(detect(signal), {{0, 3.6}});
}

TEST_F(SpeechDetectorTest, TheThresholdIsThreeTimesTheTenthPercentileAndLevelsMustExceedIt)
{
    // One second: 63 frames, so the noise floor is the sixth-smallest level. Levels of
    // constant samples 32 and 96 are exactly 2^-10 and 3 × 2^-10 in single precision. A 6 frame
    // merge gap keeps the silences on both sides.
    struct Case {
        const char* name;
        int64_t quietStart;  // hops of level 16 at the start
        int16_t loud;        // the level of hops 20 to 39
        bool speech;
    };
    // The rank 5 cases also depend on how the cut-off last frame is measured: it has only 128
    // samples, and padding it with zeros would bring its level down to 16, making that the
    // sixth-smallest and the threshold 48.
    const Case cases[] = {
        {"a level equal to the threshold is not speech", 0, 96, false},
        {"a level just above it is", 0, 97, true},
        // Five frames at level 16 and one between 16 and 32: the sixth-smallest level is
        // 25.3, so the threshold is 75.9 (a rank one lower would give 48, one higher 96).
        {"rank 5 of 63: 70 stays below", 6, 70, false},
        {"rank 5 of 63: 80 is above", 6, 80, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Signal signal;
        signal.level(c.quietStart * hop, 16).level((20 - c.quietStart) * hop, 32).level(20 * hop, c.loud);
        signal.level(16000 - 40 * hop, 32);
        // Frames 19 and 39 are half loud and stay below the threshold: 97 and 32 average to about
        // 72, under 96. Speech is therefore frames 20 to 38. With the default gap of 0.5 s the 20
        // silent frames in front would be absorbed, and the result would look like the one for no
        // speech, which is the whole second.
        if (c.speech)
            expectSegments(detect(signal, 0.1), {{at(20), at(39)}});
        else
            expectSegments(detect(signal, 0.1), {{0, 1}});
    }
}

// Differs from silence, which yields the whole audio as a segment: without samples there is
// nothing to span.
TEST_F(SpeechDetectorTest, EmptyAudioHasNoSegments)
{
    EXPECT_TRUE(detect(Signal()).isEmpty());
}

TEST_F(SpeechDetectorTest, FilesThatAreNotReadableAudioAreRefused)
{
    const QString missing = m_dir.filePath(QStringLiteral("missing.wav"));
    const QString text = m_dir.filePath(QStringLiteral("text.wav"));
    const QString alaw = m_dir.filePath(QStringLiteral("alaw.wav"));
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(1000, 'a'));
    }
    // A well-formed WAV file in another encoding, so it is refused for its format and not as
    // unreadable.
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "sine=duration=1", "-c:a", "pcm_alaw", alaw}));
    for (const auto& [file, expected] : {std::pair{missing, VADError::Case::audioReadFailed},
                                         std::pair{text, VADError::Case::audioReadFailed},
                                         std::pair{alaw, VADError::Case::invalidAudioFormat}}) {
        SCOPED_TRACE(file.toStdString());
        try {
            // Called directly, since detect() would write a signal of its own first.
            SileroVAD::detectSpeechSegments(QUrl::fromLocalFile(file), 0.5, 300);
            ADD_FAILURE() << "no error";
        } catch (const VADError& error) {
            EXPECT_EQ(error.errorCase(), expected);
            EXPECT_EQ(error.localizedDescription(), expected == VADError::Case::audioReadFailed
                                                        ? QStringLiteral("오디오 파일을 읽을 수 없습니다")
                                                        : QStringLiteral("지원하지 않는 오디오 형식입니다"));
        }
    }
}

TEST_F(SpeechDetectorTest, SpokenPhrasesAreFoundWhereTheyAre)
{
    // Two phrases spoken by espeak-ng, 1.5 s apart, at 16 kHz with a faint noise floor.
    const QString first = m_dir.filePath(QStringLiteral("first.wav"));
    const QString second = m_dir.filePath(QStringLiteral("second.wav"));
    const QString spoken = m_dir.filePath(QStringLiteral("spoken.wav"));
    ASSERT_TRUE(runTool(QStringLiteral("espeak-ng"), {"-w", first, "Good morning, this is the first phrase."}));
    ASSERT_TRUE(runTool(QStringLiteral("espeak-ng"), {"-w", second, "And here comes the second one."}));
    // The noise source has no end of its own, so duration=first stops the mix with the speech;
    // normalize=0 keeps amix from scaling its inputs down. The padding puts 1.5 s between the
    // phrases and 1 s after the second.
    ASSERT_TRUE(ffmpeg({"-i", first, "-i", second, "-f", "lavfi", "-i", "anoisesrc=color=white:amplitude=0.002:seed=7",
                        "-filter_complex",
                        "[0:a]aresample=16000,apad=pad_dur=1.5[a];[1:a]aresample=16000[b];"
                        "[a][b]concat=n=2:v=0:a=1,apad=pad_dur=1[s];[s][2:a]amix=inputs=2:duration=first:normalize=0",
                        "-ac", "1", "-ar", "16000", "-c:a", "pcm_s16le", spoken}));
    QString seconds;
    ASSERT_TRUE(runTool(QStringLiteral("soxi"), {"-D", first}, &seconds));
    // The length of the first file stands for the end of its phrase, and the second phrase's file
    // begins 1.5 s later. Silence inside the files is not measured, hence the 0.3 s margins below.
    const double firstEnd = seconds.trimmed().toDouble();

    const QList<VADSegment> segments = SileroVAD::detectSpeechSegments(QUrl::fromLocalFile(spoken), 0.5, 300);
    ASSERT_EQ(segments.size(), 2);
    EXPECT_LT(segments[0].startTime, 0.3);
    EXPECT_NEAR(segments[0].endTime, firstEnd, 0.3);
    EXPECT_NEAR(segments[1].startTime, firstEnd + 1.5, 0.3);
    EXPECT_GT(segments[1].endTime, segments[1].startTime + 1.0);
}

}  // namespace
