#pragma once

#include <QList>
#include <QString>

#include <optional>

// Rewrites the file of a fragmented-MP4 track whose init section changes (a new EXT-X-MAP
// after a discontinuity) as one MPEG-TS file. Such a file is several MP4s one after another:
// a player reads the first and stops. Each section is read through FFmpeg's own MP4 reader and
// its packets are copied (no decoding), the sections one after another in time; H.264 and HEVC
// carry each section's parameter sets in the stream, so a new picture size joins. Runs on a
// worker thread; it touches only the files it is given.
namespace SectionJoiner {

struct Section {
    qint64 offset = 0;      // where it begins in the file, with its init section
    qint64 length = 0;
    qint64 firstIndex = -1; // the index of its first segment, for a failure
};

struct Failure {
    qint64 segmentIndex = -1;    // the first segment of the section at fault; -1 for the output
    bool parametersDiffer = false; // its streams cannot continue the ones before it
    QString reason;              // FFmpeg's, otherwise
};

// Writes `outputPath` (which must not exist) from the sections of `inputPath`, in order. On
// failure, no output.
std::optional<Failure> join(const QString& inputPath, const QList<Section>& sections, const QString& outputPath);

}  // namespace SectionJoiner
