#include "downloads/DownloadFileName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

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
    const QList<Case> cases{
        {QStringLiteral("Lecture 01"), QStringLiteral("Lecture 01")},
        {QStringLiteral("../../etc/passwd"), QStringLiteral("etc passwd")},
        {QStringLiteral("a\\b/c"), QStringLiteral("a b c")},
        {QStringLiteral("line\nbreak\u0000nul\ttab"), QStringLiteral("line break nul tab")},
        {QStringLiteral("...hidden"), QStringLiteral("hidden")},
        {QStringLiteral("  "), QStringLiteral("download")},
        {QStringLiteral("/"), QStringLiteral("download")},
        {QStringLiteral("드라마 1화"), QStringLiteral("드라마 1화")},
        {QString(300, QLatin1Char('x')), QString(150, QLatin1Char('x'))},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DownloadFileName::safeBaseName(c.title), c.expected) << c.title.toStdString();

    EXPECT_EQ(DownloadFileName::extensionFor(QStringLiteral("mp4")), QStringLiteral("mp4"));
    EXPECT_EQ(DownloadFileName::extensionFor(QStringLiteral("php?x")), QString());
    EXPECT_EQ(DownloadFileName::extensionFor(QString()), QString());
}

TEST(DownloadFileNameTest, AFinishedFileNeverReplacesAnother)
{
    QTemporaryDir dir;
    writeFile(dir, QStringLiteral("Clip.ts"), "first");
    writeFile(dir, QStringLiteral("Clip (2).ts"), "second");
    const QString temporary = DownloadFileName::temporaryPath(dir.path());
    writeFile(dir, QFileInfo(temporary).fileName(), "third");
    EXPECT_TRUE(QFileInfo(temporary).fileName().startsWith(QLatin1Char('.')));

    const QString saved = DownloadFileName::claimUniquePath(temporary, dir.path(), QStringLiteral("Clip.ts"), QStringLiteral("ts"));
    EXPECT_EQ(saved, dir.filePath(QStringLiteral("Clip (3).ts")));
    QFile first(dir.filePath(QStringLiteral("Clip.ts")));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), QByteArray("first"));
    EXPECT_FALSE(QFile::exists(temporary));
}

}  // namespace
