#pragma once

#include <QString>

#include <optional>

// Media files for tests, made with the ffmpeg command line on first use and kept for the rest
// of the test process in one private temporary folder (made once, removed at exit); the clips
// themselves are made once per build in a cache that every test process shares.
// Main thread only. Each function returns an absolute path; a fixture that cannot be made
// fails the calling test (an empty path is returned then).
namespace MediaFixtures {

QString folder();
// 2.5 s, 320x180 H.264 with 440 Hz AAC, MP4.
QString clip();
// 2 s, 320x240 (4:3) H.264/AAC, MP4.
QString clip4x3();
// 2 s, 320x180 H.264 with two AAC tracks tagged "eng" and "jpn", MP4.
QString twoAudioTracks();
// 2 s, stored 320x180 with a 90° display matrix (shown 180x320), MP4.
QString rotated();
// 2 s AAC only, M4A.
QString audioOnly();
// Bytes that no demuxer recognises, named .mp4.
QString corrupt();

// A small HLS stream: 2 s of 160x120 H.264 at 10 frames a second (a key frame each second), in
// 1 s MPEG-TS segments, with a media playlist `index.m3u8` (VOD, every segment listed).
struct HlsStream {
    // ffmpeg's pattern for the segment names; the playlist names them relative to itself.
    QString segmentPattern = QStringLiteral("seg%d.ts");
    // A 440 Hz AAC track beside the picture.
    bool withAudio = true;
    // AES-128: the 16-byte key "0123456789abcdef" is written to `k.bin` in the folder and the
    // playlist's key tag names it by this URI, exactly as given.
    std::optional<QString> keyURI;
};
// Writes the stream into `folder` (which must exist) and returns the playlist's text; a stream
// that ffmpeg cannot make fails the calling test and gives nothing.
std::optional<QString> writeHlsStream(const QString& folder, const HlsStream& stream = {});

}  // namespace MediaFixtures
