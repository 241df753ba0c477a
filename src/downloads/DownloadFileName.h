#pragma once

#include <QString>

// Names of finished downloads. The title comes from a web page, so it is reduced to one plain
// file-name part before it names anything, and a finished file never replaces another.
// Thread-safe (file system and values only).
namespace DownloadFileName {

// One file-name part made from `title`: no "/", "\", NUL or other control characters, no
// leading dots or surrounding blanks, and short enough in UTF-8 (238 bytes, cut between whole
// characters) that it names a file with " (N)" and an extension of up to eight characters
// within the 255 bytes of a file name; "download" when nothing is left.
QString safeBaseName(const QString& title);

// The extension of a direct download of media type `mediaType` (the URL's extension): kept
// when it is 1 to 8 letters or digits, else none.
QString extensionFor(const QString& mediaType);

// A new hidden file name in `folder` for the merge to write into before it is named.
QString temporaryPath(const QString& folder);
// Whether `fileName` is one that temporaryPath makes.
bool isTemporaryName(const QString& fileName);

// Renames `temporary` to "<base>.<ext>" in `folder`, or "<base> (2).<ext>", "<base> (3).<ext>"
// and so on when the name is taken; an existing file is never replaced. Returns the path, or
// empty when no name could be taken.
QString claimUniquePath(const QString& temporary, const QString& folder, const QString& base, const QString& extension);

}  // namespace DownloadFileName
