#include "platform/VideoSurface.h"

#include "platform/MediaPlayer.h"
#include "support/MediaFixtures.h"
#include "support/ScopedEnvironment.h"
#include "support/StderrCapture.h"

#include <gtest/gtest.h>

#include <mpv/client.h>

#include <QGuiApplication>
#include <algorithm>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

namespace {

std::shared_ptr<PlayerItem> itemFor(const QString& path)
{
    return PlayerItem::create(MediaAsset{QUrl::fromLocalFile(path), std::nullopt});
}

// Sampled pixels brighter than the letter-box black.
int litSamples(const QImage& image)
{
    int lit = 0;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            if (qGray(image.pixel(x, y)) > 40)
                ++lit;
    return lit;
}

TEST(VideoSurface, OffscreenPlatformNeverCreatesARenderContext)
{
    if (VideoSurface::platformSupportsRendering())
        GTEST_SKIP() << "runs on the offscreen platform only";
    MediaPlayer player(MediaPlayer::Config{"null", "null", 5});
    ASSERT_TRUE(player.isValid());
    VideoSurface surface;
    surface.resize(320, 240);
    // Not shown: Qt cannot show any GL widget on this platform.
    surface.setMpvHandle(player.handle());
    QApplication::processEvents();
    EXPECT_FALSE(surface.isRendering());
    EXPECT_EQ(surface.mpvHandle(), player.handle());
    surface.setMpvHandle(nullptr);
    EXPECT_EQ(surface.mpvHandle(), nullptr);
}

// Needs a display with OpenGL (Xvfb with Mesa's software renderer).
// Qt's GL on X11 goes through EGL unless the user named an integration of their own.
TEST(VideoSurface, TheProcessUsesEGLOnX11UnlessTheUserChoseAnIntegration)
{
    struct Case {
        std::optional<QByteArray> given;
        const char* used;
    };
    for (const Case& c : {Case{std::nullopt, "xcb_egl"}, Case{"xcb_glx", "xcb_glx"}, Case{"none", "none"}}) {
        ScopedEnvironmentVariable integration("QT_XCB_GL_INTEGRATION", c.given);
        VideoSurface::prepareProcessEnvironment();
        EXPECT_EQ(qgetenv("QT_XCB_GL_INTEGRATION"), QByteArray(c.used)) << c.given.value_or("(not set)").toStdString();
    }
}

TEST(VideoSurface, DrawsFramesOfTheClipOnADisplay)
{
    if (!VideoSurface::platformSupportsRendering())
        GTEST_SKIP() << "needs a display: ctest runs this again on X when DISPLAY is set";
    MediaPlayer player(MediaPlayer::Config{"libmpv", "null", 5});
    ASSERT_TRUE(player.isValid());
    auto surface = std::make_unique<VideoSurface>();
    surface->resize(320, 240);
    // Making the render context probes no GPU interop, so nothing is printed for the GPU
    // libraries this machine lacks.
    StderrCapture console;
    surface->setMpvHandle(player.handle());
    surface->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(surface.get()));
    QTRY_VERIFY_WITH_TIMEOUT(surface->isRendering(), 5000);
    const QByteArray printed = console.finish();
    EXPECT_FALSE(printed.contains("Cannot load")) << printed.toStdString();

    QSignalSpy frames(surface.get(), &VideoSurface::frameRendered);
    auto item = itemFor(MediaFixtures::clip4x3());
    player.replaceCurrentItem(item);
    player.play();
    QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 3, 10000);

    // The test clip is a bright pattern: the picture is not black.
    const QImage image = surface->grabFramebuffer();
    int lit = 0;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            if (qGray(image.pixel(x, y)) > 40)
                ++lit;
    EXPECT_GT(lit, 100);

    // Swapping the handle away frees mpv's context; destroying the surface before the player is
    // the order the screen keeps.
    surface->setMpvHandle(nullptr);
    EXPECT_FALSE(surface->isRendering());
    surface.reset();
}

// The verbose log lines of `handle` that contain `text`, read through a client of the test's own.
class MpvLogWatch {
public:
    MpvLogWatch(mpv_handle* handle) : m_client(mpv_create_weak_client(handle, "log-watch"))
    {
        mpv_request_log_messages(m_client, "v");
    }
    ~MpvLogWatch() { mpv_destroy(m_client); }
    int count(const char* text)
    {
        while (true) {
            const mpv_event* event = mpv_wait_event(m_client, 0);
            if (event->event_id == MPV_EVENT_NONE)
                break;
            if (event->event_id == MPV_EVENT_LOG_MESSAGE)
                m_lines.append(QByteArray(static_cast<const mpv_event_log_message*>(event->data)->text));
        }
        return int(std::count_if(m_lines.begin(), m_lines.end(), [&](const QByteArray& line) { return line.contains(text); }));
    }

private:
    mpv_handle* m_client;
    QList<QByteArray> m_lines;
};

