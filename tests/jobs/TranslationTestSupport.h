#pragma once

#include "AudioTestSupport.h"
#include "core/SubtitleCue.h"
#include "support/TempPreferences.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

// Fixtures of the translation tests: a speech media file made once per run, and the cues that
// go with it; each test has its own preferences and its own private temporary root.
namespace TranslationTestSupport {

// Seconds at which the spoken phrases of the speech media begin; each lasts about two seconds.
inline const QList<double> kPhraseStarts{20, 50, 80, 110, 140, 170};
inline constexpr double kMediaSeconds = 190;

// An AAC (mono, 16 kHz) .mp4 of 190 s: one espeak-ng phrase at each of kPhraseStarts over a faint
// noise floor. With 60 s chunks it plans three chunks, two phrases each.
inline QString speechMedia()
{
    static QTemporaryDir dir;
    static QString path;
    if (!path.isEmpty())
        return path;
    const QString phrase = dir.filePath(QStringLiteral("phrase.wav"));
    if (!AudioTestSupport::runTool(QStringLiteral("espeak-ng"), {"-w", phrase, "Pack the bags, we leave at dawn."}))
        return {};
    QString graph = QStringLiteral("[0:a]aresample=16000,asplit=%1").arg(kPhraseStarts.size());
    for (int i = 0; i < kPhraseStarts.size(); ++i)
        graph += QStringLiteral("[s%1]").arg(i);
    graph += u';';
    QString mix = QStringLiteral("[1:a]");
    for (int i = 0; i < kPhraseStarts.size(); ++i) {
        const int ms = int(kPhraseStarts[i] * 1000);
        graph += QStringLiteral("[s%1]adelay=%2:all=1[d%1];").arg(i).arg(ms);
        mix += QStringLiteral("[d%1]").arg(i);
    }
    graph += mix + QStringLiteral("amix=inputs=%1:duration=first:normalize=0").arg(kPhraseStarts.size() + 1);
    const QString media = dir.filePath(QStringLiteral("speech.mp4"));
    if (!AudioTestSupport::ffmpeg({"-i", phrase, "-f", "lavfi", "-i",
                                   QStringLiteral("anoisesrc=color=white:amplitude=0.002:seed=7:sample_rate=16000:duration=%1")
                                       .arg(kMediaSeconds),
                                   "-filter_complex", graph, "-ac", "1", "-ar", "16000", "-c:a", "aac", "-b:a", "32k",
                                   media}))
        return {};
    path = media;
    return path;
}

inline SubtitleCue cue(double start, double end, const QString& text)
{
    return SubtitleCue{QUuid::createUuid(), start, end, text, std::nullopt};
}

// One cue on each phrase: "line 1" ... "line 6".
inline QList<SubtitleCue> phraseCues()
{
    QList<SubtitleCue> cues;
    for (int i = 0; i < kPhraseStarts.size(); ++i)
        cues.append(cue(kPhraseStarts[i], kPhraseStarts[i] + 2, QStringLiteral("line %1").arg(i + 1)));
    return cues;
}

// Preferences, secrets and the private temporary root of one test.
class TranslationTest : public TempPreferencesTest {
protected:
    void SetUp() override
    {
        TempPreferencesTest::SetUp();
        m_previousRuntime = qgetenv("XDG_RUNTIME_DIR");
        m_hadRuntime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
        QDir().mkpath(tempPath(QStringLiteral("runtime")));
        qputenv("XDG_RUNTIME_DIR", tempPath(QStringLiteral("runtime")).toLocal8Bit());
        m_previousCache = qgetenv("XDG_CACHE_HOME");
        m_hadCache = qEnvironmentVariableIsSet("XDG_CACHE_HOME");
        QDir().mkpath(tempPath(QStringLiteral("cache")));
        qputenv("XDG_CACHE_HOME", tempPath(QStringLiteral("cache")).toLocal8Bit());
    }
    void TearDown() override
    {
        if (m_hadRuntime)
            qputenv("XDG_RUNTIME_DIR", m_previousRuntime);
        else
            qunsetenv("XDG_RUNTIME_DIR");
        if (m_hadCache)
            qputenv("XDG_CACHE_HOME", m_previousCache);
        else
            qunsetenv("XDG_CACHE_HOME");
        TempPreferencesTest::TearDown();
    }

    QByteArray m_previousRuntime;
    bool m_hadRuntime = false;
    QByteArray m_previousCache;
    bool m_hadCache = false;
};

}  // namespace TranslationTestSupport
