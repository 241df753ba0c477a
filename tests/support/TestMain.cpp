// The main of every test binary: a QApplication on the offscreen platform (unless the
// environment names another, as the picture tests under Xvfb do), numbers in the C locale.
#include "platform/MediaPlayer.h"
#include "platform/VideoSurface.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <clocale>
#include <cstdlib>

int main(int argc, char** argv)
{
    // Test discovery runs the binary without the test environment: default to offscreen here.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the application does, while no other thread runs.
    MediaPlayer::prepareProcessEnvironment();
    VideoSurface::prepareProcessEnvironment();
    ::testing::InitGoogleTest(&argc, argv);
    // As the application does: the video surfaces and the web views share GL resources.
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("mirvanta-tests"));
    // libmpv refuses to start under a non-C numeric locale; Qt sets the locale from the
    // environment when the application is made.
    std::setlocale(LC_NUMERIC, "C");
    return RUN_ALL_TESTS();
}
