/*
 * Runs the media player on real mpv with small generated clips, and checks what comes back through
 * PlayerItem and the player's signals. A test makes an item from a file or web URL, hands it to
 * replaceCurrentItem() and waits for its status to leave unknown; duration, size and tracks may
 * follow later and are waited for separately. Results arrive through the event loop, so the checks
 * poll with QTest::qWaitFor or wait on a signal spy. Web tests add two local HTTP servers that
 * record the requests they get. Three groups without the fixture look at effects on the process:
 * stderr, the environment and the numeric locale.
 */
#include "platform/MediaPlayer.h"

#include "support/HttpTestServer.h"
#include "support/MediaFixtures.h"
#include "support/StderrCapture.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mpv/client.h>

#include <clocale>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// The null outputs let mpv decode and keep time without a window or a sound device. The 5 second
// network timeout keeps a stalled connection from outlasting the tests' own waits, which are 10
// seconds for a status.
MediaPlayer::Config testConfig()
{
    MediaPlayer::Config config;
    config.videoOutput = "null";
    config.audioOutput = "null";
    config.networkTimeoutSeconds = 5;
    return config;
}

std::shared_ptr<PlayerItem> itemFor(const QUrl& url, std::optional<MediaAssetOptions> options = std::nullopt)
{
    return PlayerItem::create(MediaAsset{url, std::move(options)});
}

std::shared_ptr<PlayerItem> fileItem(const QString& path)
{
    return itemFor(QUrl::fromLocalFile(path));
}

// True means that the outcome is known, not that it is good: a failed item satisfies it too.
// Callers check the status afterwards.
bool waitForStatus(const PlayerItem& item, int timeoutMs = 10000)
{
    return QTest::qWaitFor([&] { return item.status() != PlayerItem::Status::unknown; }, timeoutMs);
}

class MediaPlayerTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so no player state carries over from one test
    // to the next.
    MediaPlayer player{testConfig()};

    // Loads the item and waits, then returns it whether it became ready or failed, because the
    // failure tests use it as well. It uses EXPECT because the ASSERT macros cannot be used in a
    // function that returns a value.
    std::shared_ptr<PlayerItem> open(const std::shared_ptr<PlayerItem>& item)
    {
        player.replaceCurrentItem(item);
        EXPECT_TRUE(waitForStatus(*item)) << item->asset().url.toString().toStdString();
        return item;
    }
};

TEST_F(MediaPlayerTest, LocalClipsBecomeReadyWithDurationAndShownSize)
{
    ASSERT_TRUE(player.isValid());
    struct Case {
        QString path;
        double duration;
        QSize size;
    };
    // Sizes are those shown on screen: the rotated clip is expected upright, as 180x320. The audio
    // clip has a default QSize, which is invalid and marks that no picture is expected.
    const Case cases[] = {
        {MediaFixtures::clip(), 2.5, QSize(320, 180)},
        {MediaFixtures::clip4x3(), 2.0, QSize(320, 240)},
        {MediaFixtures::rotated(), 2.0, QSize(180, 320)},
        {MediaFixtures::audioOnly(), 2.0, QSize()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        auto item = open(fileItem(c.path));
        ASSERT_EQ(item->status(), PlayerItem::Status::readyToPlay);
        EXPECT_FALSE(item->error());
        // Readiness does not imply a known duration, so that gets its own wait before the optional
        // is read.
        ASSERT_TRUE(QTest::qWaitFor([&] { return item->duration().has_value(); }, 15000));
        // The tolerance leaves room for frame and packet lengths: for the 2.5 second clip, 2.35 to
        // 2.65 passes.
        EXPECT_NEAR(*item->duration(), c.duration, 0.15);
        if (c.size.isValid()) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return item->presentationSize() == c.size; }, 15000))
                << item->presentationSize().width() << "x" << item->presentationSize().height();
        } else {
            EXPECT_TRUE(item->presentationSize().isEmpty());
        }
    }
}