// Needs a display with OpenGL. A held render context: a file starts its picture before any
// surface exists, its frames are taken meanwhile (mpv does not wait for them), and the first
// surface shows the live picture from the same context, which stays after the hold goes.
TEST(VideoSurface, AHeldRenderContextPlaysBeforeTheFirstSurface)
{
    if (!VideoSurface::platformSupportsRendering()) {
        EXPECT_EQ(VideoSurface::holdRendering(nullptr), nullptr);
        GTEST_SKIP() << "needs a display: ctest runs this again on X when DISPLAY is set";
    }
    MediaPlayer player(MediaPlayer::Config{"libmpv", "null", 5});
    ASSERT_TRUE(player.isValid());
    MpvLogWatch log(player.handle());
    std::shared_ptr<void> hold = VideoSurface::holdRendering(player.handle());
    ASSERT_NE(hold, nullptr);

    auto item = itemFor(MediaFixtures::clip4x3());
    player.replaceCurrentItem(item);
    player.play();
    // Playing on (the picture with it) with no surface at all.
    QTRY_VERIFY_WITH_TIMEOUT(player.currentTime() > 0.6, 10000);
    EXPECT_EQ(log.count("not being called or stuck"), 0);
    EXPECT_EQ(log.count("No render context"), 0);

    auto surface = std::make_unique<VideoSurface>();
    surface->resize(320, 240);
    QSignalSpy frames(surface.get(), &VideoSurface::frameRendered);
    surface->setMpvHandle(player.handle());
    EXPECT_TRUE(surface->isRendering());  // the held context, at once
    surface->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(surface.get()));
    hold.reset();
    EXPECT_TRUE(surface->isRendering());
    QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 3, 10000);
    EXPECT_GT(litSamples(surface->grabFramebuffer()), 100);

    surface->setMpvHandle(nullptr);
    EXPECT_FALSE(surface->isRendering());
}

// Needs a display with OpenGL. Two windows on one player: libmpv allows one render context per
// handle, and both must still show the moving picture; closing one leaves the other live.
TEST(VideoSurface, EverySurfaceOfOneHandleShowsTheLivePicture)
{
    if (!VideoSurface::platformSupportsRendering())
        GTEST_SKIP() << "needs a display: ctest runs this again on X when DISPLAY is set";
    MediaPlayer player(MediaPlayer::Config{"libmpv", "null", 5});
    ASSERT_TRUE(player.isValid());
    auto first = std::make_unique<VideoSurface>();
    auto second = std::make_unique<VideoSurface>();
    first->resize(320, 240);
    second->resize(480, 270);
    second->move(400, 0);
    for (VideoSurface* surface : {first.get(), second.get()}) {
        surface->setMpvHandle(player.handle());
        surface->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(surface));
    }
    QTRY_VERIFY_WITH_TIMEOUT(first->isRendering() && second->isRendering(), 5000);

    QSignalSpy firstFrames(first.get(), &VideoSurface::frameRendered);
    QSignalSpy secondFrames(second.get(), &VideoSurface::frameRendered);
    auto item = itemFor(MediaFixtures::clip4x3());
    player.replaceCurrentItem(item);
    player.play();
    QTRY_VERIFY_WITH_TIMEOUT(firstFrames.count() >= 3 && secondFrames.count() >= 3, 10000);
    EXPECT_GT(litSamples(first->grabFramebuffer()), 100);
    const QImage wide = second->grabFramebuffer();
    EXPECT_GT(litSamples(wide), 100);
    // A 4:3 picture in a 16:9 surface keeps its shape: black bars left and right.
    EXPECT_LT(qGray(wide.pixel(4, wide.height() / 2)), 20);
    EXPECT_LT(qGray(wide.pixel(wide.width() - 5, wide.height() / 2)), 20);

    // The first window goes; the second keeps getting new frames.
    first.reset();
    EXPECT_TRUE(second->isRendering());
    const qsizetype before = secondFrames.count();
    QTRY_VERIFY_WITH_TIMEOUT(secondFrames.count() >= before + 3, 10000);
    EXPECT_GT(litSamples(second->grabFramebuffer()), 100);

    second->setMpvHandle(nullptr);
    EXPECT_FALSE(second->isRendering());
}

}  // namespace
