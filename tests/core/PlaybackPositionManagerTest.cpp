/*
 * Checks the store of playback positions, a JSON object from URL text to seconds kept under one
 * preferences key. Saving one position reads the stored map, changes one entry, cuts the map to a
 * hundred and writes it back, while saving a whole map writes it uncut. Values that JSON can't
 * hold are dropped, and a document that can't be read is kept under a backup key before a save
 * replaces it.
 */
#include "core/PlaybackPositionManager.h"
#include "core/StoredDocument.h"
#include "support/TempPreferences.h"

#include <QJsonDocument>

#include <cmath>

namespace {

class PlaybackPositionManagerTest : public TempPreferencesTest {
protected:
    PlaybackPositionManager manager;
    // The space is there on purpose: it shows that keys hold the encoded form, "clip%201.mp4".
    static QUrl media(int n) { return QUrl::fromLocalFile(QStringLiteral("/media/clip %1.mp4").arg(n)); }
};

TEST_F(PlaybackPositionManagerTest, PositionsAreStoredUnderTheUrlText)
{
    manager.savePosition(12.5, media(1));
    manager.savePosition(40, QUrl("https://example.test/live/index.m3u8?t=1"));
    manager.savePosition(13.5, media(1));
    const auto stored = QJsonDocument::fromJson(*reloaded().dataValue("playbackPositions")).object();
    EXPECT_EQ(stored.size(), 2);
    EXPECT_EQ(stored.value("file:///media/clip%201.mp4").toDouble(), 13.5);
    EXPECT_EQ(manager.loadPositions().value("https://example.test/live/index.m3u8?t=1"), 40.0);
    EXPECT_EQ(PlaybackPositionManager::key(media(1)), QStringLiteral("file:///media/clip%201.mp4"));
}

TEST_F(PlaybackPositionManagerTest, TrimToAHundredNeverDropsTheNewestEntry)
{
    // Keys sort before every earlier one, so the first key in map order is always the new one.
    for (int i = 200; i >= 100; --i) {
        // These are 101 saves for 100 places, so only the last one, clip 100, forces an entry out.
        const QUrl url = media(i);
        manager.savePosition(i, url);
        const auto positions = manager.loadPositions();
        ASSERT_LE(positions.size(), 100);
        // The default of -1 can't be mistaken for a position, so a dropped entry fails the check.
        ASSERT_EQ(positions.value(PlaybackPositionManager::key(url), -1), double(i)) << i;
    }
    EXPECT_EQ(manager.loadPositions().size(), 100);
    // An existing key replaces its value and keeps the count.
    manager.savePosition(1, media(100));
    EXPECT_EQ(manager.loadPositions().size(), 100);
    EXPECT_EQ(manager.loadPositions().value(PlaybackPositionManager::key(media(100))), 1.0);
}

TEST_F(PlaybackPositionManagerTest, ALongerStoredMapIsCutToAHundredKeepingTheNewest)
{
    QMap<QString, double> many;
    for (int i = 0; i < 150; ++i)
        many.insert(PlaybackPositionManager::key(media(i + 1000)), i);
    // Saving a whole map does not trim it. The next single save makes 151 entries and drops 51 of
    // them. The new key sorts before all the others ("." comes before "0"), so a cut by key order
    // alone could lose it.
    manager.savePositions(many);
    EXPECT_EQ(manager.loadPositions().size(), 150);
    manager.savePosition(7, media(1));
    const auto positions = manager.loadPositions();
    EXPECT_EQ(positions.size(), 100);
    EXPECT_EQ(positions.value(PlaybackPositionManager::key(media(1))), 7.0);
}

TEST_F(PlaybackPositionManagerTest, UnencodableAndUndecodableEntries)
{
    manager.savePosition(5, media(1));
    // JSON has no number for NaN or infinity. On a new key nothing is added, and on a key already
    // stored the old 5 stays.
    manager.savePosition(NAN, media(2));
    manager.savePosition(INFINITY, media(1));
    EXPECT_EQ(manager.loadPositions(), (QMap<QString, double>{{PlaybackPositionManager::key(media(1)), 5.0}}));

    // Valid JSON, but the position is text: the whole map then loads as empty.
    const QByteArray notNumbers = R"({"file:///a.mp4": "12"})";
    prefs().setData("playbackPositions", notNumbers);
    EXPECT_TRUE(manager.loadPositions().isEmpty());
    manager.savePosition(3, media(3));
    EXPECT_EQ(manager.loadPositions().size(), 1);
    // Counts the backups whose bytes equal the unread document; exactly one must exist.
    int kept = 0;
    for (const QString& key : reloaded().keys())
        if (StoredDocument::isBackupKey(key, "playbackPositions"))
            kept += reloaded().dataValue(key) == notNumbers;
    EXPECT_EQ(kept, 1);
}

}  // namespace
