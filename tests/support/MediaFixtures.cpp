#include "MediaFixtures.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

QTemporaryDir& temporaryFolder()
{
    // QTemporaryDir makes the folder 0700 with a random name, so nobody else can plant files.
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/mirvanta-media-XXXXXX"));
    return dir;
}

QString make(const QString& name, const QStringList& ffmpegArguments)
{
    static QHash<QString, QString> made;
    if (const auto it = made.constFind(name); it != made.cend())
        return *it;
    const QString path = QDir(MediaFixtures::folder()).filePath(name);
    QProcess ffmpeg;
    QStringList args{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                     QStringLiteral("-y")};
    args += ffmpegArguments;
    args += path;
    ffmpeg.start(QStringLiteral("ffmpeg"), args);
    const bool finished = ffmpeg.waitForFinished(120000);
    if (!finished || ffmpeg.exitCode() != 0 || !QFile::exists(path)) {
        ADD_FAILURE() << "ffmpeg could not make " << name.toStdString() << ": "
                      << ffmpeg.readAllStandardError().toStdString();
        return {};
    }
    made.insert(name, path);
    return path;
}

QStringList video(const QString& size, double seconds)
{
    return {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("testsrc2=size=%1:rate=25:duration=%2").arg(size).arg(seconds)};
}

QStringList tone(int hertz, double seconds)
{
    return {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("sine=frequency=%1:duration=%2").arg(hertz).arg(seconds)};
}

QStringList h264Aac()
{
    return {QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
            QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-c:a"), QStringLiteral("aac"),
            QStringLiteral("-shortest")};
}

}  // namespace

namespace MediaFixtures {

QString folder()
{
    return temporaryFolder().path();
}

QString clip()
{
    return make(QStringLiteral("clip.mp4"), video(QStringLiteral("320x180"), 2.5) + tone(440, 2.5) + h264Aac());
}

QString clip4x3()
{
    return make(QStringLiteral("clip-4x3.mp4"), video(QStringLiteral("320x240"), 2) + tone(440, 2) + h264Aac());
}

QString twoAudioTracks()
{
    return make(QStringLiteral("two-audio.mp4"),
                video(QStringLiteral("320x180"), 2) + tone(440, 2) + tone(880, 2)
                    + QStringList{QStringLiteral("-map"), QStringLiteral("0:v"), QStringLiteral("-map"),
                                  QStringLiteral("1:a"), QStringLiteral("-map"), QStringLiteral("2:a"),
                                  QStringLiteral("-metadata:s:a:0"), QStringLiteral("language=eng"),
                                  QStringLiteral("-metadata:s:a:1"), QStringLiteral("language=jpn")}
                    + h264Aac());
}

QString rotated()
{
    // The display matrix is written only when the stream is copied, so rotate a plain clip.
    const QString plain = make(QStringLiteral("rotated-source.mp4"),
                               video(QStringLiteral("320x180"), 2) + tone(440, 2) + h264Aac());
    if (plain.isEmpty())
        return {};
    return make(QStringLiteral("rotated.mp4"),
                {QStringLiteral("-i"), plain, QStringLiteral("-c"), QStringLiteral("copy"),
                 QStringLiteral("-metadata:s:v:0"), QStringLiteral("rotate=90")});
}

QString audioOnly()
{
    return make(QStringLiteral("audio.m4a"),
                tone(440, 2) + QStringList{QStringLiteral("-c:a"), QStringLiteral("aac")});
}

QString corrupt()
{
    const QString path = QDir(folder()).filePath(QStringLiteral("corrupt.mp4"));
    if (!QFile::exists(path)) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            ADD_FAILURE() << "cannot write " << path.toStdString();
            return {};
        }
        QByteArray junk;
        for (int i = 0; i < 64 * 1024; ++i)
            junk.append(char((i * 7919 + 13) % 251));
        file.write("this is not a video\n");
        file.write(junk);
    }
    return path;
}

}  // namespace MediaFixtures
