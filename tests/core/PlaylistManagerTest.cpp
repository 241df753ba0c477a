/*
 * Checks the list of saved playlists and its favourites, in memory and in the preferences. A
 * manager reads the stored document when it is made, adds a favourites playlist if there is none
 * and writes the list back; later edits change its list and store it again. The tests therefore
 * prepare the preferences before making a manager, then compare its list with a fresh decode of
 * what was stored. Dates set far in the past show whether an edit touched a playlist, and signal
 * spies count writes and notifications.
 */
#include "core/LocalizationManager.h"
#include "core/PlaylistManager.h"
#include "core/StoredDocument.h"
#include "support/TempPreferences.h"

#include <QJsonDocument>
#include <QSignalSpy>

namespace {

// Every call makes a new id, while the URL follows from the name alone. Two items of one name are
// thus different items for the same media, which the tests on known URLs rely on.
MediaItem item(const QString& name)
{
    MediaItem m;
    m.id = QUuid::createUuid();
    m.url = QUrl::fromLocalFile("/media/" + name + ".mp4");
    m.title = name;
    m.fileSize = 1234;
    return m;
}

QStringList titles(const QList<MediaItem>& items)
{
    QStringList result;
    for (const auto& m : items)
        result.append(m.title);
    return result;
}

// Old enough that any date set during a test is later, so "greater than longAgo" means the
// playlist was touched.
const QDateTime longAgo(QDate(2020, 1, 1), QTime(12, 0), Qt::UTC);

class PlaylistManagerTest : public TempPreferencesTest {
protected:
    // Decodes the document from the preferences, not from a manager. A missing or unreadable
    // document gives an empty list, so comparing it with a filled list fails.
    QList<SavedPlaylist> stored()
    {
        const auto data = reloaded().dataValue("savedPlaylists");
        if (!data)
            return {};
        return SavedPlaylist::listFromJson(QJsonDocument::fromJson(*data).array()).value_or(QList<SavedPlaylist>{});
    }
    // The keys under which earlier "savedPlaylists" values were set aside.
    QStringList backups()
    {
        QStringList result;
        for (const QString& k : reloaded().keys())
            if (StoredDocument::isBackupKey(k, "savedPlaylists"))
                result.append(k);
        return result;
    }
    SavedPlaylist playlist(const QString& name, const QList<MediaItem>& items = {}, QUuid id = QUuid::createUuid())
    {
        return SavedPlaylist{id, name, items, longAgo, longAgo};
    }
};

TEST_F(PlaylistManagerTest, FirstLaunchMakesAndStoresTheFavourites)
{
    // Set before the manager is made, because the name of a new favourites playlist is fixed in
    // the current language and then stored as plain data.
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::korean);
    PlaylistManager manager;
    ASSERT_EQ(manager.playlists().size(), 1);
    const SavedPlaylist& favourites = manager.playlists().first();
    EXPECT_EQ(favourites.id, SavedPlaylist::favoritesID());
    EXPECT_EQ(favourites.name, QStringLiteral("즐겨찾기"));
    EXPECT_TRUE(favourites.items.isEmpty());
    EXPECT_EQ(stored(), manager.playlists());

    // A later language change renames nothing.
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::japanese);
    PlaylistManager again;
    EXPECT_EQ(again.favoritesPlaylist().name, QStringLiteral("즐겨찾기"));
}

TEST_F(PlaylistManagerTest, StoredFavouritesAreFoundWhereverTheyStand)
{
    const QList<SavedPlaylist> withoutFavourites{playlist("one"), playlist("two")};
    // Stored before the manager exists, since it reads the document when it is made.
    prefs().setData("savedPlaylists", StoredDocument::encode(SavedPlaylist::listToJson(withoutFavourites)));
    {
        PlaylistManager manager;
        ASSERT_EQ(manager.playlists().size(), 3);
        EXPECT_EQ(manager.playlists().first().id, SavedPlaylist::favoritesID());
        EXPECT_EQ(manager.userPlaylists(), withoutFavourites);
        EXPECT_EQ(stored(), manager.playlists());
    }
    // Here the favourites stand last. They are known by their id, so the order stays as stored and
    // no second one is added at the front.
    const QList<SavedPlaylist> third{playlist("one"), playlist("two"), playlist("fav", {}, SavedPlaylist::favoritesID())};
    prefs().setData("savedPlaylists", StoredDocument::encode(SavedPlaylist::listToJson(third)));
    PlaylistManager manager;
    EXPECT_EQ(manager.playlists(), third);
    EXPECT_EQ(manager.favoritesPlaylist().name, QStringLiteral("fav"));
    EXPECT_EQ(manager.userPlaylists().size(), 2);
}

