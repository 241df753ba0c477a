#pragma once

#include "platform/PrivateTempFolder.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The one writer of the files the application keeps (preferences, subtitles, JSON records,
// manifests): a file is replaced whole or not at all, and a failure is always reported.
//
// Why not QSaveFile: with Qt 6.4 its commit() returns true when the final flush failed (ENOSPC
// on a full disk: small texts sit in QFile's buffer until then) and leaves an empty target;
// and it follows a symbolic link at the target, replacing whatever the link points to.
//
// Contract of `replace`:
// - The bytes go to a new file beside the target (same folder, a hidden unique name of fixed
//   length, ".mirvanta-<digest of the target's name>-<random>.tmp", created exclusively and
//   never through a link); every write, the sync to disk and the close are
//   checked, and only then is the new file renamed over the target path. Any error removes the
//   new file and leaves the target exactly as it was.
// - The rename replaces the entry at the path itself: a symbolic link there is replaced by the
//   file, and what it pointed to is never opened, changed or created.
// - Mode: `mode` when given (e.g. 0600 for a private file); else an existing regular file's own
//   mode; else 0666 less the umask, as a new file gets.
// - A folder at the path is an error (EISDIR).
// Contract of `append`: adds the bytes at the end of the file at `path`, creating it (`mode`,
// default 0600) when missing; a symbolic link at the path is refused (ELOOP), never followed.
// Every write is checked; a failed append may leave part of the bytes.
//
// Contract of `keepAsBackup`: moves the entry at `path` (a file, or a symbolic link itself,
// never what it points to; not a folder) to "<path>.backup-<UTC yyyyMMdd'T'HHmmss'Z'>", with
// "-2", "-3", ... after it when that name is taken. It never replaces an existing entry.
//
// Errors: false, with the errno and "path: reason" in `error` when given.
// Thread-safe: no shared state.
namespace StoredFile {

bool replace(const QString& path, const QByteArray& bytes, FileSystemError* error = nullptr,
             std::optional<unsigned> mode = std::nullopt);

bool append(const QString& path, const QByteArray& bytes, FileSystemError* error = nullptr,
            std::optional<unsigned> mode = std::nullopt);

// Removes the temporaries that `replace` of `path` left behind when its process was killed:
// the hidden files beside `path` named for it (also the "<.name>.<random>.tmp" form that earlier
// versions used), regular files of the effective user unchanged for `unchangedSeconds` (a write
// under way is never that old). Never follows a link. Returns how many were removed.
int removeStaleTemporaries(const QString& path, int unchangedSeconds = 60);

// The backup's path, or empty on failure.
QString keepAsBackup(const QString& path, FileSystemError* error = nullptr);
// Moves a backup made by `keepAsBackup` back to `path`, only while nothing is there (a file
// written meanwhile is never replaced); whether it did.
bool restoreBackup(const QString& backup, const QString& path);

}  // namespace StoredFile
