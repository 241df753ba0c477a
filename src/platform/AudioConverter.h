#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// Turns the first audio track of a media file into a job audio file (AudioFile: 16 kHz, mono,
// signed 16-bit, 44-byte header), with FFmpeg.
//
// Contract:
// - The source is a local file or an http/https URL; FFmpeg may open only the `file` protocol
//   for a local file and only `http,https,tcp,tls,crypto` for a web URL, so a playlist, a
//   `concat:` or a `subfile:` inside the media cannot make it read other local files. Any
//   other scheme fails with `open`.
// - The track used is the first audio stream in the container's order; every other stream is
//   discarded at the demuxer. The samples are decoded, mixed down and resampled by
//   libswresample (its defaults, as the ffmpeg command line uses them) and written as they
//   come: memory does not grow with the length of the media.
// - The file's first sample is the media's time zero (the start of the whole input, where the
//   player's timeline starts): a track that begins later is preceded by silence. When the
//   container states the track's duration, the file ends there (the decoder's padding after
//   it is dropped), and packets that stop more than 0.5 s before it mean the file was cut
//   short: that fails with `read`, since demuxers report it as an ordinary end of file.
// - The order of the steps, and so which error wins: open and probe (`open`), find the audio
//   track (`noAudioTrack`: the destination is not touched), open its decoder (`decoder`), remove
//   what is at the destination (`removeDestination`; a folder is refused and kept), create the
//   destination (`createDestination`), then convert. During the conversion a packet or frame
//   that does not decode is skipped, but a demuxer error other than the end of the file fails
//   with `read` (the rest of the media would otherwise be lost unnoticed); a resampler that
//   cannot start fails with `resampler`; a write or the final size check with `write`. A failed
//   conversion leaves its partial file at the destination.
// - `progress` (optional) is called on the converting thread after every decoded buffer is
//   written, with the samples written so far divided by the duration × 16000, at most 1.0;
//   values never decrease. Nothing is reported when the duration is unknown or zero.
//
// Threads: `convert` blocks the calling thread until the file is complete (a worker thread's
// job); calls are independent and may run at the same time. Every FFmpeg object lives inside
// one call.
class AudioConverter {
public:
    struct Error {
        enum class Kind {
            open,
            noAudioTrack,
            decoder,
            removeDestination,
            createDestination,
            resampler,
            read,
            write,
        };
        Kind kind = Kind::open;
        int code = 0;  // FFmpeg's error code or errno; 0 when there is none
        QString description;
        bool operator==(const Error&) const = default;
    };

    struct Result {
        std::optional<Error> error;
        qint64 samplesWritten = 0;
        double sourceDuration = 0;  // seconds, 0 when unknown
        bool ok() const { return !error.has_value(); }
    };

    using Progress = std::function<void(double)>;

    static Result convert(const QUrl& source, const QString& destinationPath, const Progress& progress = {});

    // The duration `convert` would read for the source (opened the same way, nothing decoded),
    // in seconds; nothing when the media cannot be opened, has no audio track or states no
    // duration. Blocks like `convert`.
    static std::optional<double> probeDuration(const QUrl& source);
};
