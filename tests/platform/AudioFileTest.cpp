/*
 * Checks the PCM WAVE reader against files that ffmpeg writes on the spot, so the ffmpeg program
 * has to be on the path. The fixture's make method renders one known signal in whatever encoding a
 * test asks for, and the tests then compare format, frame count and samples with what that signal
 * must give. Opening returns an optional error, which is why a false result means success here.
 */
#include "platform/AudioFile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <vector>

namespace {

class AudioFileTest : public ::testing::Test {
protected:
    // The output options go between the input and the path, where ffmpeg applies them to the
    // output file. The signal lasts 2 s at 8000 Hz, so 16000 frames; the ramp starts at -1,
    // crosses 0 at frame 8000 and ends just below 1.
    QString make(const QString& name, const QStringList& output)
    {
        const QString path = m_dir.filePath(name);
        QProcess ffmpeg;
        // A slow ramp on the first channel, silence on the second: the first channel is read.
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     QStringList{"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                 "aevalsrc=exprs='(n/8000)-1|0':sample_rate=8000:duration=2"}
                         + output + QStringList{path});
        EXPECT_TRUE(ffmpeg.waitForFinished(60000));
        EXPECT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
        return path;
    }

    QTemporaryDir m_dir;
};

TEST_F(AudioFileTest, ReadsTheFirstChannelOfEveryCommonPCMLayoutAsFloat)
{
    struct Case {
        const char* codec;
        AudioFile::SampleFormat format;
        double precision;
    };
    // The tolerance follows the sample width: 1/64 is two steps of an 8-bit sample and 1/16384 two
    // steps of a 16-bit one.
    const Case cases[] = {
        {"pcm_u8", AudioFile::SampleFormat::uint8, 1.0 / 64},
        {"pcm_s16le", AudioFile::SampleFormat::int16, 1.0 / 16384},
        {"pcm_s24le", AudioFile::SampleFormat::int24, 1e-6},
        {"pcm_s32le", AudioFile::SampleFormat::int32, 1e-6},
        {"pcm_f32le", AudioFile::SampleFormat::float32, 1e-6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codec);
        const QString path = make(QStringLiteral("%1.wav").arg(c.codec), {"-c:a", c.codec});
        AudioFile file;
        ASSERT_FALSE(file.open(path));
        EXPECT_EQ(file.format().sampleRate, 8000);
        EXPECT_EQ(file.format().channels, 2);
        EXPECT_EQ(file.format().sampleFormat, c.format);
        EXPECT_FALSE(file.format().isJobFormat());
        ASSERT_EQ(file.frameCount(), 16000);
        std::vector<float> samples(20000);
        // Two reads: the second carries on where the first stopped.
        ASSERT_EQ(file.readFirstChannel(samples.data(), 6000), 6000);
        // Asks for 14000 frames when only 10000 are left: the count returned is what was read, and
        // a further read gives 0.
        ASSERT_EQ(file.readFirstChannel(samples.data() + 6000, 14000), 10000);
        EXPECT_EQ(file.readFirstChannel(samples.data(), 10), 0);
        for (int i = 0; i < 16000; i += 1999)
            EXPECT_NEAR(samples[size_t(i)], std::min(i / 8000.0 - 1, 32767.0 / 32768), c.precision) << i;
    }
}

TEST_F(AudioFileTest, KnowsJobFilesAndTrustsOnlyTheBytesThatAreThere)
{
    const QString path = make(QStringLiteral("job.wav"), {"-ac", "1", "-ar", "16000", "-c:a", "pcm_s16le"});
    {
        AudioFile file;
        ASSERT_FALSE(file.open(path));
        EXPECT_TRUE(file.format().isJobFormat());
        EXPECT_EQ(file.frameCount(), 32000);
        EXPECT_DOUBLE_EQ(file.duration(), 2.0);
    }
    // Cut short behind the header's back: the length is what the file holds.
    QFile cut(path);
    // A mono 16-bit frame takes 2 bytes, so losing 1001 bytes removes 500 whole frames and half of
    // another. The half frame does not count, which leaves 32000 - 501 = 31499.
    ASSERT_TRUE(cut.resize(cut.size() - 1001));
    AudioFile file;
    ASSERT_FALSE(file.open(path));
    EXPECT_EQ(file.frameCount(), 32000 - 501);
}

TEST_F(AudioFileTest, RefusesWhatIsNotPCMWave)
{
    const QString text = m_dir.filePath(QStringLiteral("text.wav"));
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A RIFF container whose form type is AVI instead of WAVE, so the first four bytes alone
        // are not enough to accept a file. The enclosing block closes the file, and so flushes it,
        // before the reader opens it.
        file.write("RIFF....AVI LIST");
    }
    struct Case {
        QString path;
        AudioFile::Error::Kind kind;
    };
    const Case cases[] = {
        {m_dir.filePath(QStringLiteral("missing.wav")), AudioFile::Error::Kind::open},
        {m_dir.path(), AudioFile::Error::Kind::open},
        {text, AudioFile::Error::Kind::notWave},
        {make(QStringLiteral("mulaw.wav"), {"-c:a", "pcm_mulaw"}), AudioFile::Error::Kind::unsupportedFormat},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        AudioFile file;
        const auto error = file.open(c.path);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind, c.kind);
        EXPECT_FALSE(file.isOpen());
    }
}

}  // namespace
