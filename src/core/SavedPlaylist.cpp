/*
 * Converts saved playlists to JSON and back, and supplies two fixed ids and a hash. Lists go
 * through the single-playlist functions, so one format holds for both. toJson() and fromJson()
 * name the same five keys and have to change together, or stored documents stop loading.
 */
#include "SavedPlaylist.h"

#include <QHashFunctions>

QUuid SavedPlaylist::favoritesID()
{
    // Parsed once, on the first call. The text must stay the same, because stored documents
    // identify the favourites playlist by this id.
    static const QUuid id = QUuid::fromString(QStringLiteral("00000000-0000-0000-0000-000000000001"));
    return id;
}

QUuid SavedPlaylist::nowPlayingID()
{
    static const QUuid id = QUuid::fromString(QStringLiteral("00000000-0000-0000-0000-000000000002"));
    return id;
}

QJsonObject SavedPlaylist::toJson() const
{
    QJsonArray itemArray;
    for (const auto& item : items)
        itemArray.append(item.toJson());
    return QJsonObject{{"id", JsonForm::uuidToJson(id)},
                       {"name", name},
                       {"items", itemArray},
                       {"createdAt", JsonForm::dateToJson(createdAt)},
                       {"updatedAt", JsonForm::dateToJson(updatedAt)}};
}

std::optional<SavedPlaylist> SavedPlaylist::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const auto id = JsonForm::uuidFromJson(object.value(QStringLiteral("id")));
    const QJsonValue name = object.value(QStringLiteral("name"));
    const QJsonValue items = object.value(QStringLiteral("items"));
    const QJsonValue created = object.value(QStringLiteral("createdAt"));
    const QJsonValue updated = object.value(QStringLiteral("updatedAt"));
    if (!id || !name.isString() || !items.isArray() || !created.isDouble() || !updated.isDouble())
        return std::nullopt;
    SavedPlaylist playlist;
    playlist.id = *id;
    playlist.name = name.toString();
    for (const auto& element : items.toArray()) {
        if (!element.isObject())
            return std::nullopt;
        auto item = MediaItem::fromJson(element.toObject());
        if (!item)
            return std::nullopt;
        playlist.items.append(*item);
    }
    playlist.createdAt = JsonForm::dateFromJson(created.toDouble());
    playlist.updatedAt = JsonForm::dateFromJson(updated.toDouble());
    return playlist;
}

QJsonArray SavedPlaylist::listToJson(const QList<SavedPlaylist>& playlists)
{
    QJsonArray array;
    for (const auto& playlist : playlists)
        array.append(playlist.toJson());
    return array;
}

std::optional<QList<SavedPlaylist>> SavedPlaylist::listFromJson(const QJsonArray& array)
{
    QList<SavedPlaylist> playlists;
    playlists.reserve(array.size());
    for (const auto& value : array) {
        auto playlist = fromJson(value);
        // All or nothing: a list without the bad playlist would look complete to the caller, and
        // saving it would lose that playlist.
        if (!playlist)
            return std::nullopt;
        playlists.append(*playlist);
    }
    return playlists;
}

size_t qHash(const SavedPlaylist& playlist, size_t seed)
{
    // Covers the same five fields as operator==, so equal playlists hash alike. Dates enter as
    // milliseconds since the epoch because QDateTime compares by instant, whatever the time zone.
    // Combining step by step makes the order of the items count.
    QtPrivate::QHashCombine combine;
    seed = combine(seed, playlist.id);
    seed = combine(seed, playlist.name);
    for (const auto& item : playlist.items)
        seed = combine(seed, qHash(item));
    seed = combine(seed, playlist.createdAt.toMSecsSinceEpoch());
    seed = combine(seed, playlist.updatedAt.toMSecsSinceEpoch());
    return seed;
}
