/*
 * Runs StoredFile's replace, append, keepAsBackup and restoreBackup on real files, each test in a
 * temporary folder of its own. The first two tests walk tables of cases: a callback sets up what
 * lies at the path, the call is made, and then the bytes, file mode, error code or leftover
 * entries are compared. The callbacks use ASSERT_TRUE and ASSERT_EQ, which leave only the
 * callback, so a failed setup is recorded while the loop goes on. The backup test is one sequence
 * instead, in which later steps reuse the two backups made earlier.
 */
#include "platform/StoredFile.h"
#include "support/FileBytes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

TEST(StoredFileTest, ReplacesTheEntryAtThePathNeverWhatALinkPointsTo)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(u"target.txt"_s);
    // Declared ahead of the cases because their callbacks capture it by reference; the loop
    // assigns it before calling prepare(), so each callback sees its own case's path.
    QString path;
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::optional<unsigned> mode;
        mode_t expectedMode;
        // The target's name, when not "out.txt".
        QString fileName = {};
    };
    // 82 syllables of three bytes each and ".srt": 250 bytes, near the limit of a name.
    const QString longHangul = QString(82, QChar(0xD55C)) + u".srt"_s;
    // 82 * 3 + 4 = 250. With the usual 255-byte limit on a name, a temporary name made by adding
    // more than five bytes to this one could not be created.
    ASSERT_EQ(QFile::encodeName(longHangul).size(), 250);
    // POSIX offers no plain read of the umask, so it is set and put back at once. With a umask of
    // 022, a new file is expected to have 0666 & ~022 = 0644.
    const mode_t umaskNow = [] {
        const mode_t m = ::umask(022);
        ::umask(m);
        return m;
    }();
    const Case cases[] = {
        {"new file", [] {}, std::nullopt, mode_t(0666 & ~umaskNow)},
        {"existing file keeps its mode", [&] {
             ASSERT_TRUE(writeFile(path, "old"));
             ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
         }, std::nullopt, 0640},
        {"a mode asked for wins", [&] { ASSERT_TRUE(writeFile(path, "old")); }, 0600u, 0600},
        {"link to a file", [&] {
             ASSERT_TRUE(writeFile(target, "theirs"));
             ASSERT_TRUE(QFile::link(target, path));
         }, std::nullopt, mode_t(0666 & ~umaskNow)},
        {"dangling link", [&] { ASSERT_TRUE(QFile::link(target, path)); }, std::nullopt, mode_t(0666 & ~umaskNow)},
        {"a 250-byte Hangul name", [] {}, std::nullopt, mode_t(0666 & ~umaskNow), longHangul},
        {"a 250-byte Hangul name over a file", [&] { ASSERT_TRUE(writeFile(path, "old")); }, 0600u, 0600, longHangul},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Still the previous case's path here, empty on the first pass. When the file name changes
        // between cases, the old entry would otherwise stay and spoil the count of entries below.
        if (!path.isEmpty())
            QFile::remove(path);
        path = dir.filePath(c.fileName.isEmpty() ? u"out.txt"_s : c.fileName);
        QFile::remove(path);
        QFile::remove(target);
        c.prepare();
        const QByteArray before = readAll(target);
        // Kept apart from the bytes: for the dangling link the target must still be missing
        // afterwards, which comparing contents alone might not show.
        const bool targetExisted = QFileInfo::exists(target);

        FileSystemError error;
        ASSERT_TRUE(StoredFile::replace(path, "new bytes", &error, c.mode)) << error.message.toStdString();
        EXPECT_FALSE(QFileInfo(path).isSymLink());
        EXPECT_EQ(readAll(path), QByteArray("new bytes"));
        EXPECT_EQ(modeOf(path), c.expectedMode);
        EXPECT_EQ(QFileInfo::exists(target), targetExisted);
        EXPECT_EQ(readAll(target), before);
        // One entry for the path, plus one for the target if the case made it: 2 for "link to a
        // file", otherwise 1. Hidden and System widen the listing to dot files and broken links.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), targetExisted ? 2 : 1)
            << "no temporary file is left";
    }

    // A folder at the path is an error, and stays.
    ASSERT_TRUE(QDir().mkpath(dir.filePath(u"folder"_s)));
    FileSystemError error;
    EXPECT_FALSE(StoredFile::replace(dir.filePath(u"folder"_s), "x", &error));
    EXPECT_EQ(error.code, EISDIR);
    EXPECT_TRUE(QFileInfo(dir.filePath(u"folder"_s)).isDir());
}

