#pragma once

#include <QString>

#include <optional>

// Checks a whisper.cpp model file before whisper.cpp sees it. The library reads short files
// without noticing (a file cut inside its last tensor loads as whole, one cut before its first
// tensor loads as an empty model) and aborts the process on some damaged headers, so a file is
// only handed over when its header values are sane and every tensor the header implies is
// present, once, with the expected shape and type, and the file ends exactly after the last one.
// f16 files and q5_0 files (2-D weights quantised, the rest as in f16) are accepted; the
// library's f32 path aborts while decoding.
namespace WhisperModelFile {

// The file name of a variant's model inside its folder: "ggml-<variant>.bin".
QString fileName(const QString& variant);

// Opens the model file for reading without blocking (a FIFO at its name would wait for a writer
// for ever) and requires a regular file, links followed. Returns the descriptor, which the
// caller closes, or -1 with `problem` set.
int openModel(const QString& path, QString* problem);

// std::nullopt when the file is sound; else why not (Korean, like the engine's other texts).
// The descriptor form reads from the start of a file opened by openModel and leaves its
// position anywhere.
std::optional<QString> check(const QString& path);
std::optional<QString> check(int fd);

// The record the downloader leaves beside a model it installed: the file's name, size and
// SHA-256, and the identity of the file as it was hashed (inode, modification time). When
// present, the file must still match it: the identity is compared at each load, so the file is
// hashed only once, at install (a record without an identity is hashed once more and then
// given one). The descriptor form checks the file opened by openModel.
inline const QString manifestName = QStringLiteral(".mirvanta-model.json");
bool writeManifest(const QString& folder, const QString& file, qint64 size, const QByteArray& sha256Hex);
std::optional<QString> checkManifest(const QString& folder, const QString& file);
std::optional<QString> checkManifest(const QString& folder, const QString& file, int fd);

}  // namespace WhisperModelFile
