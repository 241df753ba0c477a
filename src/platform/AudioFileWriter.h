#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

// Writes a job audio file (AudioFile: 16 kHz mono signed 16-bit, canonical 44-byte header).
//
// Contract:
// - `create` opens the path for writing, truncating a file there and never following a symbolic
//   link at it, and reserves the header; `append` buffers samples; `finish` writes the rest,
//   fills in the sizes, checks that every byte reached the file and closes it.
// - A failed step leaves the writer failed: later appends do nothing and `finish` reports the
//   first error. Data that would pass the header's 32-bit size fields fail the writer instead of
//   being written with wrong sizes.
// - Destroying an unfinished writer closes the file as far as it got.
// Threads: one thread at a time per object.
class AudioFileWriter {
public:
    struct Error {
        int code = 0;  // errno, or 0 for a limit of the format
        QString description;
        bool operator==(const Error&) const = default;
    };

    AudioFileWriter() = default;
    ~AudioFileWriter();  // closes without finishing; the file stays as far as it got
    AudioFileWriter(const AudioFileWriter&) = delete;
    AudioFileWriter& operator=(const AudioFileWriter&) = delete;

    // Makes room for a new file at `path`: a file or a symbolic link there is removed (the link,
    // not what it points to); nothing there is fine. A folder is refused with EISDIR and left
    // as it is, contents and all.
    static std::optional<Error> removeExisting(const QString& path);

    std::optional<Error> create(const QString& path);
    void append(const int16_t* samples, qint64 count);
    void appendBytes(const char* bytes, qint64 count);  // whole samples, little-endian
    std::optional<Error> finish();

    qint64 dataBytes() const { return m_dataBytes; }
    const std::optional<Error>& error() const { return m_error; }

private:
    bool flush();
    bool writeAll(const char* bytes, qint64 count);
    void fail(int code, const QString& what);

    int m_fd = -1;
    QString m_path;
    QByteArray m_buffer;
    qint64 m_used = 0;
    qint64 m_dataBytes = 0;
    std::optional<Error> m_error;
};
