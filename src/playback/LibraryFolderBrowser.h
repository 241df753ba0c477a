#pragma once

#include "core/MediaItem.h"

#include <QList>
#include <QUrl>

#include <optional>

// Reads one library folder for the library sidebar and walks between a folder and the root the
// user chose. Stateless; reads the file system synchronously (the sidebar lists one folder, not
// a tree). Main thread or any thread.
class LibraryFolderBrowser {
public:
    struct Listing {
        QList<MediaItem> files;   // playable files, in the order the folder lists them
        QList<QUrl> subfolders;   // by name, in the user's locale, ignoring case
        bool operator==(const Listing&) const = default;
    };

    // The direct entries of `folder`: hidden entries are left out; a subfolder named "*.app",
    // "*.bundle" or "*.framework" (any case) is a package and left out too; other subfolders are
    // listed as subfolders, and every other entry only when it is a playable media file. A folder
    // that is missing or cannot be read gives empty lists.
    static Listing list(const QUrl& folder);

    // Whether `folder` lies strictly below `root` (by cleaned local path, so a trailing slash
    // or a "." component does not count as another folder).
    static bool isBelow(const QUrl& folder, const QUrl& root);

    // The folder one level up from `folder`, or `root` itself when that is where it lands, so
    // that the walk stops exactly at the root. Nothing when `folder` is not below `root`.
    static std::optional<QUrl> parentWithin(const QUrl& folder, const QUrl& root);
};