// An item replaced as soon as it is ready: the values the engine still reports for its file
// (queued before the next load) never reach the item that replaced it.
TEST_F(MediaPlayerTest, AnItemHearsOnlyTheValuesOfItsOwnFile)
{
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        auto first = fileItem(MediaFixtures::clip4x3());
        auto second = fileItem(MediaFixtures::clip());
        // These lists keep each value the second item reports, not just the last, so a wrong value
        // that is soon corrected is caught too.
        QList<std::optional<double>> durations;
        QList<QSize> sizes;
        QObject::connect(second.get(), &PlayerItem::durationChanged, second.get(),
                         [&] { durations << second->duration(); });
        QObject::connect(second.get(), &PlayerItem::presentationSizeChanged, second.get(),
                         [&](QSize size) { sizes << size; });
        bool replaced = false;
        // The replacement happens inside the first item's own signal, the earliest moment it is
        // ready, when values for its file may still be on their way. The flag keeps a later status
        // change from replacing the item again.
        QObject::connect(first.get(), &PlayerItem::statusChanged, first.get(), [&] {
            if (replaced || first->status() != PlayerItem::Status::readyToPlay)
                return;
            replaced = true;
            player.replaceCurrentItem(second);
        });
        player.replaceCurrentItem(first);
        ASSERT_TRUE(QTest::qWaitFor([&] { return player.currentItem() == second.get(); }, 10000));
        ASSERT_TRUE(waitForStatus(*second));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return second->duration().has_value() && second->presentationSize().isValid(); }, 10000));
        // Leaves time for a late value from the first file to arrive before the lists are
        // examined.
        QTest::qWait(200);
        // An empty duration is allowed, as it means not known. The first clip lasts 2.0 seconds,
        // which is 0.5 away from 2.5 and would fail.
        for (const auto& duration : std::as_const(durations))
            EXPECT_TRUE(!duration || std::abs(*duration - 2.5) < 0.15) << *duration;
        // The first clip's 320x240 would fail here; an empty size only means that no picture is
        // known yet.
        for (const QSize& size : std::as_const(sizes))
            EXPECT_TRUE(size.isEmpty() || size == QSize(320, 180)) << size.width() << "x" << size.height();
        // Takes the second item out of the player while the lists its slots write to still exist;
        // they go out of scope at the end of the round.
        player.replaceCurrentItem(nullptr);
    }
}

TEST_F(MediaPlayerTest, SeekRateVolumeAndMuteReachTheEngineAndComeBackAsSignals)
{
    // Paused before loading, so that the position stays where the seek puts it and can be compared
    // closely.
    player.pause();
    auto item = open(fileItem(MediaFixtures::clip()));
    ASSERT_EQ(item->status(), PlayerItem::Status::readyToPlay);

    // The spy exists before the call it watches, so a signal that comes early is not missed. The
    // other spies here follow the same order.
    QSignalSpy seeked(&player, &MediaPlayer::seekCompleted);
    player.seek(1.5);
    EXPECT_DOUBLE_EQ(player.currentTime(), 1.5);  // the target until the engine reports again
    ASSERT_TRUE(seeked.wait(5000));
    EXPECT_NEAR(player.currentTime(), 1.5, 0.05);

    QSignalSpy rate(&player, &MediaPlayer::rateChanged);
    player.setRate(1.5);
    ASSERT_TRUE(rate.wait(2000));
    EXPECT_DOUBLE_EQ(player.rate(), 1.5);
    EXPECT_TRUE(player.isPaused());  // the rate alone does not start playback

    QSignalSpy volume(&player, &MediaPlayer::volumeChanged);
    player.setVolume(0.25f);
    ASSERT_TRUE(volume.wait(2000));
    EXPECT_FLOAT_EQ(player.volume(), 0.25f);
    player.setVolume(7.0f);  // clamped to the top
    ASSERT_TRUE(volume.wait(2000));
    EXPECT_FLOAT_EQ(player.volume(), 1.0f);

    QSignalSpy muted(&player, &MediaPlayer::mutedChanged);
    player.setMuted(true);
    ASSERT_TRUE(muted.wait(2000));
    EXPECT_TRUE(player.isMuted());

    // The setters return before the engine has taken the change and it applies them in the
    // order they were called: the last of a burst is what stays, in the engine too.
    player.setRate(2.0);
    player.setVolume(0.1f);
    player.setRate(0.5);
    player.setVolume(0.6f);
    player.setMuted(false);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return player.rate() == 0.5 && player.volume() == 0.6f && !player.isMuted(); }, 2000));
    // Asks mpv itself instead of the player, whose own value could be right while the engine's is
    // not. The player's scale ends at 1.0 and mpv's normal volume is 100, so 0.6 must read as 60.
    double engineVolume = 0;
    ASSERT_GE(mpv_get_property(player.handle(), "volume", MPV_FORMAT_DOUBLE, &engineVolume), 0);
    EXPECT_NEAR(engineVolume, 60.0, 0.01);
}

