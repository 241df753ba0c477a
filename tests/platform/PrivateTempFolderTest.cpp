/*
 * Checks how a private folder is created, tightened or refused below the user's runtime or cache
 * folder, and which paths count as lying in it. Each test first points the environment at a fresh
 * temporary root, because the class takes its root from there. ensure() then does the work on
 * disk, and the tests compare its result and error code with modes read straight from the file
 * system. holds() is asked about paths afterwards, including after the folder has been swapped for
 * a link. The environment belongs to the whole process, so the fixture puts it back after each
 * test.
 */
#include "platform/PrivateTempFolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Uses lstat, so a link is described itself and not its target. The mask also keeps the set-id and
// sticky bits, so a stray one would fail a comparison with 0700. A missing path gives 0.
mode_t modeOf(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

// Points XDG_RUNTIME_DIR (or, with it unset, XDG_CACHE_HOME) at a fresh folder for each test.
class PrivateTempFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_temp.isValid());
        m_savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        // Tells an unset variable from one set to an empty value, so that restore() can bring back
        // either state.
        m_hadRuntime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
        m_savedCache = qgetenv("XDG_CACHE_HOME");
        m_hadCache = qEnvironmentVariableIsSet("XDG_CACHE_HOME");
        m_root = m_temp.path() + QStringLiteral("/runtime");
        ASSERT_TRUE(QDir().mkpath(m_root));
        // Set for each test anew: the root is looked up when ensure() is called, not once per
        // process.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_root));
    }
    void TearDown() override
    {
        restore("XDG_RUNTIME_DIR", m_hadRuntime, m_savedRuntime);
        restore("XDG_CACHE_HOME", m_hadCache, m_savedCache);
    }
    static void restore(const char* name, bool had, const QByteArray& value)
    {
        if (had)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    // Spells the expected layout out by hand, so a change of the folder names in the class shows
    // up as a failure here.
    QString appFolder() const { return m_root + QStringLiteral("/mirvanta"); }
    QString folder() const { return appFolder() + QStringLiteral("/hls-recovery"); }

    QTemporaryDir m_temp;
    QString m_root;

private:
    QByteArray m_savedRuntime, m_savedCache;
    bool m_hadRuntime = false, m_hadCache = false;
};

