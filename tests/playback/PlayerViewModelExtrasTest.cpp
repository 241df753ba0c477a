// Screenshots, bookmarks, A-B marks, the sleep timer, audio tracks and full screen on the real
// model (libmpv with null outputs, FFmpeg for the frame, the local HTTP server for a stream).
#include "playback/PlayerViewModel.h"

#include "core/LocalizationManager.h"
#include "platform/FileChooser.h"
#include "support/HttpTestServer.h"
#include "support/MediaFixtures.h"
#include "support/TempPreferences.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace std::chrono_literals;

namespace {

// An upper limit in milliseconds. The waits return as soon as their condition holds, so its length
// costs time only in a failing test.
constexpr int kWaitMs = 10000;
using Kind = PlayerViewModel::MediaLoadingState::Kind;

// Gives each test a fresh model on null outputs. A test drives the model directly, lets the event
// loop run through qWaitFor, and reads either the model or the engine behind player(); the file
// panel is replaced by a responder, so no dialog opens.
class PlayerViewModelExtrasTest : public TempPreferencesTest {
protected:
    void SetUp() override
    {
        // The base class goes first, so the preferences are in place before the language is set
        // and the model is built.
        TempPreferencesTest::SetUp();
        LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
        MediaPlayer::Config config;
        config.videoOutput = "null";
        config.audioOutput = "null";
        config.networkTimeoutSeconds = 5;
        model = std::make_unique<PlayerViewModel>(config);
    }
    void TearDown() override
    {
        // A responder set by saveTo holds a pointer to this fixture and is kept outside it, so it
        // is cleared before the fixture goes away.
        FileChooser::setTestResponder({});
        model.reset();
        TempPreferencesTest::TearDown();
    }

    bool openAndWaitUntilReady(const QUrl& url, const std::optional<WebPlaybackContext>& context = std::nullopt)
    {
        model->openMedia(url, context);
        return QTest::qWaitFor([&] { return model->mediaLoadingState().kind == Kind::ready; }, kWaitMs)
            && QTest::qWaitFor([&] { return model->duration() > 0; }, kWaitMs);
    }

    // Pauses and seeks exactly, then waits until the engine reports a position. On a busy
    // machine the engine may settle on the next frame (25 fps: 0.04 s later); the screenshot
    // test compares with the frame of the position actually reported.
    void pauseAt(double seconds)
    {
        // This is a toggle, so the model must be playing on entry; the check below stops the
        // helper if it was paused instead.
        model->togglePlayPause();
        ASSERT_FALSE(model->isPlaying());
        // The spy is connected before the seek. wait() counts only signals that arrive once it is
        // running, so the completion has to come from a later turn of the event loop.
        QSignalSpy sought(model->player(), &MediaPlayer::seekCompleted);
        model->seek(seconds);
        ASSERT_TRUE(sought.wait(kWaitMs));
        // One frame at 25 fps is 0.04 s, which leaves 0.005 s for rounding. A failed ASSERT
        // returns from this helper only, which is why the helper must be void.
        ASSERT_NEAR(model->player()->currentTime(), seconds, 0.045);
    }

    // Answers the save panel with `path` and records the proposed name.
    void saveTo(const QString& path)
    {
        // path is captured by value because the panel is answered after saveTo has returned.
        FileChooser::setTestResponder([this, path](const FileChooser::Request& request) {
            requests.append(request);
            return QList<QUrl>{QUrl::fromLocalFile(path)};
        });
    }

    // The frame numbered `n` as the ffmpeg command line decodes and converts it.
    static QImage referenceFrame(const QString& media, int n, const QString& out)
    {
        // The comma inside eq() is escaped because a bare one would end the filter; for frame 25
        // the argument reads select=eq(n\,25). If ffmpeg yields no file the image is null, and
        // meanDifference then reports the worst score.
        QProcess::execute(QStringLiteral("ffmpeg"),
                          {"-v", "error", "-y", "-i", media, "-vf", QStringLiteral("select=eq(n\\,%1)").arg(n),
                           "-frames:v", "1", out});
        return QImage(out).convertToFormat(QImage::Format_RGB888);
    }

