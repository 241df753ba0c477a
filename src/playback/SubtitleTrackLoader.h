#pragma once

#include "core/SubtitleTrack.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>

// Subtitle tracks made from subtitle files: the files found beside a local video, and one file
// the user imports. Track names follow the interface language, so the tracks are made on the
// main thread; `detectSubtitleTracksInBackground` lists the folder and reads the files on a
// worker thread first. Files are read by `SubtitleFileReader::loadSubtitleCues`: only regular
// files of bounded size, so a link to a device, a FIFO or a huge file gives no track at once.
namespace SubtitleTrackLoader {

// Whether a subtitle file with base name `subtitleBaseName` belongs to the video with base name
// `videoBaseName`: the names are equal ignoring case, or the subtitle's is the video's followed
// by "-", "." or "_" (tried in this order) and one language token that
// `SubtitleTrack::languageInfo` knows ("Movie.en", "movie_KOR"). Any other suffix excludes it
// ("Movie.forced", "Movie.en.forced", "Movie-2", "Movie trailer").
bool belongsToVideo(const QString& subtitleBaseName, const QString& videoBaseName);

// The ".srt" and ".vtt" files (extension in any case) directly in the video's folder that
// belong to it and hold at least one cue, hidden files skipped, as `autoDetected` tracks: one
// without a language in its name is enabled and named "Default" in the interface language; a
// language-tagged one is disabled and named after its language. Untagged first, then by
// display name (plain text order), else in listing order. No value when the folder cannot be
// listed.
std::optional<QList<SubtitleTrack>> detectSubtitleTracks(const QUrl& videoURL);
// The same, with the folder listed and the files read on the global thread pool, so a slow or
// large file never holds up the main thread; resumes on the calling (main) thread.
QCoro::Task<std::optional<QList<SubtitleTrack>>> detectSubtitleTracksInBackground(QUrl videoURL);

// A `file` track of the subtitle file at `url`, named from its file name alone, enabled as
// asked; no value when the file yields no cue.
std::optional<SubtitleTrack> importedTrack(const QUrl& url, bool isEnabled);

}  // namespace SubtitleTrackLoader