TEST_F(PrivateTempFolderTest, CreatesBothLevelsPrivateUnderTheRuntimeFolder)
{
    FileSystemError error;
    const QString path = PrivateTempFolder::ensure(QStringLiteral("hls-recovery"), &error);
    EXPECT_EQ(error.code, 0) << error.message.toStdString();
    // The temporary path may itself run through links, and ensure() returns the resolved form.
    EXPECT_EQ(path, QFileInfo(m_root).canonicalFilePath() + QStringLiteral("/mirvanta/hls-recovery"));
    EXPECT_EQ(modeOf(appFolder()), 0700u);
    EXPECT_EQ(modeOf(folder()), 0700u);
    // An existing sound folder is fine again, and its files stay.
    QFile file(folder() + QStringLiteral("/keep.m3u8"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(PrivateTempFolder::ensure(QStringLiteral("hls-recovery")), path);
    EXPECT_TRUE(file.exists());
}

TEST_F(PrivateTempFolderTest, FallsBackToTheCacheFolderAndCreatesItPrivately)
{
    qunsetenv("XDG_RUNTIME_DIR");
    // Neither "home" nor ".cache" exists yet, so ensure() has to create the root as well.
    const QString cache = m_temp.path() + QStringLiteral("/home/.cache");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
    EXPECT_EQ(PrivateTempFolder::rootDirectory(), cache);
    const QString path = PrivateTempFolder::ensure(QStringLiteral("hls-recovery"));
    // The canonical path of a missing folder is empty, so it can only be taken after ensure() has
    // created the cache folder.
    EXPECT_EQ(path, QFileInfo(cache).canonicalFilePath() + QStringLiteral("/mirvanta/hls-recovery"));
    EXPECT_EQ(modeOf(cache), 0700u);
    EXPECT_EQ(modeOf(path), 0700u);
}

TEST_F(PrivateTempFolderTest, TightensLoosePermissionsOfItsOwnFolders)
{
    ASSERT_TRUE(QDir().mkpath(folder()));
    // Sets the mode with chmod, which ignores the umask; the mode from mkpath would depend on it.
    ASSERT_EQ(::chmod(QFile::encodeName(appFolder()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder()).constData(), 0777), 0);
    // Loose modes on folders the user owns are repaired, unlike the wrong owners and links in the
    // next test, which are refused.
    EXPECT_FALSE(PrivateTempFolder::ensure(QStringLiteral("hls-recovery")).isEmpty());
    EXPECT_EQ(modeOf(appFolder()), 0700u);
    EXPECT_EQ(modeOf(folder()), 0700u);
}

// Each row puts one kind of obstacle in place of a folder and expects a matching errno: ELOOP for
// a link at either level, ENOTDIR for a plain file, EPERM for another owner.
TEST_F(PrivateTempFolderTest, RefusesLinksFilesAndForeignFolders)
{
    struct Case {
        const char* name;
        std::function<void()> prepare;
        int expectedCode;
    };
    const QString elsewhere = m_temp.path() + QStringLiteral("/elsewhere");
    const Case cases[] = {
        {"folder is a link", [&] {
             ASSERT_TRUE(QDir().mkpath(appFolder()));
             ASSERT_TRUE(QFile::link(elsewhere, folder()));
         }, ELOOP},
        {"app folder is a link", [&] {
             ASSERT_TRUE(QFile::link(elsewhere, appFolder()));
         }, ELOOP},
        {"folder is a file", [&] {
             ASSERT_TRUE(QDir().mkpath(appFolder()));
             QFile f(folder());
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         }, ENOTDIR},
        {"folder of another user", [&] {
             ASSERT_TRUE(QDir().mkpath(folder()));
             // Only reached as root, so the new owner is not the user running the test.
             ASSERT_EQ(::chown(QFile::encodeName(folder()).constData(), 65534, 65534), 0);
         }, EPERM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.expectedCode == EPERM && ::geteuid() != 0) {
            std::printf("skipped '%s': giving a folder away needs root\n", c.name);
            continue;
        }
        QDir(appFolder()).removeRecursively();
        // The recursive removal handles a real folder; this takes away a link or file left at the
        // same path by the row before.
        QFile::remove(appFolder());
        QDir(elsewhere).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(elsewhere));
        // 0755 differs from the 0700 that ensure() applies, so a change made through a link would
        // be visible on the target.
        ASSERT_EQ(::chmod(QFile::encodeName(elsewhere).constData(), 0755), 0);
        c.prepare();

        FileSystemError error;
        EXPECT_TRUE(PrivateTempFolder::ensure(QStringLiteral("hls-recovery"), &error).isEmpty());
        EXPECT_EQ(error.code, c.expectedCode) << error.message.toStdString();
        EXPECT_FALSE(error.message.isEmpty());
        // A link's target is neither used nor changed.
        EXPECT_EQ(modeOf(elsewhere), 0755u);
        EXPECT_TRUE(QDir(elsewhere).isEmpty());
    }
}

TEST_F(PrivateTempFolderTest, RefusesNamesThatAreNotOneComponent)
{
    // Used as a path part, each of these would name the app folder itself, its parent or something
    // two levels down.
    for (const char* name : {"", "a/b", "..", "."}) {
        SCOPED_TRACE(name);
        FileSystemError error;
        EXPECT_TRUE(PrivateTempFolder::ensure(QString::fromLatin1(name), &error).isEmpty());
        EXPECT_EQ(error.code, EINVAL);
    }
    // The name is refused before its first part is created.
    EXPECT_FALSE(QFileInfo::exists(appFolder() + QStringLiteral("/a")));
}

TEST_F(PrivateTempFolderTest, HoldsOnlyFilesDirectlyInTheRealFolder)
{
    const QString name = QStringLiteral("hls-recovery");
    EXPECT_FALSE(PrivateTempFolder::holds(name, folder() + QStringLiteral("/x.m3u8")))
        << "a missing folder holds nothing";
    ASSERT_FALSE(PrivateTempFolder::ensure(name).isEmpty());
    // Has to exist so that the path through "sub/.." can be resolved.
    ASSERT_TRUE(QDir().mkpath(folder() + QStringLiteral("/sub")));
    // Begins with the same text as the real folder, so a comparison by string prefix alone would
    // wrongly accept it.
    ASSERT_TRUE(QDir().mkpath(appFolder() + QStringLiteral("/hls-recovery-old")));
    ASSERT_TRUE(QDir().mkpath(m_temp.path() + QStringLiteral("/other/hls-recovery")));

    // No a.m3u8 is created, so the answer depends on the folder a path resolves to and not on the
    // file being there.
    const struct {
        QString path;
        bool held;
    } cases[] = {
        {folder() + QStringLiteral("/a.m3u8"), true},
        {folder() + QStringLiteral("/sub/../a.m3u8"), true},
        {folder() + QStringLiteral("/sub/a.m3u8"), false},
        {appFolder() + QStringLiteral("/hls-recovery-old/a.m3u8"), false},
        {m_temp.path() + QStringLiteral("/other/hls-recovery/a.m3u8"), false},
        {folder() + QStringLiteral("/../a.m3u8"), false},
        {folder(), false},
        {folder() + QStringLiteral("/.."), false},
        {QString(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(PrivateTempFolder::holds(name, c.path), c.held);
    }

    // Once the folder is swapped for a link to another folder, nothing in it is held.
    const QString moved = m_temp.path() + QStringLiteral("/moved");
    ASSERT_TRUE(QDir().rename(folder(), moved));
    // The old path now leads to the same contents through a link, so only a check of the folder
    // itself can tell the difference.
    ASSERT_TRUE(QFile::link(moved, folder()));
    EXPECT_FALSE(PrivateTempFolder::holds(name, folder() + QStringLiteral("/a.m3u8")));
}

}  // namespace