    // Mean absolute difference per channel, 0 … 255, over 4×4 pixel averages: the two
    // decoders' chroma upsampling differs at sharp colour edges, the motion between frames
    // does not average out.
    static double meanDifference(const QImage& a, const QImage& b)
    {
        // 255 is the largest difference possible, so images of different sizes get the worst score
        // instead of being scaled to match.
        if (a.size() != b.size())
            return 255;
        const QSize small = a.size() / 4;
        const QImage x = a.convertToFormat(QImage::Format_RGB888).scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QImage y = b.convertToFormat(QImage::Format_RGB888).scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        double sum = 0;
        for (int row = 0; row < x.height(); ++row) {
            // Rows are fetched one by one because QImage pads each to a multiple of four bytes;
            // the loop covers only the width × 3 bytes that hold pixels.
            const uchar* p = x.constScanLine(row);
            const uchar* q = y.constScanLine(row);
            for (int i = 0; i < x.width() * 3; ++i)
                sum += std::abs(int(p[i]) - int(q[i]));
        }
        return sum / (double(x.width()) * x.height() * 3);
    }

    std::unique_ptr<PlayerViewModel> model;
    QList<FileChooser::Request> requests;
};

}  // namespace

TEST_F(PlayerViewModelExtrasTest, ScreenshotIsTheFrameAtTheCurrentTime)
{
    // 25 frames a second: 1.02 s lies inside frame 25 (1.00 … 1.04).
    ASSERT_TRUE(openAndWaitUntilReady(QUrl::fromLocalFile(MediaFixtures::clip())));
    pauseAt(1.02);
    // Taken from the reported position, not from the one asked for: 1.02 × 25 = 25.5 gives frame
    // 25. The small addend keeps a position on a frame boundary, such as 1.04 × 25 coming out a
    // hair under 26, from falling to the frame before.
    const int frame = int(std::floor(model->player()->currentTime() * 25 + 1e-6));
    const QString path = tempPath(QStringLiteral("shot.png"));
    QFile::remove(path);
    saveTo(path);
    model->takeScreenshot();
    // The file exists before the PNG is complete: wait until it reads as an image.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QImage(path).isNull(); }, kWaitMs));
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.first().kind, FileChooser::Kind::SaveFile);
    EXPECT_EQ(requests.first().allowedSuffixes, QStringList{QStringLiteral("png")});
    // The name is the media's base name and the position in whole seconds, so 1.02 s becomes
    // 00:01.
    EXPECT_EQ(requests.first().proposedName, QStringLiteral("clip_00:01.png"));

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(8).startsWith("\x89PNG")) << "a PNG file";
    const QImage shot(path);
    ASSERT_EQ(shot.size(), QSize(320, 180));
    const QImage exact = referenceFrame(MediaFixtures::clip(), frame, tempPath("ref.png"));
    const QImage before = referenceFrame(MediaFixtures::clip(), frame - 1, tempPath("ref-before.png"));
    const QImage after = referenceFrame(MediaFixtures::clip(), frame + 1, tempPath("ref-after.png"));
    const double same = meanDifference(shot, exact);
    // A small absolute difference is not enough by itself, since neighbouring frames look alike;
    // the picture must also be closer to its own frame than to either neighbour.
    EXPECT_LT(same, 2.5);
    EXPECT_LT(same, meanDifference(shot, before));
    EXPECT_LT(same, meanDifference(shot, after));

    // Saving again over the file replaces it.
    model->seek(2.02);
    // Cut to one byte, the old file no longer reads as an image, so the wait can succeed only on
    // newly written data.
    QFile::resize(path, 1);
    model->takeScreenshot();
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests.size() == 2 && !QImage(path).isNull(); }, kWaitMs));
    EXPECT_EQ(requests.last().proposedName, QStringLiteral("clip_00:02.png"));
    EXPECT_EQ(QImage(path).size(), QSize(320, 180));
}

