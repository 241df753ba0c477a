// One application per preferences file: a second start hands its files to the running one and
// ends; a start on another preferences file is an application of its own.
#include "app/SingleInstance.h"

#include "AppProcess.h"
#include "support/MediaFixtures.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

QByteArray recentFiles(const Preferences& preferences)
{
    return preferences.dataValue(QStringLiteral("recentFiles")).value_or(QByteArray());
}

bool recentsName(const AppProcesses& apps, std::initializer_list<const char*> names)
{
    const QByteArray recents = recentFiles(apps.stored());
    for (const char* name : names) {
        if (!recents.contains(name))
            return false;
    }
    return true;
}

TEST(SingleInstance, ASecondStartHandsItsFileToTheRunningApplicationWhoseStoreKeepsBoth)
{
    AppProcesses apps;
    const QString first = apps.path(QStringLiteral("first-clip.mp4"));
    const QString second = apps.path(QStringLiteral("second-clip.mp4"));
    ASSERT_TRUE(QFile::copy(MediaFixtures::clip(), first));
    ASSERT_TRUE(QFile::copy(MediaFixtures::clip(), second));

    QProcess* running = apps.start({first});
    ASSERT_TRUE(QTest::qWaitFor([&] { return recentsName(apps, {"first-clip.mp4"}); }, 30000));

    QProcess* later = apps.start({second});
    ASSERT_TRUE(waitForExit(later, 30000)) << "the second start kept running";
    EXPECT_EQ(later->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(later->exitCode(), 0);
    EXPECT_EQ(running->state(), QProcess::Running);

    // The running one opens it as the command line would (after the first clip, which plays
    // to its end), and its store has both.
    EXPECT_TRUE(QTest::qWaitFor([&] { return recentsName(apps, {"first-clip.mp4", "second-clip.mp4"}); }, 30000));

    // A start on another preferences file is its own application and keeps running.
    const QString otherPreferences = apps.path(QStringLiteral("other.json"));
    apps.stored(otherPreferences);
    QProcess* other = apps.start({}, otherPreferences);
    EXPECT_FALSE(waitForExit(other, 3000));

    running->terminate();
    other->terminate();
    ASSERT_TRUE(waitForExit(running, 30000));
    ASSERT_TRUE(waitForExit(other, 30000));
    EXPECT_EQ(running->exitCode(), 0);
    EXPECT_TRUE(recentsName(apps, {"first-clip.mp4", "second-clip.mp4"}));
}

TEST(SingleInstance, TheChannelIsPrivateAndALeftOverSocketDoesNotBlockTheNextStart)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("instance"));
    // A socket file that nobody listens on any more, as a crash leaves it.
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof address.sun_path - 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }

    SingleInstance running(path);
    ASSERT_EQ(running.start({}), SingleInstance::Role::Primary);
    struct stat info{};
    ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 077, 0u) << "others can reach the socket";

    // Only file, http and https addresses get through, as on the command line.
    QSignalSpy received(&running, &SingleInstance::urlsReceived);
    QLocalSocket peer;
    peer.connectToServer(path);
    ASSERT_TRUE(peer.waitForConnected(5000));
    peer.write(R"({"urls":["file:///tmp/a%20b.mp4","lavfi://sine","https://example.test/v.m3u8","relative.mp4"]})"
               "\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.count() == 1; }, 5000));
    const QList<QUrl> urls = received.at(0).at(0).value<QList<QUrl>>();
    EXPECT_EQ(urls, (QList<QUrl>{QUrl(QStringLiteral("file:///tmp/a%20b.mp4")),
                                 QUrl(QStringLiteral("https://example.test/v.m3u8"))}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer.bytesAvailable() >= 3; }, 5000));
    EXPECT_EQ(peer.readAll(), QByteArray("ok\n"));
}

}  // namespace
