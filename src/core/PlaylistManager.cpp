/*
 * Keeps the saved playlists in memory and writes the whole list back when one of the editing
 * methods changes it. Such a method finds its playlist by id, edits a copy of the list, passes it
 * to setPlaylists(), which compares, stores and signals, and then calls savePlaylists(). Listeners
 * are therefore told before the document is written.
 */
#include "PlaylistManager.h"

#include "core/LocalizationManager.h"
#include "core/StoredDocument.h"
#include "platform/Preferences.h"

#include <QSet>

namespace {

// Used for loading and, in savePlaylists(), for judging the entry about to be replaced, so an
// entry that failed to load is also one that gets a backup.
std::optional<QList<SavedPlaylist>> decode(const QByteArray& bytes)
{
    const auto array = StoredDocument::parseArray(bytes);
    return array ? SavedPlaylist::listFromJson(*array) : std::nullopt;
}

QDateTime now() { return QDateTime::currentDateTimeUtc(); }

}  // namespace

PlaylistManager::PlaylistManager(QObject* parent) : QObject(parent)
{
    // Loading must come first. With an empty list, ensureFavoritesPlaylist() would add a new
    // favourites playlist and save it over a stored document that was still readable.
    loadPlaylists();
    ensureFavoritesPlaylist();
}

void PlaylistManager::setPlaylists(const QList<SavedPlaylist>& playlists)
{
    if (m_playlists == playlists)
        return;
    // Assigned before the signal, so a listener that reads playlists() gets the new list.
    m_playlists = playlists;
    emit playlistsChanged();
}

void PlaylistManager::loadPlaylists()
{
    const auto data = Preferences::shared().dataValue(m_storageKey);
    if (!data)
        return;
    if (auto playlists = decode(*data))
        setPlaylists(*playlists);
}

void PlaylistManager::ensureFavoritesPlaylist()
{
    if (indexOf(SavedPlaylist::favoritesID()) >= 0)
        return;
    QList<SavedPlaylist> playlists = m_playlists;
    // The lookup above has just failed, so this builds a new playlist. Its name is saved in the
    // language of that moment and does not follow a later language change.
    playlists.prepend(favoritesPlaylist());
    setPlaylists(playlists);
    savePlaylists();
}

void PlaylistManager::savePlaylists()
{
    // The lambda lets write() test the old entry with this class's own decoder, down to the single
    // media item, and not just as JSON.
    StoredDocument::write(Preferences::shared(), m_storageKey,
                          StoredDocument::encode(SavedPlaylist::listToJson(m_playlists)),
                          [](const QByteArray& bytes) { return decode(bytes).has_value(); });
}

QString PlaylistManager::defaultFavoritesName() { return tr3("Favorites", "즐겨찾기", "お気に入り"); }

SavedPlaylist PlaylistManager::favoritesPlaylist() const
{
    const int index = indexOf(SavedPlaylist::favoritesID());
    if (index >= 0)
        return m_playlists.at(index);
    // One timestamp serves both dates, so a new favourites playlist starts with equal creation and
    // update times. Nothing is added to m_playlists here.
    const QDateTime date = now();
    return SavedPlaylist{SavedPlaylist::favoritesID(), defaultFavoritesName(), {}, date, date};
}

QList<SavedPlaylist> PlaylistManager::userPlaylists() const
{
    QList<SavedPlaylist> result;
    for (const auto& playlist : m_playlists)
        if (playlist.id != SavedPlaylist::favoritesID())
            result.append(playlist);
    return result;
}

std::optional<SavedPlaylist> PlaylistManager::playlist(const QUuid& id) const
{
    const int index = indexOf(id);
    if (index < 0)
        return std::nullopt;
    return m_playlists.at(index);
}

SavedPlaylist PlaylistManager::createPlaylist(const QString& name, const QList<MediaItem>& items)
{
    SavedPlaylist playlist{QUuid::createUuid(), name, items, now(), now()};
    QList<SavedPlaylist> playlists = m_playlists;
    playlists.append(playlist);
    setPlaylists(playlists);
    savePlaylists();
    // The caller gets a copy; later changes have to go through the id.
    return playlist;
}

