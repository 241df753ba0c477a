#pragma once

#include "core/Playlist.h"
#include "core/SavedPlaylist.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

// The user's saved playlists, favourites first, kept as one JSON document under
// "savedPlaylists" in the preferences store. Every operation that changes `playlists` saves
// the whole document at once. Main thread only.
//
// A stored document that does not decode loads as empty; the first save then keeps the old
// document aside under a backup key before writing (see StoredDocument).
class PlaylistManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<SavedPlaylist> playlists READ playlists WRITE setPlaylists NOTIFY playlistsChanged)
public:
    // Loads the stored playlists, then makes sure the favourites playlist exists.
    explicit PlaylistManager(QObject* parent = nullptr);

    QString storageKey() const { return m_storageKey; }

    const QList<SavedPlaylist>& playlists() const { return m_playlists; }
    // Replaces the list without saving; notifies only on a change.
    void setPlaylists(const QList<SavedPlaylist>& playlists);

    // Reads the stored document; a missing or undecodable one leaves `playlists` as it is.
    void loadPlaylists();
    // Inserts a new, empty favourites playlist at the front and saves, unless one exists
    // (wherever it stands).
    void ensureFavoritesPlaylist();
    void savePlaylists();

    // The favourites playlist, or an unsaved empty one named for the current language.
    SavedPlaylist favoritesPlaylist() const;
    // Every playlist but the favourites, in stored order.
    QList<SavedPlaylist> userPlaylists() const;
    std::optional<SavedPlaylist> playlist(const QUuid& id) const;

    // Appends a new playlist (fresh id, dates now) and returns it; names need not be unique.
    SavedPlaylist createPlaylist(const QString& name, const QList<MediaItem>& items = {});
    // Never deletes the favourites; otherwise removes that id and saves (also when absent).
    void deletePlaylist(const QUuid& id);
    void renamePlaylist(const QUuid& id, const QString& name);
    // Appends the given items whose URL the playlist does not hold yet; nothing when none.
    void addItems(const QList<MediaItem>& items, const QUuid& playlistID);
    void removeItems(const IndexSet& offsets, const QUuid& playlistID);
    void moveItems(const IndexSet& offsets, int destination, const QUuid& playlistID);
    // Removes the first favourite with the item's URL, or appends the item.
    void toggleFavorite(const MediaItem& item);

    // "Favorites" / "즐겨찾기" / "お気に入り" for the current interface language.
    static QString defaultFavoritesName();

signals:
    void playlistsChanged();

private:
    // Index of the first playlist with `id`, or -1.
    int indexOf(const QUuid& id) const;
    // Applies `change` to the playlist at `index`, notifies and saves.
    template <typename Change>
    void changePlaylist(int index, Change change);

    QString m_storageKey = QStringLiteral("savedPlaylists");
    QList<SavedPlaylist> m_playlists;
};