TEST_F(PlayerViewModelExtrasTest, ScreenshotOfARotatedClipIsPortrait)
{
    ASSERT_TRUE(openAndWaitUntilReady(QUrl::fromLocalFile(MediaFixtures::rotated())));
    pauseAt(0.5);
    const QString path = tempPath(QStringLiteral("portrait.png"));
    saveTo(path);
    model->takeScreenshot();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QImage(path).isNull(); }, kWaitMs));
    EXPECT_EQ(QImage(path).size(), QSize(180, 320));
}

TEST_F(PlayerViewModelExtrasTest, ScreenshotOfAStreamCarriesItsPageContext)
{
    HttpTestServer server;
    ASSERT_TRUE(server.listen());
    server.serveFolder("/media/", MediaFixtures::folder());
    // The path is not used; the call is made for its effect on the fixture folder, before the
    // server is asked for clip.mp4.
    MediaFixtures::clip();
    const QUrl url = server.url(QStringLiteral("/media/clip.mp4"));
    WebPlaybackContext context;
    context.userAgent = QStringLiteral("PageAgent/1.0");
    context.pageURL = QStringLiteral("http://127.0.0.1:%1/page.html").arg(server.port());
    HttpCookie mine;
    mine.name = "session";
    mine.value = "s1";
    mine.domain = QStringLiteral("127.0.0.1");
    mine.path = QStringLiteral("/");
    mine.hostOnly = true;
    // A copy that differs in name and domain only, so a wrongly sent cookie can be put down to the
    // domain check.
    HttpCookie other = mine;
    other.name = "elsewhere";
    other.domain = QStringLiteral("127.0.0.2");
    context.cookies = {mine, other};
    ASSERT_TRUE(openAndWaitUntilReady(url, context));
    pauseAt(1.02);
    // Drops what was requested while opening, so the list below starts just before the screenshot.
    server.clearRequests();

    const QString path = tempPath(QStringLiteral("stream.png"));
    saveTo(path);
    model->takeScreenshot();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QImage(path).isNull(); }, kWaitMs));
    EXPECT_EQ(QImage(path).size(), QSize(320, 180));
    // The player's own reads (it gets no Referer) may go on meanwhile; the grabber's carry it.
    QList<HttpTestServer::Request> grabbed;
    for (const auto& request : server.requestsTo("/media/clip.mp4"))
        if (request.header("Referer") == context.pageURL->toUtf8())
            grabbed.append(request);
    ASSERT_FALSE(grabbed.isEmpty());
    for (const auto& request : grabbed) {
        EXPECT_EQ(request.header("User-Agent"), "PageAgent/1.0");
        EXPECT_EQ(request.header("Cookie"), "session=s1");
    }
}

TEST_F(PlayerViewModelExtrasTest, ScreenshotWithNothingOpenAsksNothing)
{
    // A responder is installed although none should be used: a request would be recorded instead
    // of opening a dialog.
    saveTo(tempPath(QStringLiteral("never.png")));
    model->takeScreenshot();
    EXPECT_FALSE(QTest::qWaitFor([&] { return !requests.isEmpty(); }, 300));
}

TEST_F(PlayerViewModelExtrasTest, BookmarksStayInTimeOrderWithTheirAddingNumber)
{
    // No media is open; setCurrentTime alone gives the position. The numbers follow the order of
    // adding, so 90 gets 1 although it sorts last.
    for (double t : {90.0, 30.0, 60.0, 30.0}) {
        model->setCurrentTime(t);
        model->addBookmarkAtCurrentPosition();
    }
    const auto& list = model->bookmarks();
    ASSERT_EQ(list.size(), 4);
    const QList<std::pair<double, QString>> expected = {
        {30, "Bookmark 2"}, {30, "Bookmark 4"}, {60, "Bookmark 3"}, {90, "Bookmark 1"}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(list[i].time, expected[i].first) << i;
        EXPECT_EQ(list[i].label, expected[i].second) << i;
    }
    EXPECT_NE(list[0].id, list[1].id);
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::japanese);
    // The position is still 30 from the last pass, so the fifth bookmark goes behind the two at
    // 30, to index 2. Its label uses the language at the moment of adding.
    model->addBookmarkAtCurrentPosition();
    EXPECT_EQ(model->bookmarks()[2].label, QStringLiteral("ブックマーク 5"));
}