TEST_F(MediaPlayerTest, PlayingToTheEndNotifiesOnceAndTheItemCanBePlayedAgain)
{
    auto item = open(fileItem(MediaFixtures::clip()));
    QSignalSpy ended(item.get(), &PlayerItem::didPlayToEnd);
    // The notification centre is shared by the whole process, so the item it passes along is
    // checked as well as the number of posts.
    QSignalSpy posted(&PlayerItemNotificationCenter::shared(), &PlayerItemNotificationCenter::didPlayToEnd);
    QSignalSpy paused(&player, &MediaPlayer::pausedChanged);
    // At four times the speed the 2.5 second clip ends after about 0.6 seconds.
    player.setRate(4.0);
    player.play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ended.isEmpty(); }, 10000));
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted.first().first().value<PlayerItem*>(), item.get());
    EXPECT_TRUE(QTest::qWaitFor([&] { return player.isPaused(); }, 10000));  // kept open, paused at its end
    EXPECT_EQ(item->status(), PlayerItem::Status::readyToPlay);
    // Gives a second notification the chance to arrive before the count is checked.
    QTest::qWait(200);
    EXPECT_EQ(ended.size(), 1);

    // Repeat: back to zero and play; the end comes again.
    player.seek(0);
    player.play();
    // The spy still holds the first end, so a size of 2 means exactly one more.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.size() == 2; }, 10000));
}

TEST_F(MediaPlayerTest, PeriodicTimeObserverTicksUntilRemovedOrItsContextIsGone)
{
    auto item = open(fileItem(MediaFixtures::clip()));
    QList<double> times;
    auto context = std::make_unique<QObject>();
    // The observer has two ways to end: by its token, tried first, or by the destruction of its
    // context object, tried below with a second observer.
    const int token = player.addPeriodicTimeObserver(50, context.get(), [&](double t) { times.append(t); });
    player.play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return times.size() >= 6 && times.last() > 0.2; }, 5000));
    // Equal neighbours pass, since two ticks may see the same position, but time must not run
    // backwards.
    EXPECT_TRUE(std::is_sorted(times.cbegin(), times.cend()));
    player.removeTimeObserver(token);
    // Taken after the removal, so the ticks that came before it do not count against it.
    const qsizetype count = times.size();
    QTest::qWait(200);
    EXPECT_EQ(times.size(), count);

    int calls = 0;
    player.addPeriodicTimeObserver(20, context.get(), [&](double) { ++calls; });
    // The context goes before the event loop runs again, so the observer must not be called even
    // once. A call would raise the counter.
    context.reset();
    QTest::qWait(100);
    EXPECT_EQ(calls, 0);
}

TEST_F(MediaPlayerTest, AudioTracksCarryTheirLanguagesAndCanBeSelected)
{
    auto item = open(fileItem(MediaFixtures::twoAudioTracks()));
    // mpv lists the tracks before it reports which one it chose: wait for the choice too.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return item->audioTracks().size() == 2 && item->audioTracks()[0].isSelected; }, 5000));
    EXPECT_EQ(item->audioTracks()[0].language, QStringLiteral("eng"));
    EXPECT_EQ(item->audioTracks()[1].language, QStringLiteral("jpn"));
    EXPECT_FALSE(item->audioTracks()[1].isSelected);

    // Selection goes by the track's id, not by its index in the list.
    player.selectAudioTrack(item->audioTracks()[1].id);
    EXPECT_TRUE(QTest::qWaitFor([&] { return item->audioTracks()[1].isSelected && !item->audioTracks()[0].isSelected; },
                                5000));
}

