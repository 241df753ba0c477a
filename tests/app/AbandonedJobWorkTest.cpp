// The application's start removes the job work that a killed run left behind.
#include "AppTestSupport.h"

#include "platform/JobWorkFolder.h"
#include "support/ScopedEnvironment.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Points the cache folder at a temporary place so that the start-up cleanup works on a staged job
// folder and not on the user's own.
class AbandonedJobWorkTest : public TempPreferencesTest {
protected:
    void SetUp() override
    {
        TempPreferencesTest::SetUp();
        ASSERT_TRUE(QDir().mkpath(tempPath(u"cache"_s)));
        m_cache.emplace("XDG_CACHE_HOME", QFile::encodeName(tempPath(u"cache"_s)));
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp, so the variable is released before the base
        // fixture is torn down.
        m_cache.reset();
        TempPreferencesTest::TearDown();
    }
    std::optional<ScopedEnvironmentVariable> m_cache;
};

TEST_F(AbandonedJobWorkTest, AStaleWorkFolderIsRemovedAtStart)
{
    const QString stale = JobWorkFolder::path(u"transcription_killed"_s);
    // Gives the stale folder a nested folder and a file, so removing it has to be recursive.
    ASSERT_TRUE(QDir().mkpath(stale + u"/chunks"_s));
    QFile audio(stale + u"/audio.wav"_s);
    ASSERT_TRUE(audio.open(QIODevice::WriteOnly));
    audio.write(QByteArray(4096, 'a'));
    audio.close();
    ASSERT_TRUE(QFileInfo(stale).isDir());

    MediaPlayer::Config config;
    config.videoOutput = "null";
    config.audioOutput = "null";
    // Construction alone must do the cleanup, since no events are processed before the checks.
    MirvantaApp app(config);
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_TRUE(QFileInfo(JobWorkFolder::parentPath()).isDir()) << "the folder of all jobs stays";
}

}  // namespace
