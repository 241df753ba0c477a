#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

// Reading WAVE files of linear PCM in any common layout. Job files, the one format every audio
// step of the subtitle jobs writes, are 16 kHz, mono, signed 16-bit little-endian samples after a
// canonical 44-byte header: RIFF, a 16-byte fmt chunk, then the data chunk.
//
// Contract:
// - `AudioFile` reads one file: `open` parses the RIFF chunks (WAVE_FORMAT_PCM with 8, 16, 24 or
//   32 bits, WAVE_FORMAT_IEEE_FLOAT with 32 bits, or WAVE_FORMAT_EXTENSIBLE with either
//   subformat). The length in frames is the data chunk's size, shortened to the bytes the file
//   really holds (a writer that never patched its header, a truncated copy).
// - Reads are sequential from the current frame (`seekFrame` moves it). `readFirstChannel`
//   converts to 32-bit float in -1...1 the usual way (integer ÷ 2^(bits−1), 8-bit is unsigned);
//   `readRaw` hands over the stored bytes of whole frames. Both return the frames read, fewer
//   at the end of the data, or -1 on a read error (then `lastError` says why).
// - AudioFileWriter writes job files.
//
// Threads: an object is used by one thread at a time; separate objects are independent.
class AudioFile {
public:
    static constexpr int jobSampleRate = 16000;
    static constexpr int jobChannels = 1;
    static constexpr int jobBytesPerFrame = 2;
    static constexpr int jobBytesPerSecond = jobSampleRate * jobBytesPerFrame;
    static constexpr int headerSize = 44;
    // The largest data chunk the header's 32-bit RIFF size can describe.
    static constexpr qint64 maxDataBytes = 0xFFFFFFFFLL - (headerSize - 8);

    enum class SampleFormat { uint8, int16, int24, int32, float32 };

    struct Format {
        int sampleRate = 0;
        int channels = 0;
        SampleFormat sampleFormat = SampleFormat::int16;
        int bytesPerFrame = 0;
        // 16 kHz mono signed 16-bit: the layout job files have.
        bool isJobFormat() const;
        bool operator==(const Format&) const = default;
    };

    struct Error {
        enum class Kind {
            open,               // the file cannot be opened or read
            notWave,            // not a RIFF/WAVE file, or its chunks are malformed
            unsupportedFormat,  // a WAVE file whose sample format is none of the above
            noData,             // a WAVE file without a data chunk
            read,               // a read failed part-way
        };
        Kind kind = Kind::open;
        int code = 0;  // errno when the system reported one
        QString description;
        bool operator==(const Error&) const = default;
    };

    // The canonical header of a job file holding `dataBytes` bytes of samples.
    static QByteArray jobHeader(quint32 dataBytes);

    AudioFile() = default;
    ~AudioFile();
    AudioFile(const AudioFile&) = delete;
    AudioFile& operator=(const AudioFile&) = delete;

    std::optional<Error> open(const QString& path);
    void close();
    bool isOpen() const { return m_fd >= 0; }

    const Format& format() const { return m_format; }
    qint64 frameCount() const { return m_frames; }
    double duration() const { return m_format.sampleRate > 0 ? double(m_frames) / m_format.sampleRate : 0.0; }
    qint64 dataOffset() const { return m_dataOffset; }

    bool seekFrame(qint64 frame);
    qint64 position() const { return m_position; }
    qint64 readFirstChannel(float* out, qint64 frames);
    qint64 readRaw(char* out, qint64 frames);
    const std::optional<Error>& lastError() const { return m_lastError; }

private:
    qint64 readBytes(char* out, qint64 bytes);

    int m_fd = -1;
    Format m_format;
    qint64 m_frames = 0;
    qint64 m_dataOffset = 0;
    qint64 m_position = 0;
    QByteArray m_scratch;
    std::optional<Error> m_lastError;
};