TEST_F(MediaPlayerTest, LoadFailuresCarryTheirCodesAndCauses)
{
    struct Case {
        const char* name;
        QUrl url;
        QString underlyingDomain;
        int underlyingCode;
    };
    // An underlying code of 0 means the code is not compared. The missing file must report ENOENT,
    // while for the corrupt one only the mpv domain is required.
    const Case cases[] = {
        {"missing file", QUrl::fromLocalFile(MediaFixtures::folder() + QStringLiteral("/nothing-here.mp4")),
         MediaError::posixDomain, ENOENT},
        {"corrupt file", QUrl::fromLocalFile(MediaFixtures::corrupt()), MediaError::mpvDomain, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto item = open(itemFor(c.url));
        ASSERT_EQ(item->status(), PlayerItem::Status::failed);
        ASSERT_TRUE(item->error());
        EXPECT_EQ(item->error()->code, MediaError::unknownCode);
        EXPECT_EQ(item->error()->domain, MediaError::mediaDomain);
        EXPECT_FALSE(item->error()->description.isEmpty());
        // Fatal, because the lines below dereference the cause.
        ASSERT_TRUE(item->error()->underlying);
        EXPECT_EQ(item->error()->underlying->domain, c.underlyingDomain);
        if (c.underlyingCode) {
            EXPECT_EQ(item->error()->underlying->code, c.underlyingCode);
        }
    }
    // The player goes on working after failures.
    auto good = open(fileItem(MediaFixtures::clip()));
    EXPECT_EQ(good->status(), PlayerItem::Status::readyToPlay);
}

TEST_F(MediaPlayerTest, OnlyFileAndWebSchemesReachTheEngine)
{
    // The last entry has an accepted scheme but no host. It is refused in the same way, with a
    // description that also speaks of the scheme.
    const char* refused[] = {"av://lavfi:sine", "lavfi://sine", "edl://%20;/etc/passwd", "ftp://127.0.0.1/a.mp4",
                             "memory://abc", "data:video/mp4;base64,AAAA", "http:///nohost.mp4"};
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        // A new spy for each URL starts empty, so an entry can only come from the URL being tried.
        QSignalSpy log(&PlayerItemNotificationCenter::shared(), &PlayerItemNotificationCenter::newErrorLogEntry);
        auto item = itemFor(QUrl(QString::fromLatin1(text)));
        player.replaceCurrentItem(item);
        EXPECT_EQ(item->status(), PlayerItem::Status::unknown);  // reported later, never inside the call
        ASSERT_TRUE(waitForStatus(*item));
        ASSERT_EQ(item->status(), PlayerItem::Status::failed);
        EXPECT_EQ(item->error()->code, MediaError::unknownCode);
        EXPECT_TRUE(item->error()->description.contains(QStringLiteral("scheme")));
        EXPECT_TRUE(log.isEmpty());  // the engine never tried it
    }
}

TEST_F(MediaPlayerTest, AnItemPlaysOnceOnly)
{
    auto item = open(fileItem(MediaFixtures::clip()));
    ASSERT_EQ(item->status(), PlayerItem::Status::readyToPlay);
    MediaPlayer other(testConfig());
    auto second = fileItem(MediaFixtures::clip());
    // The test does not wait between the two calls, so the item has no outcome yet when the second
    // player is given it. The refusal then shows as the item's own status.
    other.replaceCurrentItem(second);
    player.replaceCurrentItem(second);  // already handed to another player
    ASSERT_TRUE(waitForStatus(*second));
    EXPECT_EQ(second->status(), PlayerItem::Status::failed);
}

TEST_F(MediaPlayerTest, ScreenshotOfTheCurrentFrameIsWritten)
{
    auto item = open(fileItem(MediaFixtures::clip()));
    // A screenshot needs a picture, and an item can be ready before its size is known.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !item->presentationSize().isEmpty(); }, 5000));
    const QString path = MediaFixtures::folder() + QStringLiteral("/shot.png");
    // Removes a leftover from an earlier run, which would otherwise satisfy the size check below.
    QFile::remove(path);
    // The call returns an error if there is one, so false means success. The file is complete on
    // return and can be read at once.
    EXPECT_FALSE(player.screenshotToFile(path));
    EXPECT_EQ(QImage(path).size(), QSize(320, 180));

    QSignalSpy finished(&player, &MediaPlayer::screenshotFinished);
    const QString asyncPath = MediaFixtures::folder() + QStringLiteral("/shot-async.jpg");
    // The returned id ties a later screenshotFinished signal to this call: it arrives as the first
    // argument, with an optional error, empty on success, as the second.
    const quint64 id = player.screenshotToFileAsync(asyncPath);
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(finished.first().at(0).toULongLong(), id);
    EXPECT_FALSE(finished.first().at(1).value<std::optional<MediaError>>());
    EXPECT_TRUE(QFileInfo::exists(asyncPath));
}

