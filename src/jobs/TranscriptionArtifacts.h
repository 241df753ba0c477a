#pragma once

#include "core/SubtitleCue.h"
#include "jobs/TranscriptionChunkManifest.h"
#include "jobcontracts/TranscriptionChunk.h"
#include "jobcontracts/TranscriptionResponseItem.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// The JSON files a transcription job leaves for people to read: one per chunk while it runs,
// and the job record and the subtitles alone beside the media at the end. Keys are the field
// names and all are required when read; `version` is 1 when written. Times inside items are
// three-decimal texts.

// The result of one chunk: its source window on the media's timeline and its cues timed from
// the start of the chunk's own audio file.
struct TranscriptionChunkJSONArtifact {
    int version = 1;
    int chunkIndex = 0;
    QString chunkStart;  // "%.3f" seconds
    QString chunkEnd;
    QList<TranscriptionResponseItem> subtitles;

    bool operator==(const TranscriptionChunkJSONArtifact&) const = default;

    TranscriptionChunkJSONArtifact() = default;
    TranscriptionChunkJSONArtifact(const TranscriptionChunk& chunk, const QList<SubtitleCue>& cues);

    QJsonObject toJson() const;
    static std::optional<TranscriptionChunkJSONArtifact> fromJson(const QJsonObject& object);
};

// A file that the job wrote beside the media, as it was right after the writing: a file that
// still matches is the job's own, not one the user edited since.
struct RecordedOutput {
    QString name;  // the file name beside the media
    qint64 size = 0;
    qint64 modifiedMs = 0;  // modification time, milliseconds since the epoch
    QString sha256;         // lower-case hex

    bool operator==(const RecordedOutput&) const = default;
    QJsonObject toJson() const;
    static std::optional<RecordedOutput> fromJson(const QJsonValue& value);
    // What the file at `path` is now; none when it is not a regular file or cannot be read.
    static std::optional<RecordedOutput> of(const QString& path);
};

// The job record: the media, when it was written, the chunk manifest and the final cues; and
// (key "outputs", absent from records of earlier versions) the SRT and the full artifact as
// written with it.
struct TranscriptionMetaJSONArtifact {
    int version = 1;
    QString mediaTitle;
    QString mediaURL;     // the media file's path, not a URL text
    QString generatedAt;  // ISO 8601 in UTC to the second ("2025-01-31T09:15:00Z")
    TranscriptionChunkManifest chunkManifest;
    QList<TranscriptionResponseItem> alignedSubtitles;
    QList<RecordedOutput> outputs;

    bool operator==(const TranscriptionMetaJSONArtifact&) const = default;

    QJsonObject toJson() const;
    static std::optional<TranscriptionMetaJSONArtifact> fromJson(const QJsonObject& object);
};

// The final cues alone.
struct FullSubtitleJSONArtifact {
    int version = 1;
    QString mediaTitle;
    QString mediaURL;
    QString generatedAt;
    QList<TranscriptionResponseItem> subtitles;

    bool operator==(const FullSubtitleJSONArtifact&) const = default;

    FullSubtitleJSONArtifact() = default;
    // Version 1, the URL's path, the clock read now.
    FullSubtitleJSONArtifact(const QString& mediaTitle, const QUrl& mediaURL, const QList<SubtitleCue>& cues);

    // The items as cues (TranscriptionResponseItem::makeCue); throws at the first that fails.
    QList<SubtitleCue> makeCues() const;

    QJsonObject toJson() const;
    static std::optional<FullSubtitleJSONArtifact> fromJson(const QJsonObject& object);
};

// Now, as `generatedAt` holds it.
QString artifactTimestamp();

// The bytes of an artifact file: pretty printed, keys sorted at every level, "/" written as
// "\/", UTF-8.
QByteArray encodeArtifact(const QJsonObject& object);

// Writes the artifact atomically (a temporary file then renamed over the target). Throws a
// PlatformFailure when the file cannot be written.
void writeJSONArtifact(const TranscriptionChunkJSONArtifact& artifact, const QString& filePath);
void writeJSONArtifact(const TranscriptionMetaJSONArtifact& artifact, const QString& filePath);
void writeJSONArtifact(const FullSubtitleJSONArtifact& artifact, const QString& filePath);
// Writes UTF-8 text atomically, with the same failure.
void writeTextAtomically(const QString& text, const QString& filePath);

// The media file's path without its last extension ("/m/talk.mp4" -> "/m/talk"; a name without
// one, or a hidden name like ".talk", stays whole).
QString mediaPathWithoutExtension(const QUrl& mediaURL);

// The files of a finished job beside a local media file: <base>.meta.json,
// <base>.full_subtitle.json and <base>.srt, returned in this order; the record is written last,
// with the other two as written (`outputs`).
// A media URL that is not a local file writes nothing and returns nothing. The SubRip text is
// made from the full artifact's items read back; items that cannot be read back (start and end
// alike at three decimals, blank text) are left out of it and counted in `skippedItems`.
// Throws at the first write that fails; files written before stay.
QList<QUrl> writeTranscriptionArtifacts(const QUrl& mediaURL, const TranscriptionMetaJSONArtifact& meta,
                                        const FullSubtitleJSONArtifact& fullSubtitle, int* skippedItems = nullptr);

// Which of the three files beside the media are this application's own from an earlier job and
// unchanged since: the record, when it is a job record of this media that lists its outputs,
// and each listed output that still has its recorded size, time and SHA-256.
QList<QString> unchangedEarlierOutputs(const QUrl& mediaURL);
