// The entry of the process: the QApplication, the application object and its first window;
// files and addresses given on the command line are opened once the terms are accepted. A start
// while the application runs on the same preferences hands them to it and ends.
#include "app/MirvantaApp.h"
#include "app/SingleInstance.h"
#include "app/TerminationSignals.h"
#include "platform/MediaPlayer.h"
#include "platform/Preferences.h"
#include "platform/SecretStore.h"
#include "platform/VideoSurface.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <clocale>
#include <csignal>
#include <cstdio>

namespace {

constexpr int kSecretsReadDelayMs = 1000;

struct CommandLine {
    QCommandLineParser parser;
    QCommandLineOption help;
    QCommandLineOption preferences{QStringList{QStringLiteral("preferences")},
                                   QStringLiteral("Use the preferences file <path>."), QStringLiteral("path")};

    CommandLine() : help(parser.addHelpOption())
    {
        parser.setApplicationDescription(QStringLiteral("Mirvanta media player"));
        parser.addOption(preferences);
        parser.addPositionalArgument(QStringLiteral("media"), QStringLiteral("Files or http(s) addresses to open."),
                                     QStringLiteral("[media...]"));
    }
};

}  // namespace

int main(int argc, char** argv)
{
    // -h and --help answer before anything needs a display. The arguments are read again once
    // the QApplication has taken its own (-platform, -display, ...).
    {
        CommandLine early;
        QStringList arguments;
        for (int i = 0; i < argc; ++i)
            arguments.append(QString::fromLocal8Bit(argv[i]));
        early.parser.parse(arguments);
        if (early.parser.isSet(early.help) || early.parser.isSet(QStringLiteral("help-all"))) {
            QCoreApplication core(argc, argv);
            QCoreApplication::setApplicationName(QStringLiteral("mirvanta"));
            early.parser.process(core);  // prints the help and ends the process
        }
    }

    MediaPlayer::prepareProcessEnvironment();
    VideoSurface::prepareProcessEnvironment();
    MirvantaApp::setUpApplicationAttributes();
    QApplication app(argc, argv);
    // libmpv refuses to start under a non-C numeric locale; Qt has just set it from the
    // environment.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("mirvanta"));
    QApplication::setDesktopFileName(QStringLiteral("mirvanta"));

    CommandLine commandLine;
    commandLine.parser.process(app);
    const QString preferencesPath = commandLine.parser.isSet(commandLine.preferences)
        ? QFileInfo(commandLine.parser.value(commandLine.preferences)).absoluteFilePath()
        : Preferences::defaultFilePath();

    QStringList rejected;
    const QList<QUrl> urls =
        MirvantaApp::urlsFromArguments(commandLine.parser.positionalArguments(), QDir::currentPath(), &rejected);
    for (const QString& argument : rejected)
        std::fprintf(stderr, "mirvanta: not a file or an http(s) address, left out: %s\n", qPrintable(argument));

    SingleInstance instance(SingleInstance::serverPath(preferencesPath));
    switch (instance.start(urls)) {
    case SingleInstance::Role::HandedOver:
        return 0;
    case SingleInstance::Role::Failed:
        std::fprintf(stderr, "mirvanta: the running application did not answer\n");
        return 1;
    case SingleInstance::Role::Primary:
    case SingleInstance::Role::Standalone:
        break;
    }

    if (commandLine.parser.isSet(commandLine.preferences))
        Preferences::useSharedFile(preferencesPath);

    // Where no GL context can exist (the offscreen and minimal platforms) the picture has no
    // surface to go to, and mpv would wait for one without ever playing.
    MediaPlayer::Config playerConfig;
    if (!VideoSurface::platformSupportsRendering())
        playerConfig.videoOutput = "null";
    MirvantaApp mirvanta(playerConfig);
    // A session ending or `kill` quits as the menu's Quit does: windows store their positions.
    TerminationSignals termination({SIGTERM, SIGHUP});
    QObject::connect(&termination, &TerminationSignals::received, &mirvanta, [&mirvanta] { mirvanta.terminate(); });
    QObject::connect(&instance, &SingleInstance::urlsReceived, &mirvanta, [&mirvanta](const QList<QUrl>& handed) {
        const QList<MainWindow*> windows = mirvanta.mainWindows();
        MainWindow* window = windows.isEmpty() ? mirvanta.newWindow() : windows.last();
        window->raise();
        window->activateWindow();
        mirvanta.openURLs(handed);
    });
    // The files first: mpv opens them and decodes the first picture while the window is built.
    mirvanta.openURLs(urls);
    mirvanta.newWindow();
    // The API keys are read from the secret service once the window is up: the round trip (a
    // bus to start, a keyring to unlock) never holds up the first picture. A read before the
    // answers are in waits for them.
    QTimer::singleShot(kSecretsReadDelayMs, &mirvanta, [] { SecretStore::shared().startLoading(); });
    return app.exec();
}
