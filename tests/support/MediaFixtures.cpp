/*
 * Produces small media files for tests by running ffmpeg on synthetic pictures and tones. Each
 * clip function puts together an argument list and hands it to make(), which looks in this
 * process's table, then in a cache shared between processes, and runs ffmpeg only when both miss.
 * The corrupt file and the HLS streams bypass that cache and are written directly. Failures are
 * reported to the running gtest test and come back as an empty path or no value, so callers have
 * to check the result.
 */
#include "MediaFixtures.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include <cstdio>

namespace {

// Created on first use and removed with its contents when the process exits, so paths handed out
// by the fixtures are good for this process only.
QTemporaryDir& temporaryFolder()
{
    // QTemporaryDir makes the folder 0700 with a random name, so nobody else can plant files.
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/mirvanta-media-XXXXXX"));
    return dir;
}

// Clips are made once per build and shared by every test process (ctest runs each test in a
// process of its own): a clip is made under a temporary name and renamed into the cache, so a
// concurrent process sees either nothing or the whole file. The cache key holds the arguments,
// so a changed recipe makes a new file. Each process then works on its own copy.
QString cacheFolder()
{
    // The environment variable overrides the folder fixed at build time.
    QString dir = qEnvironmentVariable("MIRVANTA_TEST_MEDIA_CACHE");
    if (dir.isEmpty())
        dir = QStringLiteral(MIRVANTA_TEST_MEDIA_CACHE);
    QDir().mkpath(dir);
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return dir;
}

// The output path goes last, where ffmpeg expects it. A run counts as failed when it does not
// finish within 120000 ms (two minutes), exits with a code other than 0 or leaves no file. `error`
// then holds what ffmpeg printed, which is empty if it could not be started.
bool runFfmpeg(const QStringList& ffmpegArguments, const QString& output, QString* error)
{
    QProcess ffmpeg;
    QStringList args{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                     QStringLiteral("-y")};
    args += ffmpegArguments;
    args += output;
    ffmpeg.start(QStringLiteral("ffmpeg"), args);
    const bool finished = ffmpeg.waitForFinished(120000);
    if (!finished || ffmpeg.exitCode() != 0 || !QFile::exists(output)) {
        *error = QString::fromLocal8Bit(ffmpeg.readAllStandardError());
        return false;
    }
    return true;
}

// Returns the path of this process's copy, or an empty string after reporting a failure. Within a
// process the name alone identifies a clip, so two recipes must not share one. Failures are not
// remembered: the next call tries again.
QString make(const QString& name, const QStringList& ffmpegArguments)
{
    static QHash<QString, QString> made;
    if (const auto it = made.constFind(name); it != made.cend())
        return *it;
    const QString path = QDir(MediaFixtures::folder()).filePath(name);

    // Inputs that are fixtures themselves live in this process's folder: key them by name.
    QStringList keyParts = ffmpegArguments;
    // The folder's name is random per process; left in, it would give a new key in each process
    // and the cache would miss.
    for (QString& part : keyParts)
        part.replace(MediaFixtures::folder(), QStringLiteral("<fixtures>"));
    // Joining with a null character keeps argument borders in the key, so "a", "bc" and "ab", "c"
    // differ. The 16 hex digits kept are 64 bits of the hash.
    const QByteArray key =
        QCryptographicHash::hash(keyParts.join(QChar(0)).toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    const QString cached = QDir(cacheFolder()).filePath(QString::fromLatin1(key) + QLatin1Char('-') + name);
    if (!QFile::exists(cached)) {
        // The process id keeps two processes from writing the same partial file. The clip's name
        // stays at the end because ffmpeg picks the container from the extension, and the file
        // lies in the cache folder so that the rename stays within one file system.
        const QString partial = QDir(cacheFolder()).filePath(
            QStringLiteral("partial-%1-%2").arg(QCoreApplication::applicationPid()).arg(name));
        QString error;
        if (!runFfmpeg(ffmpegArguments, partial, &error)) {
            QFile::remove(partial);
            ADD_FAILURE() << "ffmpeg could not make " << name.toStdString() << ": " << error.toStdString();
            return {};
        }
        // rename() replaces atomically; another process may have won the race with the same bytes.
        if (::rename(QFile::encodeName(partial).constData(), QFile::encodeName(cached).constData()) != 0)
            QFile::remove(partial);
    }
    // QFile::copy() refuses to overwrite, so an older file has to go first.
    QFile::remove(path);
    if (!QFile::copy(cached, path)) {
        ADD_FAILURE() << "cannot copy " << cached.toStdString() << " to " << path.toStdString();
        return {};
    }
    made.insert(name, path);
    return path;
}

// Input options for a test picture at 25 frames per second; 2 seconds give 50 frames. They have to
// stand before the output options in the argument list.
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

// Output options, to be placed after the inputs. "-shortest" ends the clip with the shorter of its
// streams.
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
    // Input 0 is the picture, 1 and 2 are the tones. Without the maps ffmpeg would keep just one
    // audio stream. The pitches, 440 and 880 Hz, and the language tags tell the tracks apart.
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
    // make() has already reported the failure.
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

// Written once per process: a 20-byte text line and 65536 bytes of a fixed pattern, 65556 in all.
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
        // Repeatable, so each run tests the same bytes: the first three values are 13, 151 and 38.
        for (int i = 0; i < 64 * 1024; ++i)
            junk.append(char((i * 7919 + 13) % 251));
        file.write("this is not a video\n");
        file.write(junk);
    }
    return path;
}

