// Termination signals end the application through its event loop: what a quit stores is
// stored, and the next start resumes there. While playing, the position is stored anyway.
#include "app/TerminationSignals.h"

#include "AppProcess.h"
#include "app/MirvantaApp.h"
#include "core/PlaybackPositionManager.h"
#include "playback/PlayerViewModel.h"
#include "support/MediaFixtures.h"
#include "support/TempPreferences.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// A 15 s clip: long enough to be stopped in its middle after a few seconds of play.
QString fifteenSecondClip()
{
    static const QString path = [] {
        const QString out = MediaFixtures::folder() + QStringLiteral("/app-15s.mp4");
        if (!QFile::exists(out)) {
            QProcess::execute(QStringLiteral("ffmpeg"),
                              {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=160x90:rate=10", "-f", "lavfi",
                               "-i", "sine=frequency=440", "-t", "15", "-c:v", "libx264", "-preset", "ultrafast", "-c:a",
                               "aac", "-shortest", out});
        }
        return out;
    }();
    return path;
}

// The stored resume position of `url`, or -1.
double storedPosition(const Preferences& preferences, const QUrl& url)
{
    const QByteArray json =
        preferences.dataValue(QStringLiteral("playbackPositions")).value_or(QByteArray());
    return QJsonDocument::fromJson(json).object().value(PlaybackPositionManager::key(url)).toDouble(-1);
}

class TerminationSignalsTest : public TempPreferencesTest {};

TEST_F(TerminationSignalsTest, ASignalArrivesFromTheEventLoopOncePerDelivery)
{
    TerminationSignals termination({SIGHUP});
    ASSERT_TRUE(termination.isInstalled());
    QSignalSpy received(&termination, &TerminationSignals::received);
    ::raise(SIGHUP);
    ::raise(SIGHUP);
    EXPECT_TRUE(received.isEmpty());  // nothing runs inside the handler
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.count() == 2; }, 5000));
    EXPECT_EQ(received.at(0).at(0).toInt(), SIGHUP);
}

TEST_F(TerminationSignalsTest, PlaySigtermRestartResumes)
{
    AppProcesses apps;
    const QString clip = apps.path(QStringLiteral("lecture.mp4"));
    ASSERT_TRUE(QFile::copy(fifteenSecondClip(), clip));
    const QUrl url = QUrl::fromLocalFile(clip);

    QProcess* running = apps.start({clip});
    // Stored while it plays, before any quit.
    double whilePlaying = -1;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            whilePlaying = storedPosition(apps.stored(), url);
            return whilePlaying > 3.0;
        },
        40000))
        << "no position was stored while playing: "
        << apps.stored().dataValue(QStringLiteral("playbackPositions")).value_or(QByteArray()).toStdString();
    EXPECT_LT(whilePlaying, 14.0);

    QTest::qWait(500);
    running->terminate();  // SIGTERM
    ASSERT_TRUE(waitForExit(running, 30000));
    EXPECT_EQ(running->exitStatus(), QProcess::NormalExit) << "SIGTERM killed it instead of quitting it";
    EXPECT_EQ(running->exitCode(), 0);
    // The quit stored the position it had reached, later than the last periodic one.
    const double atQuit = storedPosition(apps.stored(), url);
    EXPECT_GT(atQuit, whilePlaying);

    // The next start resumes there.
    Preferences::useSharedFile(apps.preferencesPath());
    MediaPlayer::Config config;
    config.videoOutput = "null";
    config.audioOutput = "null";
    auto app = std::make_unique<MirvantaApp>(config);
    app->setQuitHandler([] {});
    app->newWindow();
    app->openURLs({url});
    PlayerViewModel* vm = app->playerViewModel();
    EXPECT_TRUE(QTest::qWaitFor([&] { return vm->currentTime() >= atQuit - 0.5; }, 30000))
        << "at " << vm->currentTime() << " instead of " << atQuit;
    app.reset();
}

}  // namespace
