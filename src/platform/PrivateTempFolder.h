#pragma once

#include <QString>

// An error of the file system: the errno of the step that failed and the path it concerned.
// The text is for logs and diagnostics; no user sees it.
struct FileSystemError {
    int code = 0;
    QString path;
    QString message;  // "path: reason"

    bool operator==(const FileSystemError&) const = default;
};

// Folders for short-lived files that must stay the user's own: <root>/mirvanta/<name>. In the
// runtime place (small files: loopback and recovery playlists) root is $XDG_RUNTIME_DIR when it
// is set to an absolute path, else the user's cache folder ($XDG_CACHE_HOME or ~/.cache); in
// the cache place (bulky work: a RAM-backed runtime folder must not hold it) root is always the
// cache folder.
//
// - `ensure` creates the missing levels with mode 0700 and checks each level it owns
//   ("mirvanta" and <name>) through a file descriptor opened without following links: it
//   must be a directory, not a symbolic link, and owned by the effective user; a level of ours
//   with looser permissions is tightened to 0700. Anything else is refused, so no other user
//   can read, plant or redirect files in it.
// - `holds` tells whether a file lies directly in the folder: the canonical folder of the file
//   equals the folder's own path (which is canonical when the folder is sound). It never
//   creates anything. Use it before removing a file that a caller names.
// - `name` is one path component (no "/", not "." or "..").
// Thread-safe: it reads the environment and the file system only.
class PrivateTempFolder {
public:
    enum class Place { runtime, cache };

    // The root in use now (the environment is read at every call). Absolute, maybe missing.
    static QString rootDirectory(Place place = Place::runtime);

    // <root>/mirvanta/<name>, whether or not it exists.
    static QString path(const QString& name, Place place = Place::runtime);

    // The folder's absolute path, created and checked as above; empty on failure, with the
    // reason in `error` when given.
    static QString ensure(const QString& name, FileSystemError* error = nullptr, Place place = Place::runtime);

    // Whether `filePath` names an entry directly inside the existing folder `name`.
    static bool holds(const QString& name, const QString& filePath, Place place = Place::runtime);

    // One level of such a folder anywhere: opens (making it first, 0700, when missing) the folder
    // `name` inside the folder open at `parentFd`, without following a link, and checks it as
    // above (a directory of the effective user, tightened to 0700). Returns the new descriptor
    // (the caller closes it), or -1 with `error` filled; `fullPath` names it in the error.
    static int openOwnedFolder(int parentFd, const QString& name, const QString& fullPath, FileSystemError* error);
};