// The sound outputs mpv tries in turn (PipeWire, PulseAudio, JACK, ALSA…) print their failed
// probes straight to stderr on a machine that lacks them; playing must leave the console as it
// was, but for one line when no output at all could be opened.
TEST(MediaPlayerConsoleTest, PlayingWithTheDesktopsAudioOutputLeavesTheConsoleQuiet)
{
    MediaPlayer::Config config;
    config.videoOutput = "null";
    config.networkTimeoutSeconds = 5;  // the audio output is the desktop's: mpv probes them
    // Capturing starts before the player exists, so output from its construction is included.
    StderrCapture console;
    {
        // The inner scope destroys the player before the capture ends, so what it prints while
        // shutting down is examined too.
        MediaPlayer player(config);
        ASSERT_TRUE(player.isValid());
        auto item = fileItem(MediaFixtures::clip());
        player.replaceCurrentItem(item);
        ASSERT_TRUE(waitForStatus(*item));
        player.play();
        // A position past 0.3 seconds shows that playback got going, which it must do with or
        // without a sound device.
        EXPECT_TRUE(QTest::qWaitFor([&] { return player.currentTime() > 0.3; }, 5000));
    }
    const QByteArray text = console.finish();
    for (const char* chatter : {"ALSA lib", "jack", "JACK", "pw.conf", "Cannot connect to server"})
        EXPECT_FALSE(text.contains(chatter)) << chatter << " in:\n" << text.toStdString();
    // What may remain is the single line that says the sound is off.
    for (const QByteArray& line : text.split('\n')) {
        // Splitting text that ends in a newline leaves an empty last piece, which is skipped.
        if (!line.isEmpty()) {
            EXPECT_TRUE(line.startsWith("mirvanta: ") && line.contains("no sound")) << line.toStdString();
        }
    }
}

// mpv opens the audio output before it sets up the picture, so every output it tries on a
// machine where none answers holds the first picture back: the desktop's sound systems are
// tried, SDL's (which only wraps them again, and took over 100 ms to fail) is not.
TEST(MediaPlayerConsoleTest, TheDesktopsSoundSystemsAreTriedButNotSDLsWrapperOfThem)
{
    MediaPlayer::Config config;
    config.videoOutput = "null";
    config.networkTimeoutSeconds = 5;
    MediaPlayer player(config);
    ASSERT_TRUE(player.isValid());
    // A second client has its own event queue, so reading the log here takes no events away from
    // the player. Being weak, it does not keep mpv's core alive on its own.
    mpv_handle* log = mpv_create_weak_client(player.handle(), "audio-output-log");
    ASSERT_NE(log, nullptr);
    // Requested before the item is loaded, because the lines about audio drivers appear while the
    // output is being opened.
    mpv_request_log_messages(log, "v");
    auto item = fileItem(MediaFixtures::clip());
    player.replaceCurrentItem(item);
    ASSERT_TRUE(waitForStatus(*item));
    player.play();
    QList<QByteArray> tried;
    bool settled = false;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // A timeout of 0 makes the call return at once. With nothing queued mpv returns an
            // event of type NONE rather than null, so the break below is what ends the loop.
            while (const mpv_event* event = mpv_wait_event(log, 0)) {
                if (event->event_id == MPV_EVENT_NONE)
                    break;
                if (event->event_id != MPV_EVENT_LOG_MESSAGE)
                    continue;
                const QByteArray text(static_cast<const mpv_event_log_message*>(event->data)->text);
                // The prefix is 21 characters long, and the text ends in a quote and a newline.
                // From "Trying audio driver 'alsa'" and its newline, mid(21) leaves "alsa" with
                // those two characters, and chopped(2) removes them.
                if (text.startsWith("Trying audio driver '"))
                    tried.append(text.mid(21).chopped(2));
                // Either an output opened (its format line) or none did.
                if (text.startsWith("AO: [") || text.contains("no sound"))
                    settled = true;
            }
            return settled;
        },
        10000));
    // Released before the player goes out of scope, as this client belongs to the test.
    mpv_destroy(log);
    ASSERT_FALSE(tried.isEmpty());
    EXPECT_EQ(tried.first(), "pipewire");
    EXPECT_FALSE(tried.contains("sdl")) << tried.join(' ').toStdString();
}

