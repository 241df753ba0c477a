/*
 * Pins down which files count as playable media and how folders, subtitle tracks and bookmarks are
 * sorted. The playability cases run on real files in a temporary directory, because the answer for
 * transport streams depends on the size on disk, while the sorting cases need only values in
 * memory. Where tracks or bookmarks can tie, a tag field tells them apart, so a test can see
 * whether equal entries kept their order.
 */
#include "playback/LibraryListing.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace LibraryListing;

class LibraryListingTest : public ::testing::Test {
protected:
    // Sets the length with resize, so a 3 MiB file needs no data written. The QFile closes when
    // the helper returns, before the size is looked up.
    QUrl file(const QString& name, qint64 size = 0)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        if (size > 0) {
            EXPECT_TRUE(f.resize(size));
        }
        return QUrl::fromLocalFile(path);
    }
    QUrl folder(const QString& name)
    {
        EXPECT_TRUE(QDir(m_dir.path()).mkpath(name));
        return QUrl::fromLocalFile(m_dir.filePath(name));
    }
    QTemporaryDir m_dir;
};

TEST_F(LibraryListingTest, PlayableFilesByNameAndTransportStreamSize)
{
    // The limit is inclusive: a .ts file of 1048576 bytes is playable and one of 1048575 is not.
    const qint64 mib = 1048576;
    const std::pair<QUrl, bool> cases[] = {
        {file("Clip.MP4"), true},
        {file("movie.WebM"), true},
        {file("a.m4v"), true},
        {file("b.3gp"), true},
        {file("song.mp3"), false},
        {file("notes.txt"), false},
        {file("noextension"), false},
        {file("index.d.ts", 2 * mib), false},
        {file("INDEX.D.TS", 2 * mib), false},
        {file("capture.ts", mib), true},
        {file("short.ts", mib - 1), false},
        {file("BIG.TS", 3 * mib), true},
        {QUrl::fromLocalFile(m_dir.filePath("gone.ts")), false},  // size cannot be read
        {folder("folder.ts"), false},                              // not a regular file
        {QUrl::fromLocalFile(m_dir.filePath("never-there.mkv")), true},  // decided by name alone
    };
    for (const auto& [url, playable] : cases)
        EXPECT_EQ(isPlayableMediaFile(url), playable) << url.toLocalFile().toStdString();

    // A link to a large stream counts as the file it leads to.
    const QUrl target = file("target.ts", mib);
    const QString link = m_dir.filePath("link.ts");
    ASSERT_TRUE(QFile::link(target.toLocalFile(), link));
    EXPECT_TRUE(isPlayableMediaFile(QUrl::fromLocalFile(link)));
}

TEST(LibraryListingOrderTest, SubfoldersInLocalizedCaseInsensitiveOrder)
{
    auto names = [](const QList<QUrl>& urls) {
        QStringList out;
        // dirName ignores a trailing slash, where the URL's own fileName would be empty for
        // /lib/Beta/.
        for (const auto& u : urls)
            out.append(QDir(u.toLocalFile()).dirName());
        return out;
    };
    QList<QUrl> folders{QUrl::fromLocalFile("/lib/Beta/"), QUrl::fromLocalFile("/lib/alpha"),
                        QUrl::fromLocalFile("/lib/Alpha/")};
    sortSubfolders(folders);
    EXPECT_EQ(names(folders), (QStringList{"alpha", "Alpha", "Beta"}));

    QList<QUrl> seasons{QUrl::fromLocalFile("/lib/Season 9"), QUrl::fromLocalFile("/lib/Season 10")};
    sortSubfolders(seasons);
    // Digits compare as characters, not as numbers: the 1 of 10 comes before the 9.
    EXPECT_EQ(names(seasons), (QStringList{"Season 10", "Season 9"}));
    EXPECT_TRUE(subfolderComesBefore(QUrl::fromLocalFile("/lib/Season 10"), QUrl::fromLocalFile("/lib/Season 9")));
}

struct Track {
    QString languageCode;
    QString displayName;
    int tag = 0;
};

struct Bookmark {
    double time;
    int tag;
};

TEST(LibraryListingOrderTest, DetectedTracksUnlabelledFirstThenByName)
{
    // Among the unlabelled tracks the names decide, giving Beta (5, 6), Default (2), Zeta (4); the
    // two Betas tie and stay in list order.
    QList<Track> tracks{{"ko", "Korean", 1}, {"", "Default", 2}, {"en", "English", 3},
                        {"", "Zeta", 4},     {"", "Beta", 5},    {"", "Beta", 6},
                        {"fr", "français", 7}, {"de", "Deutsch", 8}};
    sortDetectedSubtitleTracks(tracks);
    QList<int> order;
    for (const auto& t : tracks)
        order.append(t.tag);
    // Plain order is case-sensitive: "Deutsch" < "English" < "Korean" < "français".
    EXPECT_EQ(order, (QList<int>{5, 6, 2, 4, 8, 3, 1, 7}));
}

TEST(LibraryListingOrderTest, PlainTextOrderIsByScalarValuesAfterNormalization)
{
    EXPECT_TRUE(plainTextLessThan("B", "a"));                      // case-sensitive
    // Neither side may come first, so both directions must be false.
    EXPECT_FALSE(plainTextLessThan("e\u0301", "\u00e9"));          // canonically equal
    EXPECT_FALSE(plainTextLessThan("\u00e9", "e\u0301"));
    // U+1F600 is stored as the pair D83D DE00, and D83D is below FFE0, so comparing code units
    // would reverse this.
    EXPECT_TRUE(plainTextLessThan("\uffe0", "\U0001F600"));        // scalar order, not UTF-16 units
}

TEST(LibraryListingOrderTest, BookmarksByTimeKeepingTheOrderOfEqualTimes)
{
    QList<Bookmark> bookmarks{{30, 1}, {10, 2}, {20, 3}, {10, 4}};
    sortBookmarks(bookmarks);
    QList<int> order;
    for (const auto& b : bookmarks)
        order.append(b.tag);
    EXPECT_EQ(order, (QList<int>{2, 4, 3, 1}));
}

}  // namespace