TEST(StoredFileTest, AppendsOnlyToARegularFile)
{
    QTemporaryDir dir;
    const QString log = dir.filePath(u"chunk.log"_s);
    ASSERT_TRUE(StoredFile::append(log, "one\n"));
    ASSERT_TRUE(StoredFile::append(log, "two\n"));
    EXPECT_EQ(readAll(log), QByteArray("one\ntwo\n"));
    // A log that append creates is for its owner only, unlike replace, whose new files follow the
    // umask.
    EXPECT_EQ(modeOf(log), 0600u);

    struct Case {
        const char* name;
        std::function<void(const QString&)> prepare;
        int code;
    };
    const QString target = dir.filePath(u"theirs.txt"_s);
    // ELOOP is what open() gives for a link under O_NOFOLLOW, and ENXIO what it gives for a FIFO
    // without a reader under O_WRONLY and O_NONBLOCK. A blocking open of the FIFO would hang the
    // test.
    const Case cases[] = {
        {"a link", [&](const QString& path) { ASSERT_TRUE(QFile::link(target, path)); }, ELOOP},
        {"a FIFO (never waited on)", [](const QString& path) {
             ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
         }, ENXIO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first six characters give "a link.log" and "a FIFO.log", so the cases never meet
        // each other's entry.
        const QString path = dir.filePath(QString::fromLatin1(c.name).left(6).trimmed() + u".log"_s);
        QFile::remove(target);
        ASSERT_TRUE(writeFile(target, "theirs"));
        c.prepare(path);
        FileSystemError error;
        EXPECT_FALSE(StoredFile::append(path, "x", &error));
        EXPECT_EQ(error.code, c.code) << error.message.toStdString();
        EXPECT_EQ(readAll(target), QByteArray("theirs"));
    }
}

TEST(StoredFileTest, BackupsNeverReplaceAnything)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"talk.srt"_s);
    ASSERT_TRUE(writeFile(path, "first"));
    const QString first = StoredFile::keepAsBackup(path);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_TRUE(QFileInfo(first).fileName().startsWith(u"talk.srt.backup-"_s)) << first.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path));

    // Another backup never takes the first one's name (within one second it gets a number).
    ASSERT_TRUE(writeFile(path, "second"));
    const QString second = StoredFile::keepAsBackup(path);
    ASSERT_FALSE(second.isEmpty());
    EXPECT_NE(second, first);
    EXPECT_EQ(readAll(first), QByteArray("first"));
    EXPECT_EQ(readAll(second), QByteArray("second"));

    // Restoring goes only into an empty place.
    ASSERT_TRUE(writeFile(path, "written since"));
    // The refused restore must also leave the backup in place, since the same one is restored
    // successfully below once the path is free.
    EXPECT_FALSE(StoredFile::restoreBackup(second, path));
    EXPECT_EQ(readAll(path), QByteArray("written since"));
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_TRUE(StoredFile::restoreBackup(second, path));
    EXPECT_EQ(readAll(path), QByteArray("second"));

    FileSystemError error;
    // Failure shows as an empty name, with the reason in the error.
    EXPECT_TRUE(StoredFile::keepAsBackup(dir.filePath(u"missing.srt"_s), &error).isEmpty());
    EXPECT_EQ(error.code, ENOENT);
}

}  // namespace