// The environment is read by other threads at any time (mpv's, Qt WebEngine's, the resolver's),
// and changing it under them can crash them: a starting player changes none of it.
TEST(MediaPlayerEnvironmentTest, AStartingPlayerLeavesTheEnvironmentAlone)
{
    // Keeps the address of the table itself. Adding a variable can make the C library allocate a
    // new table, which shows as a changed pointer.
    const char* const* const before = environ;
    // Copies the texts, because a list of pointers would not show an entry that was overwritten in
    // place.
    std::vector<std::string> entries;
    for (const char* const* entry = environ; *entry; ++entry)
        entries.emplace_back(*entry);
    {
        MediaPlayer player(testConfig());
        ASSERT_TRUE(player.isValid());
        auto item = fileItem(MediaFixtures::clip());
        player.replaceCurrentItem(item);
        ASSERT_TRUE(waitForStatus(*item));
    }
    EXPECT_EQ(environ, before) << "the variables' table was replaced";
    std::vector<std::string> after;
    for (const char* const* entry = environ; *entry; ++entry)
        after.emplace_back(*entry);
    // Compares content and order, so an added, removed, changed or moved entry fails.
    EXPECT_EQ(after, entries);
}

TEST(MediaPlayerLocaleTest, StartsUnderANumericLocaleWithADecimalComma)
{
    QTemporaryDir locales;
    QProcess localedef;
    // Compiles a German locale into a temporary folder, so that the test does not depend on which
    // locales the machine has installed.
    localedef.start(QStringLiteral("localedef"), {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                                                  QStringLiteral("UTF-8"), locales.filePath(QStringLiteral("de_DE.UTF-8"))});
    // A missing localedef fails the wait and a failed build gives a non-zero exit code. Either way
    // the test is skipped, since it says nothing about the player.
    if (!localedef.waitForFinished(60000) || localedef.exitCode() != 0)
        GTEST_SKIP() << "localedef cannot build de_DE here";
    // LOCPATH is where glibc looks for locales. It is needed only during the setlocale() call and
    // is unset right after it, so later lookups are not affected.
    qputenv("LOCPATH", locales.path().toLocal8Bit());
    const bool german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    qunsetenv("LOCPATH");
    ASSERT_TRUE(german);
    // Confirms that the comma is really in force; under a decimal point the test would pass
    // without proving anything.
    ASSERT_EQ(*std::localeconv()->decimal_point, ',');

    // mpv refuses to create a handle unless LC_NUMERIC is "C", so a valid player shows that the
    // constructor copes with the locale it finds.
    MediaPlayer player(testConfig());
    // The locale belongs to the whole process, so it is put back for the tests that follow.
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_TRUE(player.isValid());
}

// Web items: the local server stands for two hosts, 127.0.0.1 and 127.0.0.2.
class MediaPlayerHttpTest : public MediaPlayerTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(first.listen(QStringLiteral("127.0.0.1")));
        ASSERT_TRUE(second.listen(QStringLiteral("127.0.0.2")));
        // Both servers offer the same folder under the same path, so a redirect from one to the
        // other finds the same clip.
        first.serveFolder("/media/", MediaFixtures::folder());
        second.serveFolder("/media/", MediaFixtures::folder());
        ASSERT_FALSE(MediaFixtures::clip().isEmpty());
    }

    // The value is derived from the name: "session" becomes "session-value". A header can then be
    // checked by its text alone.
    static HttpCookie cookie(const char* name, const QString& domain, bool hostOnly, const QString& path = "/",
                             bool secure = false)
    {
        HttpCookie c;
        c.name = name;
        c.value = QByteArray(name) + "-value";
        c.domain = domain;
        c.hostOnly = hostOnly;
        c.path = path;
        c.secure = secure;
        return c;
    }

    HttpTestServer first;
    HttpTestServer second;
};

