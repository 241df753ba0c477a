#pragma once

#include <QString>

#include <optional>

// The language of a subtitle file, named from its file name.
namespace SubtitleFileLanguage {

struct Result {
    QString languageCode;  // empty when no language was recognised
    QString displayName;   // the system's name of the code, or "Default" in the interface language
    bool isDefault = true; // no language recognised
    bool operator==(const Result&) const = default;
};

// `fileBaseName` is the subtitle file's name without its extension. With `videoBaseName` (the
// video the file was found beside): a name equal to the video's (ignoring case) has no
// language; otherwise the rest after the video's name and one of "-", ".", "_" (tried in this
// order) is the token. Without it: the last piece after any "-", "." or "_". The token must be
// one `SubtitleTrack::languageInfo` knows. Main thread (reads the interface language).
Result subtitleLanguage(const QString& fileBaseName, const std::optional<QString>& videoBaseName = std::nullopt);

}  // namespace SubtitleFileLanguage
