#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

// Small helpers of the audio tests: running the command-line tools that make fixtures, and
// writing or reading 16 kHz mono 16-bit WAV files by hand (independently of the code tested).
namespace AudioTestSupport {

inline bool runTool(const QString& program, const QStringList& arguments, QString* output = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " " << arguments.join(u' ').toStdString() << " failed: "
                      << process.readAllStandardError().toStdString();
        return false;
    }
    if (output)
        *output = QString::fromUtf8(process.readAllStandardOutput());
    return true;
}

inline bool ffmpeg(QStringList arguments)
{
    arguments = QStringList{QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")}
        + arguments;
    return runTool(QStringLiteral("ffmpeg"), arguments);
}

// The 44-byte header: RIFF, a 16-byte fmt chunk for 16 kHz mono 16-bit PCM, the data chunk.
inline QByteArray header16kMono(quint32 dataBytes)
{
    QByteArray h(44, '\0');
    char* p = h.data();
    std::memcpy(p, "RIFF", 4);
    qToLittleEndian<quint32>(36 + dataBytes, p + 4);
    std::memcpy(p + 8, "WAVEfmt ", 8);
    qToLittleEndian<quint32>(16, p + 16);
    qToLittleEndian<quint16>(1, p + 20);
    qToLittleEndian<quint16>(1, p + 22);
    qToLittleEndian<quint32>(16000, p + 24);
    qToLittleEndian<quint32>(32000, p + 28);
    qToLittleEndian<quint16>(2, p + 32);
    qToLittleEndian<quint16>(16, p + 34);
    std::memcpy(p + 36, "data", 4);
    qToLittleEndian<quint32>(dataBytes, p + 40);
    return h;
}

inline bool writeWav(const QString& path, const std::vector<int16_t>& samples)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        ADD_FAILURE() << "cannot write " << path.toStdString();
        return false;
    }
    QByteArray data(qsizetype(samples.size() * 2), '\0');
    for (size_t i = 0; i < samples.size(); ++i)
        qToLittleEndian<qint16>(samples[i], data.data() + 2 * i);
    return file.write(header16kMono(quint32(data.size()))) == 44 && file.write(data) == data.size();
}

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The samples of a WAV file whose data chunk follows the chunks before it (any header length).
inline std::vector<int16_t> wavSamples(const QString& path)
{
    const QByteArray bytes = readAll(path);
    const qsizetype at = bytes.indexOf("data");
    if (at < 0 || at + 8 > bytes.size())
        return {};
    const qsizetype size = std::min<qsizetype>(qFromLittleEndian<quint32>(bytes.constData() + at + 4),
                                               bytes.size() - at - 8);
    std::vector<int16_t> samples(size_t(size / 2));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = qFromLittleEndian<qint16>(bytes.constData() + at + 8 + 2 * i);
    return samples;
}

// Power of one frequency in the samples (Goertzel), to tell tones apart.
inline double tonePower(const std::vector<int16_t>& samples, double hertz, double rate = 16000)
{
    const double coefficient = 2 * std::cos(2 * M_PI * hertz / rate);
    double s1 = 0, s2 = 0;
    for (int16_t sample : samples) {
        const double s0 = sample + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
}

}  // namespace AudioTestSupport
