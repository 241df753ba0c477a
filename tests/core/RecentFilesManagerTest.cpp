/*
 * Checks the bounded list of recently opened items and its stored form in the preferences. Each
 * manager works on the key it is built with, so the tests write through one manager and then read
 * back through a second one or through reloaded(). Signal spies on the manager and on the
 * preferences show which calls count as a change. Lists that are too long, emptied or undecodable
 * are covered as well.
 */
#include "core/RecentFilesManager.h"
#include "core/StoredDocument.h"
#include "support/TempPreferences.h"

#include <QJsonDocument>
#include <QSignalSpy>

namespace {

MediaItem item(const QString& name)
{
    MediaItem m;
    m.id = QUuid::createUuid();
    m.url = QUrl::fromLocalFile("/media/" + name + ".mkv");
    m.title = name;
    return m;
}

QStringList titles(const QList<MediaItem>& items)
{
    QStringList result;
    for (const auto& m : items)
        result.append(m.title);
    return result;
}

class RecentFilesManagerTest : public TempPreferencesTest {
protected:
    // A missing key reads as an empty array, because parsing empty bytes gives a null document
    // whose array() is empty.
    QJsonArray storedArray(const QString& key)
    {
        return QJsonDocument::fromJson(reloaded().dataValue(key).value_or(QByteArray())).array();
    }
};

// Eleven adds, "0" to "10", push out the oldest, so "1" to "10" remain with the newest at the end.
TEST_F(RecentFilesManagerTest, KeepsTenNewestLastAndStoresThem)
{
    RecentFilesManager manager("recentFiles");
    EXPECT_EQ(manager.maxItems(), 10);
    EXPECT_TRUE(manager.recentItems().isEmpty());
    QStringList expected;
    for (int i = 0; i < 11; ++i) {
        manager.add(item(QString::number(i)));
        expected.append(QString::number(i));
    }
    expected.removeFirst();
    EXPECT_EQ(titles(manager.recentItems()), expected);
    QJsonArray array;
    for (const auto& m : manager.recentItems())
        array.append(m.toJson());
    EXPECT_EQ(storedArray("recentFiles"), array);

    RecentFilesManager next("recentFiles");
    EXPECT_EQ(next.recentItems(), manager.recentItems());
    RecentFilesManager subtitles("recentSubtitleFiles");
    EXPECT_TRUE(subtitles.recentItems().isEmpty());
}

// The URL alone decides whether an item is known: the second "a" has a new id and another title,
// yet the first entry stays unchanged and keeps its place.
TEST_F(RecentFilesManagerTest, AKnownUrlChangesNothingAndWritesNothing)
{
    RecentFilesManager manager("recentFiles");
    const MediaItem a = item("a");
    manager.add(a);
    manager.add(item("b"));
    // The spies start after the first two adds, so they count only what the repeated one does.
    QSignalSpy writes(&prefs(), &Preferences::changed);
    QSignalSpy changes(&manager, &RecentFilesManager::recentItemsChanged);
    MediaItem again = item("a");
    again.title = "different";
    manager.add(again);
    EXPECT_EQ(titles(manager.recentItems()), (QStringList{"a", "b"}));
    EXPECT_EQ(manager.recentItems().first(), a);
    EXPECT_EQ(writes.count(), 0);
    EXPECT_EQ(changes.count(), 0);
}

// Loading does not trim to maxItems(), and an add drops only one old entry: 13 stored items lose
// "0", gain "new" and are still 13.
TEST_F(RecentFilesManagerTest, AnOverlongStoredListShrinksOneAtATime)
{
    QJsonArray array;
    for (int i = 0; i < 13; ++i)
        array.append(item(QString::number(i)).toJson());
    prefs().setData("recentFiles", StoredDocument::encode(array));
    RecentFilesManager manager("recentFiles");
    EXPECT_EQ(manager.recentItems().size(), 13);
    manager.add(item("new"));
    EXPECT_EQ(manager.recentItems().size(), 13);
    EXPECT_EQ(manager.recentItems().first().title, QStringLiteral("1"));
    EXPECT_EQ(manager.recentItems().last().title, QStringLiteral("new"));
}

TEST_F(RecentFilesManagerTest, ClearingStoresAnEmptyArray)
{
    RecentFilesManager manager("recentFiles");
    manager.add(item("a"));
    QSignalSpy changes(&manager, &RecentFilesManager::recentItemsChanged);
    // The second call sets the same empty list and must not signal again, hence one change in
    // total.
    manager.setRecentItems({});
    manager.setRecentItems({});
    EXPECT_EQ(changes.count(), 1);
    manager.save();
    EXPECT_EQ(reloaded().dataValue("recentFiles"), QByteArray("[]"));
    RecentFilesManager next("recentFiles");
    EXPECT_TRUE(next.recentItems().isEmpty());
}

TEST_F(RecentFilesManagerTest, AnUndecodableListLoadsEmptyAndIsKeptAside)
{
    // This is well-formed JSON, so it is the decoding of the item that fails, not the parsing.
    const QByteArray garbage = "[{\"id\": 42}]";
    prefs().setData("recentFiles", garbage);
    RecentFilesManager manager("recentFiles");
    EXPECT_TRUE(manager.recentItems().isEmpty());
    manager.add(item("a"));
    EXPECT_EQ(titles(RecentFilesManager("recentFiles").recentItems()), QStringList{"a"});
    int kept = 0;
    // The add replaced the unreadable value, so its exact bytes must now sit under one backup key;
    // each match adds 1.
    for (const QString& key : reloaded().keys())
        if (StoredDocument::isBackupKey(key, "recentFiles"))
            kept += reloaded().dataValue(key) == garbage;
    EXPECT_EQ(kept, 1);
}

}  // namespace
