#pragma once

#include <QString>

#include <optional>

// Joins a download's picture and its separately fetched sound into one file with FFmpeg's
// libraries: every packet is copied as it is (no decoding, no encoding), the two inputs read
// side by side in time order so that neither is held in memory. Runs on a worker thread; it
// touches only the files it is given.
namespace StreamJoiner {

enum class Format { transportStream, mp4 };

// Writes `outputPath` (which must not exist) with the video streams of `videoPath` and the
// audio streams of `audioPath`. On failure the reason (for the error text) and no output.
std::optional<QString> join(const QString& videoPath, const QString& audioPath, const QString& outputPath, Format format);

}  // namespace StreamJoiner
