#include "platform/JobWorkFolder.h"
#include "support/FileBytes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// XDG_CACHE_HOME (and a runtime folder beside it) in a fresh folder for each test.
class JobWorkFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"XDG_RUNTIME_DIR", "XDG_CACHE_HOME"})
            m_saved.append({name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
        ASSERT_TRUE(QDir().mkpath(m_temp.filePath(u"cache"_s)));
        ASSERT_TRUE(QDir().mkpath(m_temp.filePath(u"runtime"_s)));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_temp.filePath(u"cache"_s)));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_temp.filePath(u"runtime"_s)));
    }
    void TearDown() override
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
    }
    QString jobs() const { return m_temp.filePath(u"cache/mirvanta/jobs"_s); }

    QTemporaryDir m_temp;
    QList<std::pair<const char*, std::optional<QByteArray>>> m_saved;
};

TEST_F(JobWorkFolderTest, FoldersArePrivateUnderTheCacheFolderNeverTheRuntimeFolder)
{
    EXPECT_EQ(JobWorkFolder::parentPath(), jobs());
    FileSystemError error;
    const QString folder = JobWorkFolder::create(u"transcription_a"_s, &error);
    ASSERT_FALSE(folder.isEmpty()) << error.message.toStdString();
    EXPECT_EQ(folder, QFileInfo(jobs()).canonicalFilePath() + u"/transcription_a"_s);
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(jobs()), 0700u);
    EXPECT_FALSE(QFileInfo::exists(m_temp.filePath(u"runtime/mirvanta"_s)));

    // A name taken, or a link planted under it, is refused.
    EXPECT_TRUE(JobWorkFolder::create(u"transcription_a"_s, &error).isEmpty());
    EXPECT_EQ(error.code, EEXIST);
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QFile::link(elsewhere.path(), jobs() + u"/transcription_b"_s));
    EXPECT_TRUE(JobWorkFolder::create(u"transcription_b"_s, &error).isEmpty());
    EXPECT_EQ(error.code, EEXIST);

    // Removing takes the folder with its contents; a link inside goes as a link.
    ASSERT_TRUE(writeFile(elsewhere.filePath(u"keep.txt"_s), "keep"));
    ASSERT_TRUE(QFile::link(elsewhere.path(), folder + u"/chunks"_s));
    EXPECT_TRUE(JobWorkFolder::isHeld(folder));
    JobWorkFolder::remove(folder);
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_FALSE(JobWorkFolder::isHeld(folder));
    EXPECT_TRUE(QFileInfo::exists(elsewhere.filePath(u"keep.txt"_s)));
}

TEST_F(JobWorkFolderTest, TheSweepRemovesOnlyWhatNoRunningProcessHolds)
{
    const QString ours = JobWorkFolder::create(u"transcription_ours"_s);
    ASSERT_FALSE(ours.isEmpty());
    // A killed run's folder: nobody holds its lock.
    const QString stale = jobs() + u"/transcription_stale"_s;
    ASSERT_TRUE(QDir().mkpath(stale + u"/chunks"_s));
    ASSERT_TRUE(writeFile(stale + u"/audio.wav"_s, QByteArray(1000, 'a')));
    // Another running instance's folder: that process holds the lock.
    const QString theirs = jobs() + u"/translation_THEIRS"_s;
    ASSERT_TRUE(QDir().mkpath(theirs));
    QProcess holder;
    // -o: the lock stays with flock itself, so killing it lets the lock go.
    holder.start(u"flock"_s, {u"--exclusive"_s, u"-o"_s, theirs, u"sh"_s, u"-c"_s, u"echo held; exec sleep 30"_s});
    ASSERT_TRUE(holder.waitForReadyRead(10000)) << "flock(1) is needed to hold a lock from another process";
    // A link left in the folder goes as a link; its target stays.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(writeFile(elsewhere.filePath(u"keep.txt"_s), "keep"));
    ASSERT_TRUE(QFile::link(elsewhere.path(), jobs() + u"/transcription_link"_s));

    EXPECT_EQ(JobWorkFolder::removeAbandoned(), 2);
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_FALSE(QFileInfo(jobs() + u"/transcription_link"_s).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(elsewhere.filePath(u"keep.txt"_s)));
    EXPECT_TRUE(QFileInfo(ours).isDir());
    EXPECT_TRUE(QFileInfo(theirs).isDir());

    holder.kill();
    holder.waitForFinished();
    // Once that process is gone, its folder is abandoned too.
    EXPECT_EQ(JobWorkFolder::removeAbandoned(), 1);
    EXPECT_FALSE(QFileInfo::exists(theirs));
    EXPECT_TRUE(QFileInfo(ours).isDir());
    JobWorkFolder::remove(ours);
}

}  // namespace