void PlaylistManager::deletePlaylist(const QUuid& id)
{
    if (id == SavedPlaylist::favoritesID())
        return;
    QList<SavedPlaylist> playlists = m_playlists;
    // An unknown id leaves the copy equal to m_playlists, so no signal goes out, though the
    // document is still written.
    playlists.removeIf([&](const SavedPlaylist& p) { return p.id == id; });
    setPlaylists(playlists);
    savePlaylists();
}

// `index` is not checked here: callers pass a result of indexOf() that they have tested, with no
// change to the list in between.
template <typename Change>
void PlaylistManager::changePlaylist(int index, Change change)
{
    // The edit is made on a copy because setPlaylists() compares with m_playlists; changing that
    // in place would make both equal and suppress the signal.
    QList<SavedPlaylist> playlists = m_playlists;
    change(playlists[index]);
    setPlaylists(playlists);
    savePlaylists();
}

void PlaylistManager::renamePlaylist(const QUuid& id, const QString& name)
{
    const int index = indexOf(id);
    if (index < 0)
        return;
    changePlaylist(index, [&](SavedPlaylist& p) {
        p.name = name;
        p.updatedAt = now();
    });
}

void PlaylistManager::addItems(const QList<MediaItem>& items, const QUuid& playlistID)
{
    const int index = indexOf(playlistID);
    if (index < 0)
        return;
    // Items count as the same by URL, not by id. If the playlist holds a and b, adding b and c
    // appends only c.
    QSet<QUrl> present;
    for (const auto& item : m_playlists.at(index).items)
        present.insert(item.url);
    QList<MediaItem> added;
    for (const auto& item : items)
        if (!present.contains(item.url))
            added.append(item);  // the set is not extended: two new items of one URL both go in
    // Leaving here keeps updatedAt, the signal and the stored document untouched when there is
    // nothing new.
    if (added.isEmpty())
        return;
    changePlaylist(index, [&](SavedPlaylist& p) {
        p.items.append(added);
        p.updatedAt = now();
    });
}

void PlaylistManager::removeItems(const IndexSet& offsets, const QUuid& playlistID)
{
    const int index = indexOf(playlistID);
    if (index < 0)
        return;
    // updatedAt is set even if every offset lies outside the list and no item goes.
    changePlaylist(index, [&](SavedPlaylist& p) {
        Playlist::removeElements(p.items, offsets);
        p.updatedAt = now();
    });
}

void PlaylistManager::moveItems(const IndexSet& offsets, int destination, const QUuid& playlistID)
{
    const int index = indexOf(playlistID);
    if (index < 0)
        return;
    // `destination` is a position in the list before the move, under the same rule as the play
    // queue.
    changePlaylist(index, [&](SavedPlaylist& p) {
        Playlist::moveElements(p.items, offsets, destination);
        p.updatedAt = now();
    });
}

void PlaylistManager::toggleFavorite(const MediaItem& item)
{
    const int index = indexOf(SavedPlaylist::favoritesID());
    // The constructor makes sure of a favourites playlist, but setPlaylists() can replace the list
    // with one that has none; the toggle then does nothing.
    if (index < 0)
        return;
    changePlaylist(index, [&](SavedPlaylist& p) {
        // Matching by URL lets an item with another id but the same URL switch the stored
        // favourite off.
        const auto found = std::find_if(p.items.begin(), p.items.end(),
                                        [&](const MediaItem& m) { return m.url == item.url; });
        if (found != p.items.end())
            p.items.erase(found);
        else
            p.items.append(item);
        p.updatedAt = now();
    });
}

int PlaylistManager::indexOf(const QUuid& id) const
{
    for (int i = 0; i < m_playlists.size(); ++i)
        if (m_playlists.at(i).id == id)
            return i;
    return -1;
}