TEST_F(PlayerViewModelExtrasTest, ABPointsMarkInOrderAndClearOnTheThirdUse)
{
    struct Case {
        double first, second, a, b;
    };
    // The marks are ordered by time, so 50 then 20 gives A = 20 and B = 50, and equal positions
    // are kept as 30 and 30. The third call clears both, which also leaves nothing set for the
    // next row.
    for (const Case& c : {Case{20, 50, 20, 50}, Case{50, 20, 20, 50}, Case{30, 30, 30, 30}}) {
        model->setCurrentTime(c.first);
        model->setABRepeatPoint();
        EXPECT_EQ(model->abRepeatA(), c.first);
        EXPECT_EQ(model->abRepeatB(), std::nullopt);
        model->setCurrentTime(c.second);
        model->setABRepeatPoint();
        EXPECT_EQ(model->abRepeatA(), c.a);
        EXPECT_EQ(model->abRepeatB(), c.b);
        model->setABRepeatPoint();
        EXPECT_EQ(model->abRepeatA(), std::nullopt);
        EXPECT_EQ(model->abRepeatB(), std::nullopt);
    }
}

TEST_F(PlayerViewModelExtrasTest, MarkedABPointsLoopPlayback)
{
    ASSERT_TRUE(openAndWaitUntilReady(QUrl::fromLocalFile(MediaFixtures::clip())));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->currentTime() >= 0.3; }, kWaitMs));
    model->setABRepeatPoint();
    const double a = *model->abRepeatA();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->currentTime() >= 1.0; }, kWaitMs));
    model->setABRepeatPoint();
    ASSERT_TRUE(model->abRepeatB());
    const double b = *model->abRepeatB();
    EXPECT_LT(a, b);
    // The tick that passes B seeks back to A, so the clip never plays out.
    bool passedB = false;
    // The loop needs memory of having reached B. With A at 0.32 and B at 1.00, a reading of 1.04
    // sets passedB and a later 0.36 completes the condition; a reading below B before that proves
    // nothing.
    const bool looped = QTest::qWaitFor(
        [&] {
            passedB = passedB || model->currentTime() >= b;
            return passedB && model->currentTime() < b && model->currentTime() >= a;
        },
        kWaitMs);
    EXPECT_TRUE(looped);
    EXPECT_TRUE(model->isPlaying());
}

TEST_F(PlayerViewModelExtrasTest, SleepTimerCountsDownAndPausesPlayback)
{
    // One simulated second takes 5 ms, so a minute runs out in about 0.3 s, well inside the 2.5 s
    // clip.
    model->setSleepTimerStepInterval(5ms);
    ASSERT_TRUE(openAndWaitUntilReady(QUrl::fromLocalFile(MediaFixtures::clip())));
    QList<std::optional<double>> values;
    // Connected before the start, so the first value, 60, is recorded too.
    QObject::connect(model.get(), &PlayerViewModel::sleepTimerRemainingChanged, model.get(),
                     [&] { values << model->sleepTimerRemaining(); });
    model->startSleepTimer(1);
    EXPECT_TRUE(model->isSleepTimerActive());
    EXPECT_EQ(model->sleepTimerRemaining(), 60.0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isSleepTimerActive(); }, kWaitMs));
    EXPECT_FALSE(model->isPlaying());
    EXPECT_TRUE(QTest::qWaitFor([&] { return model->player()->isPaused(); }, kWaitMs));
    EXPECT_EQ(model->sleepTimerRemaining(), std::nullopt);
    // 61 values from 60 down to 0, then one more change to no value.
    ASSERT_EQ(values.size(), 62);
    for (int i = 0; i <= 60; ++i)
        EXPECT_EQ(values[i], double(60 - i));
    EXPECT_EQ(values.last(), std::nullopt);
    // Paused by the timer, not by the end of the 2.5 s clip.
    EXPECT_LT(model->player()->currentTime(), 2.3);
}

