/*
 * Checks that a recent file's second line is the name of the folder directly above it, without the
 * rest of the path, and empty for a file at the root.
 */
#include "ui/library/RecentFileRow.h"

#include <gtest/gtest.h>

TEST(RecentFileRowTest, TheSecondLineNamesTheFolderHoldingTheFile)
{
    const struct {
        const char* path;
        const char* folder;
    } cases[] = {
        {"/home/me/Movies/a.mp4", "Movies"},
        {"/home/me/Movies/Season 1/e01.mkv", "Season 1"},
        {"/a.mp4", ""},
    };
    for (const auto& c : cases) {
        RecentFileRow row;
        row.item = MediaItem::fromFileURL(QUrl::fromLocalFile(QString::fromUtf8(c.path)));
        EXPECT_EQ(row.folderName(), QString::fromUtf8(c.folder)) << c.path;
    }
}
