#pragma once

#include <QString>

#include <optional>

// Checks a whisper.cpp model file before whisper.cpp sees it. The library reads short files
// without noticing (a file cut inside its last tensor loads as whole, one cut before its first
// tensor loads as an empty model) and aborts the process on some damaged headers, so a file is
// only handed over when its header values are sane and every tensor the header implies is
// present, once, with the expected shape and type, and the file ends exactly after the last one.
// Only f16 files are accepted (the library's f32 path aborts while decoding; quantised files are
// not what the model repository offers).
namespace WhisperModelFile {

// The file name of a variant's model inside its folder: "ggml-<variant>.bin".
QString fileName(const QString& variant);

// std::nullopt when the file is sound; else why not (Korean, like the engine's other texts).
std::optional<QString> check(const QString& path);

// The record the downloader leaves beside a model it installed: the file's name, size and
// SHA-256. When present, the file must still match it.
inline const QString manifestName = QStringLiteral(".mirvanta-model.json");
bool writeManifest(const QString& folder, const QString& file, qint64 size, const QByteArray& sha256Hex);
std::optional<QString> checkManifest(const QString& folder, const QString& file);

}  // namespace WhisperModelFile