TEST_F(MediaPlayerHttpTest, UserAgentAndOnlyTheMatchingCookiesReachTheServer)
{
    MediaAssetOptions options;
    options.httpUserAgent = QStringLiteral("TestAgent/1.0 (X11; like Gecko)");
    options.httpCookies = HttpCookieList{
        cookie("session", QStringLiteral("127.0.0.1"), true),
        cookie("weird", QStringLiteral("127.0.0.1"), true, QStringLiteral("/media/")),  // path matches
        cookie("elsewhere", QStringLiteral("127.0.0.2"), true),
        cookie("otherpath", QStringLiteral("127.0.0.1"), true, QStringLiteral("/private/")),
        cookie("secret", QStringLiteral("127.0.0.1"), true, QStringLiteral("/"), true),  // secure over http
        cookie("session", QStringLiteral("127.0.0.1"), true),                            // same name again
    };
    options.httpCookies->append(cookie("inject", QStringLiteral("127.0.0.1"), true));
    // A semicolon separates cookies in a Cookie header, so this value would break out of its
    // place. The expected list below contains no part of it.
    options.httpCookies->last().value = "x; domain=127.0.0.2";
    auto item = open(itemFor(first.url(QStringLiteral("/media/clip.mp4")), options));
    ASSERT_EQ(item->status(), PlayerItem::Status::readyToPlay);

    const auto requests = first.requestsTo("/media/clip.mp4");
    ASSERT_FALSE(requests.isEmpty());
    // The clip may be fetched in several requests, and the headers have to be right on each.
    for (const auto& request : requests) {
        EXPECT_EQ(request.header("User-Agent"), "TestAgent/1.0 (X11; like Gecko)");
        QList<QByteArray> cookies = request.header("Cookie").split(';');
        for (QByteArray& c : cookies)
            c = c.trimmed();
        // The order of cookies in the header is not part of the check, so both lists are compared
        // sorted.
        std::sort(cookies.begin(), cookies.end());
        // Comparing whole lists catches a surplus or doubled cookie as well as a missing one.
        EXPECT_EQ(cookies, (QList<QByteArray>{"session=session-value", "weird=weird-value"}))
            << request.header("Cookie").toStdString();
    }
}

TEST_F(MediaPlayerHttpTest, NoCookieFollowsARedirectToAnotherHost)
{
    first.route("/go", HttpTestServer::Response::redirect(second.url(QStringLiteral("/media/clip.mp4")).toEncoded()));
    MediaAssetOptions options;
    options.httpUserAgent = QStringLiteral("TestAgent/2.0");
    options.httpCookies = HttpCookieList{cookie("session", QStringLiteral("127.0.0.1"), true),
                                         cookie("domainwide", QStringLiteral(".127.0.0.1"), false)};
    auto item = open(itemFor(first.url(QStringLiteral("/go")), options));
    ASSERT_EQ(item->status(), PlayerItem::Status::readyToPlay);

    ASSERT_FALSE(first.requestsTo("/go").isEmpty());
    // Shows that cookies were sent to the first host; without this, their absence after the
    // redirect would prove nothing.
    EXPECT_FALSE(first.requestsTo("/go").first().header("Cookie").isEmpty());
    const auto redirected = second.requestsTo("/media/clip.mp4");
    ASSERT_FALSE(redirected.isEmpty());
    for (const auto& request : redirected) {
        EXPECT_FALSE(request.hasHeader("Cookie")) << request.header("Cookie").toStdString();
        EXPECT_EQ(request.header("User-Agent"), "TestAgent/2.0");  // the agent does follow
    }
}