TEST_F(PlaylistManagerTest, FavouritesValueWhenMissingIsNotSaved)
{
    PlaylistManager manager;
    // Replaces the whole list and leaves it without favourites, a state that a newly made manager
    // never has.
    manager.setPlaylists({playlist("only")});
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::japanese);
    // With none in the list, a value with the fixed id and the name in the current language is
    // made for the caller. It is not put into the list, as the size below shows.
    const SavedPlaylist favourites = manager.favoritesPlaylist();
    EXPECT_EQ(favourites.id, SavedPlaylist::favoritesID());
    EXPECT_EQ(favourites.name, QStringLiteral("お気に入り"));
    EXPECT_EQ(manager.playlists().size(), 1);
    manager.toggleFavorite(item("a"));  // no favourites playlist: nothing happens
    EXPECT_EQ(manager.playlists().size(), 1);
    EXPECT_TRUE(manager.playlists().first().items.isEmpty());
}

TEST_F(PlaylistManagerTest, CreateRenameDeleteAndReload)
{
    PlaylistManager manager;
    // Names need not be unique; the id alone tells playlists apart.
    const SavedPlaylist a = manager.createPlaylist("Mix", {item("x")});
    const SavedPlaylist b = manager.createPlaylist("Mix");
    EXPECT_NE(a.id, b.id);
    EXPECT_EQ(manager.userPlaylists(), (QList<SavedPlaylist>{a, b}));
    EXPECT_EQ(a.createdAt, a.updatedAt);

    // An empty name is accepted as it is.
    manager.renamePlaylist(a.id, "");
    EXPECT_EQ(manager.playlist(a.id)->name, QString());
    manager.renamePlaylist(QUuid::createUuid(), "ghost");  // unknown id: nothing
    manager.renamePlaylist(SavedPlaylist::favoritesID(), "Loved");

    PlaylistManager reloadedManager;
    EXPECT_EQ(reloadedManager.playlists(), manager.playlists());
    EXPECT_EQ(reloadedManager.favoritesPlaylist().name, QStringLiteral("Loved"));

    // Made after the edits above, so it counts only the writes of the deletions below.
    QSignalSpy writes(&prefs(), &Preferences::changed);
    // The favourites can't be deleted: the call ends before anything is written, and the
    // favourites and both "Mix" playlists remain.
    manager.deletePlaylist(SavedPlaylist::favoritesID());
    EXPECT_EQ(writes.count(), 0);
    EXPECT_EQ(manager.playlists().size(), 3);
    manager.deletePlaylist(QUuid::createUuid());  // unknown id: still saved
    EXPECT_EQ(writes.count(), 1);
    manager.deletePlaylist(a.id);
    EXPECT_EQ(stored(), (QList<SavedPlaylist>{manager.favoritesPlaylist(), b}));
}

TEST_F(PlaylistManagerTest, AddItemsSkipsKnownUrlsOnly)
{
    PlaylistManager manager;
    const MediaItem a = item("a");
    // Dated longAgo, so the checks on updatedAt can tell a skipped call from a real one.
    SavedPlaylist list = playlist("L", {a});
    manager.setPlaylists({manager.favoritesPlaylist(), list});
    QSignalSpy writes(&prefs(), &Preferences::changed);

    MediaItem sameUrl = item("a");
    sameUrl.title = "other title";
    // Every item is already known by its URL, so nothing is added, the date stays and nothing is
    // written. The other title makes no difference.
    manager.addItems({sameUrl}, list.id);
    EXPECT_EQ(writes.count(), 0);
    EXPECT_EQ(manager.playlist(list.id)->updatedAt, longAgo);

    const MediaItem c = item("c"), b = item("b");
    MediaItem cAgain = item("c");
    // Items are compared with the list as it was before the call, not with each other. Starting
    // from "a", the second "a" is skipped, but both "c" items go in.
    manager.addItems({c, sameUrl, b, cAgain}, list.id);
    EXPECT_EQ(titles(manager.playlist(list.id)->items), (QStringList{"a", "c", "b", "c"}));
    EXPECT_GT(manager.playlist(list.id)->updatedAt, longAgo);
    EXPECT_EQ(stored(), manager.playlists());
}

TEST_F(PlaylistManagerTest, RemoveAndMoveItemsTouchTheDateEvenWhenEmpty)
{
    PlaylistManager manager;
    const SavedPlaylist list = playlist("L", {item("A"), item("B"), item("C"), item("D")});
    manager.setPlaylists({manager.favoritesPlaylist(), list});

    // Moves C and D, at 2 and 3, to the front and keeps their order.
    manager.moveItems({2, 3}, 0, list.id);
    EXPECT_EQ(titles(manager.playlist(list.id)->items), (QStringList{"C", "D", "A", "B"}));
    // Both indexes refer to the list before the call: from C, D, A, B it takes C and B. Removing 0
    // first and then counting again would leave nothing at 3.
    manager.removeItems({0, 3}, list.id);
    EXPECT_EQ(titles(manager.playlist(list.id)->items), (QStringList{"D", "A"}));
    EXPECT_EQ(stored(), manager.playlists());

    QList<SavedPlaylist> reset = manager.playlists();
    // Index 1 is "L", as the favourites come first. The earlier edits had set its date to now, so
    // it is put back to make the next change visible.
    reset[1].updatedAt = longAgo;
    manager.setPlaylists(reset);
    // No index is given, yet the date still moves. This differs from addItems, which leaves the
    // playlist alone when it has nothing to add.
    manager.removeItems({}, list.id);
    EXPECT_GT(manager.playlist(list.id)->updatedAt, longAgo);
}

