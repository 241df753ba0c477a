#pragma once

#include "AudioTestSupport.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

// Speech media for the job tests, made once per test process with espeak-ng and ffmpeg: a short
// spoken MP4 with a still picture, the same speech padded with silence to a given length, and a
// picture-only MP4. Each call copies the clip to `destination` so that the files a job writes
// beside its media land in the test's own folder.
namespace SpeechMediaFixtures {

inline QTemporaryDir& cache()
{
    static QTemporaryDir dir;
    return dir;
}

// Speech at the start, then silence up to `seconds` in total; H.264 at 1 frame a second + AAC.
inline QString speechClip(const QString& destination, int seconds = 4)
{
    const QString made = cache().filePath(QStringLiteral("speech_%1.mp4").arg(seconds));
    if (!QFile::exists(made)) {
        const QString wav = cache().filePath(QStringLiteral("speech.wav"));
        if (!QFile::exists(wav)
            && !AudioTestSupport::runTool(QStringLiteral("espeak-ng"),
                                          {QStringLiteral("-w"), wav, QStringLiteral("Hello there, this is a short talk.")}))
            return {};
        if (!AudioTestSupport::ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                       QStringLiteral("color=c=gray:s=64x64:r=1"), QStringLiteral("-i"), wav,
                                       QStringLiteral("-af"), QStringLiteral("apad=whole_dur=%1").arg(seconds),
                                       QStringLiteral("-t"), QString::number(seconds), QStringLiteral("-c:v"),
                                       QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
                                       QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-shortest"), made}))
            return {};
    }
    QFile::remove(destination);
    return QFile::copy(made, destination) ? destination : QString();
}

inline QString videoOnlyClip(const QString& destination)
{
    const QString made = cache().filePath(QStringLiteral("video_only.mp4"));
    if (!QFile::exists(made)
        && !AudioTestSupport::ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                      QStringLiteral("color=c=gray:s=64x64:r=1"), QStringLiteral("-t"),
                                      QStringLiteral("2"), QStringLiteral("-c:v"), QStringLiteral("libx264"),
                                      QStringLiteral("-preset"), QStringLiteral("ultrafast"), made}))
        return {};
    QFile::remove(destination);
    return QFile::copy(made, destination) ? destination : QString();
}

}  // namespace SpeechMediaFixtures
