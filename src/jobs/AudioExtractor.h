#pragma once

#include "core/DescribedError.h"

#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// Makes a job's audio file: the first audio track of a media file as a 16 kHz, mono, 16-bit
// PCM WAV file (44-byte header, 32,000 bytes per second), which speech detection, chunk
// splitting and the transcription engines read.
//
// Contract of `extractAudio(from, to, onProgress)`:
// - `from` is the media (a local file, or an http/https URL: FFmpeg is held to the matching
//   protocols); `to` is a local file URL whose folder the caller has made. An existing file at
//   `to` is replaced once the audio track and its decoder are known to be usable; a folder
//   there is never removed (the removal error is thrown and nothing is written).
// - The file's first sample is the media's time zero (sound that starts later is preceded by
//   silence); it ends where the container says the track ends, or with the last sample.
// - On success the file is complete; the coroutine throws `AudioExtractorError` for the cases
//   below, or a `PlatformFailure` for a media that cannot be opened and for a destination that
//   cannot be removed. A failure may leave a partial file at `to`.
//   | case                 | when                                                          |
//   | noAudioTrack         | the media has no audio track (the destination is untouched)    |
//   | readerCreationFailed | the track's decoder cannot be made                             |
//   | writerCreationFailed | the destination cannot be created                              |
//   | exportFailed         | the conversion cannot start, reading the media fails part-way, |
//   |                      | or writing the file fails                                      |
//   A bad packet or frame is skipped; a read error that is not the end of the file fails the
//   call, since the rest of the media would silently go without subtitles.
// - `onProgress` (may be empty) gets min(1, samples written ÷ (duration × 16000)) after each
//   decoded buffer, on the extraction thread (not the main thread); values never decrease;
//   none arrive when the duration is unknown or 0.
// - Each call runs on its own worker thread and is not cancellable: once started it runs to
//   the end, and the caller checks its own state after the await.
class AudioExtractor {
public:
    class AudioExtractorError : public DescribedError {
    public:
        enum class Case { readerCreationFailed, writerCreationFailed, exportFailed, noAudioTrack };

        static AudioExtractorError readerCreationFailed(QString underlyingDescription);
        static AudioExtractorError writerCreationFailed(QString underlyingDescription);
        static AudioExtractorError exportFailed(QString message);
        static AudioExtractorError noAudioTrack();

        Case errorCase() const { return m_case; }
        // The underlying error's description or the message; empty for noAudioTrack.
        const QString& detail() const { return m_detail; }
        // In Korean whatever the interface language, as the job consoles show them.
        QString localizedDescription() const override;

    private:
        AudioExtractorError(Case errorCase, QString detail) : m_case(errorCase), m_detail(std::move(detail)) {}
        Case m_case;
        QString m_detail;
    };

    using ProgressHandler = std::function<void(double)>;

    static QCoro::Task<> extractAudio(QUrl from, QUrl to, ProgressHandler onProgress = {});

    // The space a job's work on `media` takes in its work folder: the audio file (32,000 bytes
    // per second of the media's duration) and its chunks (as much again, with their 5 s
    // overlaps), with 16 MiB to spare; nothing when the duration cannot be read.
    static std::optional<qint64> spaceNeededForJob(double durationSeconds);
    // Before a job extracts: throws a PlatformFailure (ENOSPC) naming `folder`, the space needed
    // and the space free, in the interface language, when the folder's file system lacks that
    // space. A media whose duration cannot be read is not judged here (the extraction then says
    // what is wrong with it), nor a folder whose free space cannot be read.
    static QCoro::Task<> requireSpaceForJob(QUrl media, QString folder);
};
