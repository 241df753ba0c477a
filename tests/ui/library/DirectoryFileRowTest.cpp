/*
 * Checks how a file row turns a byte count into text and which symbol it shows for a video file.
 */
#include "ui/library/DirectoryFileRow.h"

#include <gtest/gtest.h>

// Units step by 1000. 1500 rounds up to 2 KB, 999'600 would round to 1000 KB and so becomes 1 MB,
// 1 byte still shows 1 KB, and nothing goes beyond GB.
TEST(DirectoryFileRowTest, SizesAreDecimalKilobytesToGigabytesNeverBytes)
{
    const struct {
        qint64 bytes;
        const char* text;
    } cases[] = {
        {0, "Zero KB"},       {1, "1 KB"},           {499, "1 KB"},        {1500, "2 KB"},
        {999'000, "999 KB"},  {999'600, "1 MB"},     {1'000'000, "1 MB"},  {1'560'000, "1.6 MB"},
        {734'003'200, "734 MB"}, {1'000'000'000, "1 GB"}, {2'345'678'901, "2.35 GB"},
        {5'000'000'000'000, "5000 GB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DirectoryFileRow::formatSize(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
}

TEST(DirectoryFileRowTest, AMissingSizeReadsAsZero)
{
    DirectoryFileRow row;
    row.item.url = QUrl::fromLocalFile(QStringLiteral("/m/a.mkv"));
    EXPECT_EQ(row.sizeText(), QStringLiteral("Zero KB"));
    row.item.fileSize = 1500;
    EXPECT_EQ(row.sizeText(), QStringLiteral("2 KB"));
    EXPECT_EQ(row.symbol(), QStringLiteral("film"));
}
