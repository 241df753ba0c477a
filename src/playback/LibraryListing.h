#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <algorithm>

// Which files of a library folder are offered as media, and the orders the player keeps its
// folder, detected-subtitle and bookmark lists in. Stateless; the orders are predicates
// ("a comes before b") for a stable sort.
namespace LibraryListing {

// Video containers only, by lower-cased extension; never a name ending in ".d.ts". A ".ts"
// file must also be a regular file of at least 1 MiB (it is the only case that reads the file
// system: one stat). Thread-safe.
bool isPlayableMediaFile(const QUrl& fileUrl);

// Last path components compared in the user's locale, ignoring case, digits as characters
// ("Season 10" before "Season 9"). Main thread or any thread (a collator per call).
bool subfolderComesBefore(const QUrl& a, const QUrl& b);

// Strings by Unicode scalar values after canonical (NFC) normalisation: case-sensitive and
// independent of the locale.
bool plainTextLessThan(const QString& a, const QString& b);

// Tracks without a language code first, then by display name in plain text order. `Track` has
// `languageCode` and `displayName` (QString).
template <typename Track>
bool detectedSubtitleTrackComesBefore(const Track& a, const Track& b)
{
    const bool aEmpty = a.languageCode.isEmpty();
    const bool bEmpty = b.languageCode.isEmpty();
    if (aEmpty != bEmpty)
        return aEmpty;
    return plainTextLessThan(a.displayName, b.displayName);
}

// Earlier `time` first.
template <typename Bookmark>
bool bookmarkComesBefore(const Bookmark& a, const Bookmark& b)
{
    return a.time < b.time;
}

void sortSubfolders(QList<QUrl>& folders);

template <typename Track>
void sortDetectedSubtitleTracks(QList<Track>& tracks)
{
    std::stable_sort(tracks.begin(), tracks.end(), detectedSubtitleTrackComesBefore<Track>);
}

template <typename Bookmark>
void sortBookmarks(QList<Bookmark>& bookmarks)
{
    std::stable_sort(bookmarks.begin(), bookmarks.end(), bookmarkComesBefore<Bookmark>);
}

}  // namespace LibraryListing