TEST_F(PlayerViewModelExtrasTest, RestartingTheSleepTimerLeavesOneCountdown)
{
    model->setSleepTimerStepInterval(2ms);
    model->startSleepTimer(15);
    // From 900 down past 895: the first countdown has really run before it is replaced.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->sleepTimerRemaining() < 895.0; }, kWaitMs));
    QList<double> values;
    QObject::connect(model.get(), &PlayerViewModel::sleepTimerRemainingChanged, model.get(), [&] {
        if (model->sleepTimerRemaining())
            values << *model->sleepTimerRemaining();
    });
    model->startSleepTimer(30);
    EXPECT_EQ(model->sleepTimerRemaining(), 1800.0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->sleepTimerRemaining() < 1780.0; }, kWaitMs));
    ASSERT_GE(values.size(), 20);
    EXPECT_EQ(values.first(), 1800.0);
    // Two countdowns would each write their own value: repeats or jumps would show.
    for (qsizetype i = 1; i < values.size(); ++i)
        EXPECT_EQ(values[i], values[i - 1] - 1) << i;
}

TEST_F(PlayerViewModelExtrasTest, CancelledSleepTimerLeavesPlaybackRunning)
{
    model->setSleepTimerStepInterval(5ms);
    ASSERT_TRUE(openAndWaitUntilReady(QUrl::fromLocalFile(MediaFixtures::clip())));
    model->startSleepTimer(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->sleepTimerRemaining() <= 50.0; }, kWaitMs));
    // At most 50 steps of 5 ms are left, about 250 ms, so a countdown that went on would end
    // within the 500 ms watched below.
    model->cancelSleepTimer();
    EXPECT_EQ(model->sleepTimerRemaining(), std::nullopt);
    EXPECT_FALSE(model->isSleepTimerActive());
    // Longer than the remaining 50 steps: nothing pauses.
    EXPECT_FALSE(QTest::qWaitFor([&] { return !model->isPlaying() || model->sleepTimerRemaining(); }, 500));
    EXPECT_FALSE(model->player()->isPaused());
}

TEST_F(PlayerViewModelExtrasTest, SleepTimerOfZeroMinutesPausesOnTheNextTurn)
{
    ASSERT_TRUE(openAndWaitUntilReady(QUrl::fromLocalFile(MediaFixtures::clip())));
    model->startSleepTimer(0);
    EXPECT_TRUE(model->isPlaying()) << "the countdown runs after the call returns";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isSleepTimerActive(); }, kWaitMs));
    EXPECT_FALSE(model->isPlaying());
}

TEST_F(PlayerViewModelExtrasTest, SwitchesBetweenTwoAudioTracksWithTheirLanguages)
{
    ASSERT_TRUE(openAndWaitUntilReady(QUrl::fromLocalFile(MediaFixtures::twoAudioTracks())));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->audioTracks().size() == 2; }, kWaitMs));
    const auto tracks = model->audioTracks();
    EXPECT_EQ(tracks[0].index, 0);
    EXPECT_EQ(tracks[1].index, 1);
    EXPECT_EQ(tracks[0].languageCode, QStringLiteral("en"));
    EXPECT_EQ(tracks[1].languageCode, QStringLiteral("ja"));
    // Only the ending is checked. The language is named in that language itself, 日本語, although the
    // interface is in English.
    EXPECT_TRUE(tracks[0].displayName.endsWith(QStringLiteral(" (English)"))) << tracks[0].displayName.toStdString();
    EXPECT_TRUE(tracks[1].displayName.endsWith(QStringLiteral(" (日本語)"))) << tracks[1].displayName.toStdString();
    EXPECT_EQ(tracks[1].name, QStringLiteral("Japanese"));
    EXPECT_EQ(model->selectedAudioTrackIndex(), 0);

    // Asks the engine, not the model: the model's index changes at once, while the engine's
    // selection follows and has to be awaited. No item, or a list that is not complete yet, counts
    // as not selected.
    const auto engineSelected = [&](int index) {
        const PlayerItem* item = model->player()->currentItem();
        return item && item->audioTracks().size() == 2 && item->audioTracks()[index].isSelected;
    };
    ASSERT_TRUE(engineSelected(0));
    model->selectAudioTrack(1);
    EXPECT_EQ(model->selectedAudioTrackIndex(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return engineSelected(1); }, kWaitMs));
    model->selectAudioTrack(0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return engineSelected(0); }, kWaitMs));
    EXPECT_EQ(model->selectedAudioTrackIndex(), 0);

    model->selectAudioTrack(2);
    EXPECT_EQ(model->selectedAudioTrackIndex(), 0) << "beyond the list: nothing happens";

    model->closeMedia();
    EXPECT_TRUE(model->audioTracks().isEmpty());
}

