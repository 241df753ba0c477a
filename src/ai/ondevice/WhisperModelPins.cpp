#include "ai/ondevice/WhisperModelPins.h"

#include "ai/ondevice/WhisperModelFile.h"

namespace {

constexpr qint64 kMiB = qint64(1) << 20;

// The SHA-1 values and approximate sizes of models/README.md of whisper.cpp 1.9.1. The exact
// byte counts are not in that table, so the listing's size is taken, up to about a tenth more
// than the table's size.
WhisperModelPin pin(const char* variant, const char* file, const char* sha1, qint64 approximateMiB)
{
    return {QString::fromLatin1(variant), QString::fromLatin1(file), QByteArray(sha1), -1,
            approximateMiB * kMiB + approximateMiB * kMiB / 10};
}

}  // namespace

namespace WhisperModelPinTable {

const WhisperModelPins& production()
{
    static const WhisperModelPins pins{
        pin("base", "ggml-base.bin", "465707469ff3a37a2b9b8d8f89f2f99de7299dac", 142),
        pin("small", "ggml-small.bin", "55356645c2b361a969dfd0ef2c5a50d530afd8d5", 466),
        pin("medium", "ggml-medium.bin", "fd9727b6e1217c2f614f9b698455c4ffd82463b4", 1536),
        pin("large-v3", "ggml-large-v3-q5_0.bin", "e6e2ed78495d403bef4b7cff42ef4aaadcfea8de", 1127),
    };
    return pins;
}

std::optional<WhisperModelPin> find(const WhisperModelPins& pins, const QString& variant)
{
    for (const WhisperModelPin& pin : pins)
        if (pin.variant == variant)
            return pin;
    return std::nullopt;
}

QList<QString> installedFileNames(const QString& variant)
{
    QList<QString> names;
    if (const std::optional<WhisperModelPin> pinned = find(production(), variant))
        names.append(pinned->file);
    const QString plain = WhisperModelFile::fileName(variant);
    if (!names.contains(plain))
        names.append(plain);
    return names;
}

}  // namespace WhisperModelPinTable
