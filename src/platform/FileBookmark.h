#pragma once

#include <QByteArray>
#include <QUrl>

#include <optional>

// A remembered file, standing in for a sandbox bookmark: the data is a small versioned JSON
// document holding the absolute path and the file's identity (device and inode).
//
// - `create` fails (no value) for a URL that is not a local file or names no existing entry.
// - `resolve` gives the path again. When nothing is there any more, a file with the same
//   identity in the same folder (a rename) is found instead and the result is stale; when none
//   is found, the old path is given back, stale. Data that is not a bookmark gives no value.
// - Access to a bookmarked file needs no grant on this platform: start/stop are no-ops that
//   exist so callers keep the pairing.
// Thread-safe; it only reads the file system.
class FileBookmark {
public:
    struct Resolved {
        QUrl url;
        bool isStale = false;
    };

    static std::optional<QByteArray> create(const QUrl& fileUrl);
    static std::optional<Resolved> resolve(const QByteArray& data);

    static bool startAccessing(const QUrl&) { return true; }
    static void stopAccessing(const QUrl&) {}
};
