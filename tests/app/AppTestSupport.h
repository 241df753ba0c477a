#pragma once

#include "app/MirvantaApp.h"
#include "browser/WebBrowserViewModel.h"
#include "browser/loader/BrowserModuleLoader.h"
#include "support/MediaFixtures.h"
#include "support/TempPreferences.h"

#include <QFile>
#include <QProcess>
#include <QTest>

#include <memory>

// An application on the real model (libmpv with null outputs) and a fresh preferences file.
class AppTest : public TempPreferencesTest {
protected:
    void SetUp() override
    {
        TempPreferencesTest::SetUp();
        makeApp();
    }
    void TearDown() override
    {
        app.reset();
        TempPreferencesTest::TearDown();
    }
    void makeApp()
    {
        MediaPlayer::Config config;
        config.videoOutput = "null";
        config.audioOutput = "null";
        config.networkTimeoutSeconds = 2;
        BrowserModuleLoader::setModulePath(QStringLiteral(MIRVANTA_BROWSER_MODULE));
        app = std::make_unique<MirvantaApp>(config);
        // The top bar's Browser button loads the address field's text; keep it on this machine.
        QObject::connect(app.get(), &MirvantaApp::browserCreated, [app = app.get()] {
            app->loadedBrowser()->setUrlString(QStringLiteral("http://127.0.0.1:9/"));
        });
        app->setQuitHandler([this] { ++quitCount; });
    }
    // A copy of the test clip under `name` in this test's folder.
    QString clipNamed(const QString& name)
    {
        const QString path = tempPath(name);
        QFile::remove(path);
        QFile::copy(MediaFixtures::clip(), path);
        return path;
    }
    // A 6 s clip, long enough to leave a position behind.
    static QString longClip()
    {
        static const QString path = [] {
            const QString out = MediaFixtures::folder() + QStringLiteral("/app-long-6s.mp4");
            if (!QFile::exists(out)) {
                QProcess::execute(QStringLiteral("ffmpeg"),
                                  {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=160x90:rate=10", "-f",
                                   "lavfi", "-i", "sine=frequency=440", "-t", "6", "-c:v", "libx264", "-preset",
                                   "ultrafast", "-c:a", "aac", "-shortest", out});
            }
            return out;
        }();
        return path;
    }

    std::unique_ptr<MirvantaApp> app;
    int quitCount = 0;
};
