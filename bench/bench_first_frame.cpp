// Start to the first frame on screen: the application's own window, opened on a video file the
// way the command line opens it, timed until its video surface has drawn a picture of the video
// (not the black of an empty surface). Run under a display (xvfb-run); the process quits right
// after that frame, so whole-process timing compares with `mpv --vo=gpu --frames=1 FILE`.
//
//   bench_first_frame [--play SECONDS] [FILE]
//
// With --play it keeps playing that long after the first frame before it quits, for the peak
// memory while playing (compare with `mpv --vo=gpu --length=SECONDS FILE`).
//
// FILE defaults to the shared 1080p clip (${XDG_CACHE_HOME:-~/.cache}/mirvanta-peers/media/
// clip1080-30s.mp4) when it exists; otherwise a 1080p H.264/AAC clip is generated with ffmpeg into
// a temporary folder. Prints the milliseconds from process start to the file being handed over
// (before the window, as the application does), to the window being shown and to the first video
// frame drawn.
#include "app/ContentView.h"
#include "app/MainWindow.h"
#include "app/MirvantaApp.h"
#include "platform/Preferences.h"
#include "platform/VideoSurface.h"
#include "ui/player/PlayerContainerView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <clocale>
#include <cstdio>
#include <ctime>

namespace {

// Milliseconds since the process started (its start time from /proc, against the boot clock).
double sinceProcessStart()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    const double startTicks = fields.size() > 19 ? fields[19].toDouble() : 0; // field 22 overall
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double nowMs = now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
    return nowMs - startTicks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

QString sharedClip()
{
    const QByteArray cache = qgetenv("XDG_CACHE_HOME");
    const QString base = cache.isEmpty() ? QDir::homePath() + QStringLiteral("/.cache") : QString::fromLocal8Bit(cache);
    return base + QStringLiteral("/mirvanta-peers/media/clip1080-30s.mp4");
}

QString generatedClip(const QTemporaryDir& dir)
{
    const QString out = dir.filePath(QStringLiteral("clip1080.mp4"));
    const int status = QProcess::execute(
        QStringLiteral("ffmpeg"),
        {"-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30",
         "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t", "5", "-map", "0:v:0", "-map", "1:a:0",
         "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-ac", "2",
         "-movflags", "+faststart", out});
    return status == 0 ? out : QString();
}

// Whether the middle row of the frame just drawn holds anything but black.
bool frameHasPicture(VideoSurface* surface)
{
    QOpenGLContext* gl = QOpenGLContext::currentContext();
    if (!gl)
        return false;
    const int width = qMax(1, int(surface->width() * surface->devicePixelRatioF()));
    const int height = qMax(1, int(surface->height() * surface->devicePixelRatioF()));
    QByteArray row(width * 4, 0);
    // mpv may leave a framebuffer of its own bound; read the widget's.
    gl->functions()->glBindFramebuffer(GL_FRAMEBUFFER, surface->defaultFramebufferObject());
    gl->functions()->glReadPixels(0, height / 2, width, 1, GL_RGBA, GL_UNSIGNED_BYTE, row.data());
    for (qsizetype i = 0; i < row.size(); i += 4) {
        if (uchar(row[i]) > 16 || uchar(row[i + 1]) > 16 || uchar(row[i + 2]) > 16)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    const double enteredMs = sinceProcessStart();
    VideoSurface::prepareProcessEnvironment();
    MirvantaApp::setUpApplicationAttributes();
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("mirvanta"));

    QStringList args = app.arguments().mid(1);
    int playSeconds = 0;
    if (args.size() >= 2 && args[0] == QLatin1String("--play")) {
        playSeconds = qMax(0, args[1].toInt());
        args = args.mid(2);
    }
    QTemporaryDir scratch;
    QString file = !args.isEmpty() ? args[0] : sharedClip();
    if (args.isEmpty() && !QFileInfo::exists(file))
        file = generatedClip(scratch);
    if (file.isEmpty() || !QFileInfo::exists(file)) {
        std::fprintf(stderr, "no clip to open\n");
        return 2;
    }
    if (!VideoSurface::platformSupportsRendering()) {
        std::fprintf(stderr, "needs a display with OpenGL (run under xvfb-run)\n");
        return 2;
    }

    // A configuration of its own with the terms accepted, so the player screen opens at once.
    Preferences::useSharedFile(scratch.filePath(QStringLiteral("preferences.json")));
    Preferences::shared().setBool(QStringLiteral("tos_accepted"), true);

    // No sound device under Xvfb; the peer runs with --ao=null as well.
    MediaPlayer::Config config;
    config.audioOutput = "null";
    const double startedMs = sinceProcessStart();
    MirvantaApp mirvanta(config);
    const double appMs = sinceProcessStart();
    // In the order of the application's main(): the file, then the window.
    mirvanta.openURLs({QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath())});
    const double openedMs = sinceProcessStart();
    MainWindow* window = mirvanta.newWindow();
    const double shownMs = sinceProcessStart();

    VideoSurface* surface = window->contentView()->playerView()->videoSurface();
    if (!surface) {
        std::fprintf(stderr, "the player screen has no video surface\n");
        return 1;
    }
    int status = 1;
    QObject::connect(surface, &VideoSurface::frameRendered, &app, [&] {
        // Still inside paintGL: the frame just drawn is in the bound framebuffer.
        if (status == 0 || !frameHasPicture(surface))
            return;
        status = 0;
        std::printf("main_entered_ms=%.1f main_ready_ms=%.1f app_made_ms=%.1f window_shown_ms=%.1f file_opened_ms=%.1f first_frame_ms=%.1f "
                    "frames_drawn=%llu\n", enteredMs, startedMs, appMs, shownMs,
                    openedMs, sinceProcessStart(), static_cast<unsigned long long>(surface->renderedFrameCount()));
        std::fflush(stdout);
        // Quit as the menu's Quit does (the windows close, and with them the media), as mpv
        // ends its playback before it exits.
        QTimer::singleShot(playSeconds * 1000, &app, [&] { mirvanta.terminate(); });
    }, Qt::DirectConnection);
    QTimer::singleShot(20000 + playSeconds * 1000, &app, [&] {
        std::fprintf(stderr, "no frame within 20 s (%llu drawn, rendering %d)\n",
                     static_cast<unsigned long long>(surface->renderedFrameCount()), surface->isRendering());
        app.exit(1);
    });
    app.exec();
    return status;
}
