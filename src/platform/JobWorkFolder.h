#pragma once

#include "platform/PrivateTempFolder.h"

#include <QString>

// The bulky work folders of the subtitle jobs (the extracted audio and its chunks, about
// 236 MB per hour of media): <cache>/mirvanta/jobs/<name>, under the user's cache folder
// ($XDG_CACHE_HOME or ~/.cache), never under $XDG_RUNTIME_DIR, which is a RAM-backed tmpfs
// capped at a fraction of the memory.
//
// Contract:
// - `create(name)` makes the folder, 0700, inside the private "jobs" folder (PrivateTempFolder
//   in the cache place: every level ours, no link, 0700). Anything already at the path is
//   refused (EEXIST), a planted link included. While this process runs, or until `remove`, it
//   holds a lock on the folder (flock on the folder itself), so that no other instance's sweep
//   takes it.
// - `remove(path)` removes a folder this process created, with its contents (links inside are
//   removed, never followed), and lets its lock go once nothing is left at the path. Anything
//   else, a link put in the folder's place included, is left alone.
// - `removeAbandoned()` (at application start) removes every folder in "jobs" whose lock no
//   running process holds: the work of a run that was killed. Entries that are no folder are
//   removed as entries (a link is never followed). Returns how many were removed.
// - `name` is one path component.
// Main thread only (the held locks are process state).
class JobWorkFolder {
public:
    // <cache>/mirvanta/jobs, whether or not it exists.
    static QString parentPath();
    // <cache>/mirvanta/jobs/<name>, whether or not it exists.
    static QString path(const QString& name);

    // The new folder's absolute path, or empty with the reason in `error`.
    static QString create(const QString& name, FileSystemError* error = nullptr);
    static void remove(const QString& path);
    // Lets the lock of a folder this process created go without removing anything (a caller
    // that removes the folder's contents itself); what is left is for the next start's sweep.
    static void release(const QString& path);
    // Whether this process created the folder at `path` and has not removed it.
    static bool isHeld(const QString& path);

    static int removeAbandoned();
};