TEST_F(PlaylistManagerTest, ToggleFavouriteAddsThenRemovesByUrl)
{
    PlaylistManager manager;
    QList<SavedPlaylist> lists = manager.playlists();
    lists[0].updatedAt = longAgo;
    // Done before the spy is made, so its notification is not counted.
    manager.setPlaylists(lists);
    QSignalSpy changes(&manager, &PlaylistManager::playlistsChanged);

    const MediaItem a = item("a");
    manager.toggleFavorite(a);
    EXPECT_EQ(manager.favoritesPlaylist().items, QList<MediaItem>{a});
    const QDateTime firstUpdate = manager.favoritesPlaylist().updatedAt;
    EXPECT_GT(firstUpdate, longAgo);

    // Another id and title but the same URL: the toggle must take it for the stored item and
    // remove that one, not add a second.
    MediaItem sameUrl = item("a");
    sameUrl.title = "renamed";
    manager.toggleFavorite(sameUrl);
    EXPECT_TRUE(manager.favoritesPlaylist().items.isEmpty());
    // Not strictly later, since both toggles can fall within one millisecond.
    EXPECT_GE(manager.favoritesPlaylist().updatedAt, firstUpdate);
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(stored(), manager.playlists());

    manager.setPlaylists(manager.playlists());  // equal list: no notification
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(PlaylistManagerTest, SavedPlaylistJsonForm)
{
    SavedPlaylist p = playlist("Road", {item("a")}, SavedPlaylist::favoritesID());
    const QJsonObject object = p.toJson();
    EXPECT_EQ(object.value("id").toString(), QStringLiteral("00000000-0000-0000-0000-000000000001"));
    // Seconds since 2001-01-01 UTC: 6939 days * 86400 + 43200 for noon = 599572800.
    EXPECT_EQ(object.value("createdAt").toDouble(), 599572800.0);  // 2020-01-01 12:00 UTC
    EXPECT_EQ(object.value("items").toArray().size(), 1);
    EXPECT_EQ(SavedPlaylist::fromJson(object), p);
    // All five fields are required, and leaving out any one of them gives no playlist.
    for (const char* key : {"id", "name", "items", "createdAt", "updatedAt"}) {
        QJsonObject missing = object;
        missing.remove(key);
        EXPECT_FALSE(SavedPlaylist::fromJson(missing)) << key;
    }
    // One bad item fails the whole playlist; it is not skipped, so no item is lost without notice.
    QJsonObject badItem = object;
    badItem.insert("items", QJsonArray{QJsonObject{{"title", "no id"}}});
    EXPECT_FALSE(SavedPlaylist::fromJson(badItem));
    // Equal values must have equal hashes, or lookups in a QHash or QSet would miss them.
    EXPECT_EQ(qHash(p), qHash(SavedPlaylist(p)));
}

TEST_F(PlaylistManagerTest, UnreadableDocumentIsKeptAsideBeforeFavouritesOverwriteIt)
{
    // One saved playlist whose item lacks its title: the whole document fails to decode.
    QJsonArray array = SavedPlaylist::listToJson({playlist("Precious", {item("a"), item("b")})});
    // Qt's JSON values are copies, so a change to the inner object reaches the document only when
    // each level is put back: item into items, items into playlist, playlist into array.
    QJsonObject first = array.at(0).toObject();
    QJsonArray items = first.value("items").toArray();
    QJsonObject broken = items.at(1).toObject();
    broken.remove("title");
    items.replace(1, broken);
    first.insert("items", items);
    array.replace(0, first);
    const QByteArray document = QJsonDocument(array).toJson();
    prefs().setData("savedPlaylists", document);

    PlaylistManager manager;
    ASSERT_EQ(manager.playlists().size(), 1);
    EXPECT_EQ(manager.playlists().first().id, SavedPlaylist::favoritesID());
    EXPECT_EQ(stored(), manager.playlists());
    const QStringList kept = backups();
    ASSERT_EQ(kept.size(), 1);
    // Compared byte for byte with what was stored, so the backup is the raw document and not what
    // could be decoded of it.
    EXPECT_EQ(reloaded().dataValue(kept.first()), document);

    // A value of the wrong type is kept too, with its type; a readable document never is.
    prefs().setString("savedPlaylists", "[]");
    // The first save finds the string, sets it aside and writes a readable document. The second
    // finds that document and keeps no copy, so the count goes from 1 to 2, not 3.
    manager.savePlaylists();
    manager.savePlaylists();
    ASSERT_EQ(backups().size(), 2);
    // Looks through all the backups, so the test does not depend on the order of their keys.
    bool foundString = false;
    for (const QString& key : backups())
        foundString = foundString || reloaded().stringValue(key) == QStringLiteral("[]");
    EXPECT_TRUE(foundString);
}

}  // namespace