// Writes segments and playlist straight into `folder`, which must already exist, and returns the
// playlist's text. On failure it reports to the test and returns no value; files written up to
// then remain.
std::optional<QString> writeHlsStream(const QString& folder, const HlsStream& stream)
{
    const QDir dir(folder);
    QStringList args = QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                   QStringLiteral("testsrc2=size=160x120:rate=10:duration=2")};
    if (stream.withAudio)
        args += tone(440, 2);
    // A segment can start only at a key frame. One every 10 frames at 10 frames per second is one
    // a second, which matches the segment length asked for below.
    args += {QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
             QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-g"), QStringLiteral("10")};
    if (stream.withAudio)
        args += {QStringLiteral("-c:a"), QStringLiteral("aac")};
    // ffmpeg reads the key info file line by line: first the URI to write into the playlist, then
    // the path it loads the key from. The two may differ, so the playlist can name a server
    // address while the key is read from disk.
    if (stream.keyURI) {
        QFile key(dir.filePath(QStringLiteral("k.bin")));
        QFile info(dir.filePath(QStringLiteral("keyinfo")));
        // AES-128 needs exactly 16 key bytes. The flushes bring write errors to light here, before
        // ffmpeg reads the files.
        if (!key.open(QIODevice::WriteOnly) || key.write("0123456789abcdef") != 16 || !key.flush()
            || !info.open(QIODevice::WriteOnly)
            || info.write((*stream.keyURI + QLatin1Char('\n') + key.fileName() + QLatin1Char('\n')).toUtf8()) < 0
            || !info.flush()) {
            ADD_FAILURE() << "cannot write the key files in " << folder.toStdString();
            return std::nullopt;
        }
        args += {QStringLiteral("-hls_key_info_file"), info.fileName()};
    }
    // A list size of 0 keeps all segments in the playlist instead of only the latest ones.
    args += {QStringLiteral("-f"), QStringLiteral("hls"), QStringLiteral("-hls_time"), QStringLiteral("1"),
             QStringLiteral("-hls_list_size"), QStringLiteral("0"), QStringLiteral("-hls_segment_filename"),
             dir.filePath(stream.segmentPattern)};
    const QString playlistPath = dir.filePath(QStringLiteral("index.m3u8"));
    QString error;
    if (!runFfmpeg(args, playlistPath, &error)) {
        ADD_FAILURE() << "ffmpeg could not make the HLS stream in " << folder.toStdString() << ": "
                      << error.toStdString();
        return std::nullopt;
    }
    QFile playlist(playlistPath);
    if (!playlist.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << playlistPath.toStdString();
        return std::nullopt;
    }
    return QString::fromUtf8(playlist.readAll());
}

}  // namespace MediaFixtures
