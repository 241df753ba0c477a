// A developer tool: the real player screen on the real model, playing a generated 4:3 clip in
// fit mode with two subtitle tracks (Default and secondary styles), saved as a PNG once the
// picture shows. Run it through tools/screenshot, under Xvfb.
#include "core/LocalizationManager.h"
#include "platform/Preferences.h"
#include "platform/VideoSurface.h"
#include "playback/PlayerViewModel.h"
#include "support/MediaFixtures.h"
#include "ui/library/EmptyStateView.h"
#include "ui/player/PlayerContainerView.h"

#include <QApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <clocale>
#include <cstdio>

int main(int argc, char** argv)
{
    // The video surfaces draw a texture from a context of their own.
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const QString output = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshot.png");

    // Never the user's own settings.
    QTemporaryDir settings;
    Preferences::useSharedFile(settings.filePath(QStringLiteral("preferences.json")));
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::korean);

    PlayerViewModel vm;
    PlayerContainerView screen(&vm);
    screen.setEmptyStateView(new EmptyStateView(&vm));
    screen.setWindowTitle(QStringLiteral("Mirvanta"));
    screen.resize(1280, 720);
    screen.show();

    const QString clip = MediaFixtures::clip4x3();
    if (clip.isEmpty()) {
        std::fprintf(stderr, "could not make the 4:3 clip\n");
        return 2;
    }
    vm.openMedia(QUrl::fromLocalFile(clip));
    vm.setAspectRatioMode(PlayerViewModel::AspectRatioMode::fit);
    vm.setSubtitleStyle(SubtitleStylePreset::builtInPresets().value(0));
    vm.setSecondarySubtitleStyle(SubtitleStylePreset::secondaryDefault());

    // Two enabled tracks whose lines are shown for the whole run (the tick would take them
    // from the cues; here they carry one long cue each).
    const auto makeTrack = [](const QString& name, const QString& text) {
        SubtitleTrack track;
        track.id = QUuid::createUuid();
        track.displayName = name;
        track.isEnabled = true;
        track.cues = {SubtitleCue{QUuid::createUuid(), 0, 3600, text, std::nullopt}};
        track.currentText = text;
        return track;
    };
    vm.setSubtitleTracks({makeTrack(QStringLiteral("ko"), QStringLiteral("안녕하세요, 자막 테스트입니다\n두 번째 줄도 가운데 정렬")),
                          makeTrack(QStringLiteral("en"), QStringLiteral("Hello, this is the secondary track"))});

    // Pause on a shown frame, then save the window.
    int attempts = 0;
    QTimer poll;
    poll.setInterval(100);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        ++attempts;
        const bool frames = !screen.videoSurface() || screen.videoSurface()->renderedFrameCount() > 5;
        if ((frames && vm.currentTime() > 0.6) || attempts > 150) {
            poll.stop();
            if (vm.isPlaying())
                vm.togglePlayPause();
            QTimer::singleShot(400, [&] {
                const QPixmap shot = screen.screen()->grabWindow(screen.winId());
                const bool saved = shot.save(output);
                std::printf("%s %s (%dx%d), frames drawn: %llu\n", saved ? "saved" : "could not save",
                            qPrintable(output), shot.width(), shot.height(),
                            screen.videoSurface() ? static_cast<unsigned long long>(screen.videoSurface()->renderedFrameCount()) : 0ULL);
                app.exit(saved ? 0 : 1);
            });
        }
    });
    poll.start();
    return app.exec();
}
