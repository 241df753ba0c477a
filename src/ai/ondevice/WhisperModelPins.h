#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The model files the downloader may install, pinned in the code: the listing of the model
// repository is mutable (revision "main"), so its checksum only shows that a transfer arrived
// whole, not that the file is the one this version was made for. A downloaded file must have
// the pinned SHA-1 (and the pinned size, where one is known; else the listing's size, which must
// not pass `maxSize`).
struct WhisperModelPin {
    QString variant;  // the size's raw value: "base", "small", "medium", "large-v3"
    QString file;     // the file fetched and installed for it
    QByteArray sha1Hex;
    qint64 size = -1;  // exact size in bytes; -1: not pinned
    qint64 maxSize = 0;
    bool operator==(const WhisperModelPin&) const = default;
};

using WhisperModelPins = QList<WhisperModelPin>;

namespace WhisperModelPinTable {

// The files of the pinned whisper.cpp model table. "large-v3" is the q5_0 quantisation of
// large-v3 (1.1 GiB, the size the settings pane names; the full-precision file is 3.1 GB).
const WhisperModelPins& production();

std::optional<WhisperModelPin> find(const WhisperModelPins& pins, const QString& variant);

// The names a variant's model may have inside its folder, in the order they are tried: the
// file the downloader installs, then "ggml-<variant>.bin" (large-v3 installed by earlier
// versions under that name still loads).
QList<QString> installedFileNames(const QString& variant);

}  // namespace WhisperModelPinTable
