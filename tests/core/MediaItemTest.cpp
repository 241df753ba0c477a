/*
 * Checks how a MediaItem is made from a URL, how its bookmark finds the file again, and how it is
 * written to and read from JSON. Tests that need a real file write one into the fixture's
 * temporary folder, since size, date and bookmark come from the disk. Decoding is all or nothing:
 * a missing required field, or a field of the wrong type, gives no item at all. The last test
 * covers the stored switch for subtitle detection, which is on until set otherwise.
 */
#include "core/MediaItem.h"
#include "core/SubtitleSettings.h"
#include "support/TempPreferences.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

namespace {

class MediaItemTest : public TempPreferencesTest {
protected:
    // Writes the bytes under the temporary folder and returns the full path. The file is closed
    // when f goes out of scope, so the caller finds all the bytes on disk.
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = tempPath(name);
        QFile f(path);
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and so work only
        // in functions that return void.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
};

TEST_F(MediaItemTest, MadeFromAReadableFile)
{
    const QString path = writeFile("movie.mkv", QByteArray(1234, 'x'));
    const MediaItem item = MediaItem::fromFileURL(QUrl::fromLocalFile(path));
    EXPECT_EQ(item.title, QStringLiteral("movie"));
    EXPECT_EQ(item.fileSize, 1234);
    ASSERT_TRUE(item.lastModifiedAt.has_value());
    EXPECT_EQ(*item.lastModifiedAt, QFileInfo(path).lastModified());
    EXPECT_FALSE(item.duration.has_value());
    ASSERT_TRUE(item.bookmarkData.has_value());
    EXPECT_EQ(item.resolvedURL(), QUrl::fromLocalFile(path));

    // Equality includes the id, so two items made from one file differ. Code that looks for the
    // same media has to compare URLs.
    const MediaItem again = MediaItem::fromFileURL(QUrl::fromLocalFile(path));
    EXPECT_FALSE(item == again);  // a new id for every item
    EXPECT_NE(item.id, again.id);
}

TEST_F(MediaItemTest, TitlesDropOnlyTheLastExtension)
{
    struct Case { const char* url; const char* title; };
    // The query is no part of the title, and percent escapes are decoded: "c%20d.mp4" gives "c d".
    // A leading dot starts a name, not an extension, so ".hidden" stays whole. For "live.hls//"
    // the slashes at the end are skipped first and the extension is dropped after that. With no
    // path segment the title is empty.
    const Case cases[] = {
        {"file:///m/clip.final.mkv", "clip.final"},
        {"file:///m/README", "README"},
        {"https://cdn.example/path/stream.m3u8?x=1", "stream"},
        {"file:///m/.hidden", ".hidden"},
        // A path ending in "/" is titled by its last folder.
        {"https://h/live/", "live"},
        {"https://h/shows/live.hls//?token=1", "live"},
        {"file:///m/Clips/", "Clips"},
        {"https://h/", ""},
        {"https://h/a%20b/c%20d.mp4", "c d"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MediaItem::fromFileURL(QUrl(c.url)).title, QString::fromUtf8(c.title)) << c.url;
}

TEST_F(MediaItemTest, MissingFileAndWebUrlHaveNoDateNorBookmark)
{
    // Neither URL leads to a file on disk, and both still give an item: the size is 0 and the date
    // and bookmark are absent, not invalid.
    for (const QUrl& url : {QUrl::fromLocalFile(tempPath("absent.mp4")), QUrl("https://example.com/v.mp4")}) {
        const MediaItem item = MediaItem::fromFileURL(url);
        EXPECT_EQ(item.fileSize, 0);
        EXPECT_FALSE(item.lastModifiedAt.has_value());
        EXPECT_FALSE(item.bookmarkData.has_value());
        EXPECT_FALSE(item.resolvedURL().has_value());
    }
}

TEST_F(MediaItemTest, BookmarkFollowsARenameAndGivesTheOldPathForADeletedFile)
{
    const QString path = writeFile("a.mp4", "data");
    const MediaItem item = MediaItem::fromFileURL(QUrl::fromLocalFile(path));
    // The item is const and its url still names the old path, so the new path can come only from
    // the bookmark.
    ASSERT_TRUE(QFile::rename(path, tempPath("renamed.mp4")));
    EXPECT_EQ(item.resolvedURL(), QUrl::fromLocalFile(tempPath("renamed.mp4")));
    ASSERT_TRUE(QFile::remove(tempPath("renamed.mp4")));
    EXPECT_EQ(item.resolvedURL(), QUrl::fromLocalFile(path));  // stale, yet a URL

    // Bytes that are no bookmark give no URL, although the item's url is still set: resolvedURL()
    // does not fall back on it.
    MediaItem broken = item;
    broken.bookmarkData = QByteArray("not a bookmark");
    EXPECT_FALSE(broken.resolvedURL().has_value());
}

TEST_F(MediaItemTest, JsonRoundTripWithKeysDatesAndUuids)
{
    MediaItem item;
    item.id = QUuid::fromString(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"));
    item.url = QUrl("file:///media/%ED%95%9C.mp4");
    item.title = QStringLiteral("한");
    item.duration = 12.5;
    item.fileSize = 4096;
    // Dates are stored as seconds since 2001-01-01 00:00 UTC, so one and a half seconds past that
    // moment become 1.5, with the milliseconds kept.
    item.lastModifiedAt = QDateTime(QDate(2001, 1, 1), QTime(0, 0, 1, 500), Qt::UTC);
    item.bookmarkData = QByteArray("\x01\x02", 2);

    const QJsonObject json = item.toJson();
    // The id is written in upper case and without the braces that QUuid::toString() adds by
    // default.
    EXPECT_EQ(json.value("id").toString(), QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E"));
    EXPECT_EQ(json.value("lastModifiedAt").toDouble(), 1.5);
    // Base64 of the two bytes 01 02.
    EXPECT_EQ(json.value("bookmarkData").toString(), QStringLiteral("AQI="));
    EXPECT_EQ(json.value("fileSize").toInteger(), 4096);
    EXPECT_EQ(MediaItem::fromJson(json), item);

    // Optional fields are written only when present and read as absent when missing.
    MediaItem bare = item;
    bare.duration.reset();
    bare.lastModifiedAt.reset();
    const QJsonObject bareJson = bare.toJson();
    EXPECT_FALSE(bareJson.contains("duration"));
    EXPECT_FALSE(bareJson.contains("lastModifiedAt"));
    EXPECT_EQ(MediaItem::fromJson(bareJson), bare);

    // Lower-case ids are accepted.
    QJsonObject lower = json;
    lower.insert("id", "0f8fad5b-d9cb-469f-a165-70867728950e");
    EXPECT_EQ(MediaItem::fromJson(lower)->id, item.id);
}

TEST_F(MediaItemTest, JsonDecodingFailures)
{
    // Has only the required fields, and must decode first: otherwise the cases below could fail
    // for a reason other than their own change.
    const QJsonObject good{{"id", "0F8FAD5B-D9CB-469F-A165-70867728950E"}, {"url", "file:///a.mp4"}, {"title", "a"}};
    ASSERT_TRUE(MediaItem::fromJson(good).has_value());
    struct Case { const char* key; QJsonValue value; };
    // Each row spoils one field of the good object. An optional field may be missing but not
    // wrong: without "fileSize" the item decodes, with 1.5 it does not.
    const Case cases[] = {
        {"title", QJsonValue(QJsonValue::Undefined)},
        {"id", "not-a-uuid"},
        {"id", QJsonValue(QJsonValue::Undefined)},
        {"url", ""},
        {"url", 5},
        {"duration", "long"},
        {"fileSize", 1.5},
        {"bookmarkData", "@@@"},
    };
    for (const auto& c : cases) {
        QJsonObject bad = good;
        // An undefined value stands for a missing key.
        if (c.value.isUndefined())
            bad.remove(c.key);
        else
            bad.insert(c.key, c.value);
        EXPECT_FALSE(MediaItem::fromJson(bad).has_value()) << c.key;
    }
}

TEST_F(MediaItemTest, AutoDetectSettingDefaultsToTrue)
{
    EXPECT_TRUE(SubtitleSettings::multiSubtitleAutoDetect());
    prefs().setBool("multi_subtitle_auto_detect", false);
    EXPECT_FALSE(SubtitleSettings::multiSubtitleAutoDetect());
    prefs().setBool("multi_subtitle_auto_detect", true);
    EXPECT_TRUE(SubtitleSettings::multiSubtitleAutoDetect());
}

}  // namespace
