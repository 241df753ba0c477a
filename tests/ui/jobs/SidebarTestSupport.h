#pragma once

// The fixture of the subtitle sidebar's tests: a real player model, the window's two job
// models, and a private data folder for the on-device models.
#include "JobSheetTestSupport.h"
#include "../player/PlayerModelFixture.h"
#include "jobs/SubtitleTranslationViewModel.h"
#include "jobs/TranscriptionViewModel.h"

#include <QDir>
#include <QFile>

#include <memory>

class SidebarTest : public PlayerModelTest {
public:
    using PlayerModelTest::vm;

    void SetUp() override
    {
        // Before the player's threads exist: the environment is not changed while they run.
        m_hadDataHome = qEnvironmentVariableIsSet("XDG_DATA_HOME");
        m_oldDataHome = qgetenv("XDG_DATA_HOME");
        QDir(tempPath(QStringLiteral("data"))).removeRecursively();
        qputenv("XDG_DATA_HOME", QFile::encodeName(tempPath(QStringLiteral("data"))));
        PlayerModelTest::SetUp();
        LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
        transcription = std::make_unique<TranscriptionViewModel>();
        translation = std::make_unique<SubtitleTranslationViewModel>();
    }
    void TearDown() override
    {
        translation.reset();
        transcription.reset();
        LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
        PlayerModelTest::TearDown();
        if (m_hadDataHome)
            qputenv("XDG_DATA_HOME", m_oldDataHome);
        else
            qunsetenv("XDG_DATA_HOME");
    }

    // An installed on-device model of that size, as the model manager leaves it.
    void installModel(const QString& rawSize)
    {
        QDir().mkpath(tempPath(QStringLiteral("data/Mirvanta/Whisper/Models/openai_whisper-") + rawSize));
    }
    // What the player model holds with a local file or a web stream open.
    void openLocal(const QString& path = QStringLiteral("/media/Lecture 01.mp4"))
    {
        vm->setCurrentMediaURL(QUrl::fromLocalFile(path));
        vm->setCurrentFileName(QStringLiteral("Lecture 01"));
        vm->setHasCurrentItem(true);
    }
    void openWeb()
    {
        vm->setCurrentMediaURL(QUrl(QStringLiteral("https://media.test/live/index.m3u8")));
        vm->setCurrentFileName(QStringLiteral("index"));
        vm->setHasCurrentItem(true);
    }
    static SubtitleTrack trackWith(int cueCount, bool enabled, const QString& name = QStringLiteral("track"))
    {
        SubtitleTrack t = JobSheetTest::track(name, enabled);
        t.cues = JobSheetTest::cues(cueCount);
        return t;
    }

    std::unique_ptr<TranscriptionViewModel> transcription;
    std::unique_ptr<SubtitleTranslationViewModel> translation;

private:
    QByteArray m_oldDataHome;
    bool m_hadDataHome = false;
};
