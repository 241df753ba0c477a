#pragma once

#include <QString>
#include <QUrl>

// The duplicate key of a detected medium and the path extension that detection reads.
namespace MediaKey {

// The last path segment's extension (without the dot), as written; trailing slashes are not
// part of the last segment ("/live.m3u8/" gives "m3u8").
QString pathExtension(const QUrl& url);

// A playlist (path extension m3u8 or m3u) counts without its query and fragment, so changing
// tokens give one key; any other medium by its whole text.
QString of(const QUrl& url);

}  // namespace MediaKey