TEST_F(MediaPlayerHttpTest, AnUnreachableServerFailsAlikeWithAndWithoutCookies)
{
    // With cookies the item goes through the relay, which must not turn "refused" into an
    // HTTP error of its own.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    // The port has to be read before close(), after which serverPort() returns 0. Once closed,
    // nothing listens there and a connection is refused.
    const quint16 port = closed.serverPort();
    closed.close();
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/clip.mp4").arg(port));
    MediaAssetOptions withCookies;
    withCookies.httpCookies = HttpCookieList{cookie("session", QStringLiteral("127.0.0.1"), true)};
    // Without options the item carries no cookies. Both cases must end in the same cause,
    // ECONNREFUSED in the POSIX domain.
    const std::optional<MediaAssetOptions> cases[] = {std::nullopt, withCookies};
    for (const auto& options : cases) {
        SCOPED_TRACE(options ? "with cookies" : "without cookies");
        auto item = open(itemFor(url, options));
        ASSERT_EQ(item->status(), PlayerItem::Status::failed);
        EXPECT_EQ(item->error()->code, MediaError::unknownCode);
        ASSERT_TRUE(item->error()->underlying);
        EXPECT_EQ(item->error()->underlying->domain, MediaError::posixDomain);
        EXPECT_EQ(item->error()->underlying->code, ECONNREFUSED);
    }
}

TEST_F(MediaPlayerHttpTest, HttpErrorStatusFailsWithItsStatus)
{
    // A client error names the request and reads as an ordinary open failure; only a server
    // error is a server that cannot serve the media.
    struct Case {
        int status;
        int code;
    };
    for (const Case c : {Case{404, MediaError::unknownCode}, Case{403, MediaError::unknownCode},
                         Case{503, MediaError::serverCannotServeCode}}) {
        // Each status gets its own path, so the routes of the three rounds do not mix.
        const QString path = QStringLiteral("/status%1.mp4").arg(c.status);
        first.route(path.toUtf8(), HttpTestServer::Response::withStatus(c.status));
        auto item = open(itemFor(first.url(path)));
        ASSERT_EQ(item->status(), PlayerItem::Status::failed) << c.status;
        EXPECT_EQ(item->error()->code, c.code) << c.status;
        EXPECT_TRUE(item->error()->description.contains(QStringLiteral("HTTP %1").arg(c.status)))
            << item->error()->description.toStdString();
        ASSERT_TRUE(item->error()->underlying);
        EXPECT_EQ(item->error()->underlying->domain, MediaError::httpDomain);
        EXPECT_EQ(item->error()->underlying->code, c.status);
        const auto& log = item->errorLog();
        // Looks the entry up by its status instead of taking the first, so other entries in the
        // log do not matter.
        const auto entry = std::find_if(log.cbegin(), log.cend(), [&](const auto& e) { return e.errorStatusCode == c.status; });
        // Fatal, because the end iterator must not be dereferenced below.
        ASSERT_NE(entry, log.cend()) << c.status;
        // The address comes without a port, while the URI is the full URL that was asked for.
        EXPECT_EQ(entry->serverAddress, QStringLiteral("127.0.0.1"));
        EXPECT_EQ(entry->uri, first.url(path).toString());
    }
}

}  // namespace

namespace {

// Pages name HLS segments as they please; an HLS item still plays them.
TEST_F(MediaPlayerHttpTest, AnHLSItemPlaysSegmentsNamedLikeImages)
{
    QTemporaryDir hls;
    ASSERT_TRUE(hls.isValid());
    MediaFixtures::HlsStream stream;
    // The number is filled in per segment, giving seg0.jpg, seg1.jpg and so on: video data behind
    // an image's extension.
    stream.segmentPattern = QStringLiteral("seg%d.jpg");
    stream.withAudio = false;
    ASSERT_TRUE(MediaFixtures::writeHlsStream(hls.path(), stream));
    first.serveFolder("/hls/", hls.path());

    MediaAssetOptions options;
    options.isHLSPlaylist = true;
    auto item = open(itemFor(first.url(QStringLiteral("/hls/index.m3u8")), options));
    ASSERT_EQ(item->status(), PlayerItem::Status::readyToPlay);
    QSignalSpy ended(item.get(), &PlayerItem::didPlayToEnd);
    player.play();
    // Reaching the end means that playback got through the segments, not just that the playlist
    // opened.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ended.isEmpty(); }, 15000));
    // The requests recorded by the server confirm that the segments were fetched under their image
    // names.
    EXPECT_GE(first.requestCount("/hls/seg0.jpg"), 1);
    EXPECT_GE(first.requestCount("/hls/seg1.jpg"), 1);
}

}  // namespace
