#pragma once

#include "core/MediaItem.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// A named list of media items the user keeps between launches.
struct SavedPlaylist {
    QUuid id;
    QString name;  // stored exactly as given
    QList<MediaItem> items;
    QDateTime createdAt;
    QDateTime updatedAt;  // last change of name or items

    bool operator==(const SavedPlaylist& other) const = default;

    // 00000000-0000-0000-0000-000000000001: the favourites playlist.
    static QUuid favoritesID();
    // 00000000-0000-0000-0000-000000000002: no stored playlist has it; it stands for the
    // play queue in the playlist sidebar.
    static QUuid nowPlayingID();

    // {"id" (upper-case UUID), "name", "items" (media item objects), "createdAt", "updatedAt"
    // (seconds since 2001-01-01 UTC)}.
    QJsonObject toJson() const;
    // All five keys are required; unknown keys are ignored; one bad item fails the playlist.
    static std::optional<SavedPlaylist> fromJson(const QJsonValue& value);
    static QJsonArray listToJson(const QList<SavedPlaylist>& playlists);
    // Fails as a whole when one element fails.
    static std::optional<QList<SavedPlaylist>> listFromJson(const QJsonArray& array);
};

size_t qHash(const SavedPlaylist& playlist, size_t seed = 0);