TEST_F(PlayerViewModelExtrasTest, OneAudioTrackAndNoneAtAll)
{
    ASSERT_TRUE(openAndWaitUntilReady(QUrl::fromLocalFile(MediaFixtures::clip())));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->audioTracks().size() == 1; }, kWaitMs));
    EXPECT_EQ(model->selectedAudioTrackIndex(), 0);

    model->openMedia(QUrl::fromLocalFile(MediaFixtures::corrupt()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->mediaLoadingState().isFailed(); }, kWaitMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return model->audioTracks().isEmpty(); }, kWaitMs));
}

TEST_F(PlayerViewModelExtrasTest, FullScreenHidesAndRestoresTheSidePanels)
{
    int toggles = 0;
    // Stands in for the window and counts how often the model asks it to switch.
    model->setFullScreenWindowToggle([&] { ++toggles; });
    model->setIsLibraryVisible(true);
    model->setIsPlaylistVisible(true);
    // Hidden on entry already, so leaving must bring back the saved state, not show every panel.
    model->setIsTranscriptionVisible(false);

    model->enterFullScreen();
    EXPECT_TRUE(model->isFullScreen());
    EXPECT_FALSE(model->isLibraryVisible());
    EXPECT_FALSE(model->isPlaylistVisible());
    EXPECT_FALSE(model->isTranscriptionVisible());
    EXPECT_EQ(toggles, 1);

    model->exitFullScreen();
    EXPECT_FALSE(model->isFullScreen());
    EXPECT_TRUE(model->isLibraryVisible());
    EXPECT_TRUE(model->isPlaylistVisible());
    EXPECT_FALSE(model->isTranscriptionVisible());
    EXPECT_EQ(toggles, 2);

    // Left by the window itself (Escape, the title bar): the saved panels come back.
    model->enterFullScreen();
    // The model asked for the third switch on entry. When the window reports that it left by
    // itself, the model must not ask again, so the count stays at 3.
    model->windowFullScreenChanged(true);
    model->windowFullScreenChanged(false);
    EXPECT_FALSE(model->isFullScreen());
    EXPECT_TRUE(model->isLibraryVisible());
    EXPECT_TRUE(model->isPlaylistVisible());
    EXPECT_EQ(toggles, 3);
}

TEST_F(PlayerViewModelExtrasTest, WindowsOwnFullScreenRestoresTheInitialPanels)
{
    // Both panels start opposite to the state expected afterwards. Nothing was saved, as the model
    // did not enter full screen itself, so leaving applies the model's initial values: library
    // shown, playlist hidden.
    model->setIsPlaylistVisible(true);
    model->setIsLibraryVisible(false);
    model->windowFullScreenChanged(true);
    EXPECT_TRUE(model->isFullScreen());
    EXPECT_TRUE(model->isPlaylistVisible()) << "not hidden: only the model's own entry hides them";
    model->windowFullScreenChanged(false);
    EXPECT_FALSE(model->isFullScreen());
    EXPECT_TRUE(model->isLibraryVisible());
    EXPECT_FALSE(model->isPlaylistVisible());
}

TEST_F(PlayerViewModelExtrasTest, FullScreenWithoutAWindowOnlyChangesTheModel)
{
    model->enterFullScreen();
    EXPECT_TRUE(model->isFullScreen());
    EXPECT_FALSE(model->isLibraryVisible());
    model->exitFullScreen();
    EXPECT_FALSE(model->isFullScreen());
    EXPECT_TRUE(model->isLibraryVisible());
}
