#pragma once

#include "ai/AIModelOption.h"

#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <ostream>
#include <optional>

// The error of type `Error` that `work` threw, or nothing when it threw none.
template <typename Error>
std::optional<Error> errorOf(const std::function<void()>& work)
{
    try {
        work();
    } catch (const Error& error) {
        return error;
    }
    return std::nullopt;
}

// A 16 kHz mono 16-bit WAV file: a 44-byte header and `audioBytes` bytes of a ramp, so the
// base64 of the whole file can be compared.
inline QByteArray makeWav(qint64 audioBytes)
{
    QByteArray wav("RIFF");
    auto le32 = [&wav](quint32 v) {
        for (int i = 0; i < 4; ++i)
            wav.append(char((v >> (8 * i)) & 0xff));
    };
    auto le16 = [&wav](quint16 v) {
        wav.append(char(v & 0xff));
        wav.append(char(v >> 8));
    };
    le32(quint32(36 + audioBytes));
    wav.append("WAVEfmt ");
    le32(16);
    le16(1);
    le16(1);
    le32(16000);
    le32(32000);
    le16(2);
    le16(16);
    wav.append("data");
    le32(quint32(audioBytes));
    for (qint64 i = 0; i < audioBytes; ++i)
        wav.append(char(i * 7));
    return wav;
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QJsonObject jsonBody(const QByteArray& body) { return QJsonDocument::fromJson(body).object(); }

inline void PrintTo(const AIModelOption& option, std::ostream* os)
{
    *os << "{" << option.id.toStdString() << ", " << option.displayName.toStdString() << "}";
}
