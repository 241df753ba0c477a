/*
 * Checks how page titles become file names and how a finished file gets its place in the download
 * folder. Cleaning a title and picking an extension are tested on strings alone, while the
 * long-name and no-overwrite tests work on real files in a temporary folder. There a file is first
 * written under a temporary path and then claimed under its final name, and the claim has to leave
 * the files already present as they are.
 */
#include "downloads/DownloadFileName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Takes a bare file name, so a caller holding a full temporary path passes only its fileName().
void writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& data)
{
    QFile file(dir.filePath(name));
    file.open(QIODevice::WriteOnly);
    file.write(data);
}

TEST(DownloadFileNameTest, TitlesFromPagesBecomeOneSafeName)
{
    struct Case {
        QString title;
        QString expected;
    };
    // Separators and control characters turn into spaces, leading dots go, and a title with
    // nothing left becomes "download".
    const QList<Case> cases{
        {QStringLiteral("Lecture 01"), QStringLiteral("Lecture 01")},
        {QStringLiteral("../../etc/passwd"), QStringLiteral("etc passwd")},
        {QStringLiteral("a\\b/c"), QStringLiteral("a b c")},
        {QStringLiteral("line\nbreak\u0000nul\ttab"), QStringLiteral("line break nul tab")},
        {QStringLiteral("...hidden"), QStringLiteral("hidden")},
        {QStringLiteral("  "), QStringLiteral("download")},
        {QStringLiteral("/"), QStringLiteral("download")},
        {QStringLiteral("드라마 1화"), QStringLiteral("드라마 1화")},
        {QString(300, QLatin1Char('x')), QString(238, QLatin1Char('x'))},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DownloadFileName::safeBaseName(c.title), c.expected) << c.title.toStdString();

    EXPECT_EQ(DownloadFileName::extensionFor(QStringLiteral("mp4")), QStringLiteral("mp4"));
    // An extension with a character such as ? is dropped whole, not trimmed to php.
    EXPECT_EQ(DownloadFileName::extensionFor(QStringLiteral("php?x")), QString());
    EXPECT_EQ(DownloadFileName::extensionFor(QString()), QString());
}

TEST(DownloadFileNameTest, LongTitlesInAnyScriptAreCutBetweenCharactersToNameARealFile)
{
    struct Case {
        const char* name;
        QString title;
        QString unit;  // what the title repeats
    };
    const QString flag = QStringLiteral("\U0001F1F0\U0001F1F7");  // one flag: two code points, 8 bytes
    const QList<Case> cases{
        {"200 Hangul syllables", QString(200, QChar(0xD55C)), QString(QChar(0xD55C))},
        {"200 kana", QString(200, QChar(0x30AB)), QString(QChar(0x30AB))},
        {"emoji", QStringLiteral("\U0001F600").repeated(100), QStringLiteral("\U0001F600")},
        {"flags", flag.repeated(40), flag},
        {"a letter with its mark", QStringLiteral("e\u0301").repeated(120), QStringLiteral("e\u0301")},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString base = DownloadFileName::safeBaseName(c.title);
        const QByteArray bytes = base.toUtf8();
        // 238 leaves room for the widest ending tried below: " (10000).abcdefgh" is 17 bytes, and
        // 238 + 17 = 255, the usual Linux limit for one file name.
        EXPECT_LE(bytes.size(), 238);
        // A Hangul syllable takes 3 bytes, so 79 fit (237 bytes) and the result must exceed 235; a
        // flag takes 8, so 29 fit (232) and it must exceed 230.
        EXPECT_GT(bytes.size(), 238 - c.unit.toUtf8().size());  // nothing cut that would have fitted
        EXPECT_TRUE(c.title.startsWith(base));
        EXPECT_EQ(base.size() % c.unit.size(), 0);  // whole characters only
        EXPECT_EQ(QString::fromUtf8(bytes), base);

        // The longest names it can get are real files in a real folder.
        for (const QString& extension : {QStringLiteral("ts"), QStringLiteral("mp4")}) {
            // The second round finds the first round's name taken, so the claim has to find
            // another name for the same long base.
            for (int taken = 0; taken < 2; ++taken) {
                const QString temporary = DownloadFileName::temporaryPath(dir.path());
                writeFile(dir, QFileInfo(temporary).fileName(), "media");
                const QString saved = DownloadFileName::claimUniquePath(temporary, dir.path(), base, extension);
                ASSERT_FALSE(saved.isEmpty()) << extension.toStdString() << " " << taken;
                EXPECT_TRUE(QFileInfo(saved).isFile());
            }
        }
        QFile widest(dir.filePath(base + QStringLiteral(" (10000).abcdefgh")));
        EXPECT_TRUE(widest.open(QIODevice::WriteOnly)) << widest.errorString().toStdString();
    }
}

TEST(DownloadFileNameTest, AFinishedFileNeverReplacesAnother)
{
    QTemporaryDir dir;
    writeFile(dir, QStringLiteral("Clip.ts"), "first");
    writeFile(dir, QStringLiteral("Clip (2).ts"), "second");
    const QString temporary = DownloadFileName::temporaryPath(dir.path());
    writeFile(dir, QFileInfo(temporary).fileName(), "third");
    EXPECT_TRUE(QFileInfo(temporary).fileName().startsWith(QLatin1Char('.')));

    // The base already ends in .ts, yet the ending is not doubled in the result. With Clip.ts and
    // Clip (2).ts taken, 3 is the first free number.
    const QString saved = DownloadFileName::claimUniquePath(temporary, dir.path(), QStringLiteral("Clip.ts"), QStringLiteral("ts"));
    EXPECT_EQ(saved, dir.filePath(QStringLiteral("Clip (3).ts")));
    QFile first(dir.filePath(QStringLiteral("Clip.ts")));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), QByteArray("first"));
    EXPECT_FALSE(QFile::exists(temporary));
}

}  // namespace
