#pragma once

#include <QString>
#include <QUrl>

// What a listed file is, judged by its extension alone, and the symbol its row shows.
enum class LibraryFileKind { video, image, subtitle };

namespace LibraryFileKinds {

// "srt" and "vtt" are subtitles; the common picture extensions are images; anything else,
// including a name without an extension, is a video. The extension is compared in lower case.
LibraryFileKind fromURL(const QUrl& url);
// "film", "photo" or "captions.bubble".
QString symbol(LibraryFileKind kind);

}  // namespace LibraryFileKinds
