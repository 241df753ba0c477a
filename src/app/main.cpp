// The entry of the process: the QApplication, the application object and its first window;
// files and addresses given on the command line are opened once the terms are accepted.
#include "app/MirvantaApp.h"
#include "platform/Preferences.h"
#include "platform/SecretStore.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>

#include <clocale>
#include <cstdio>

int main(int argc, char** argv)
{
    MirvantaApp::setUpApplicationAttributes();
    QApplication app(argc, argv);
    // libmpv refuses to start under a non-C numeric locale; Qt has just set it from the
    // environment.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("mirvanta"));
    QApplication::setDesktopFileName(QStringLiteral("mirvanta"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Mirvanta media player"));
    parser.addHelpOption();
    const QCommandLineOption preferences(QStringList{QStringLiteral("preferences")},
                                         QStringLiteral("Use the preferences file <path>."), QStringLiteral("path"));
    parser.addOption(preferences);
    parser.addPositionalArgument(QStringLiteral("media"), QStringLiteral("Files or http(s) addresses to open."),
                                 QStringLiteral("[media...]"));
    parser.process(app);
    if (parser.isSet(preferences))
        Preferences::useSharedFile(QFileInfo(parser.value(preferences)).absoluteFilePath());
    // The API keys are read from the secret service once, before any window, so that every
    // later read is synchronous.
    SecretStore::shared().load();

    QStringList rejected;
    const QList<QUrl> urls = MirvantaApp::urlsFromArguments(parser.positionalArguments(), QDir::currentPath(), &rejected);
    for (const QString& argument : rejected)
        std::fprintf(stderr, "mirvanta: not a file or an http(s) address, left out: %s\n", qPrintable(argument));

    MirvantaApp mirvanta;
    mirvanta.newWindow();
    mirvanta.openURLs(urls);
    return app.exec();
}
