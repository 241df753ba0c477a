/*
 * Checks how a file URL is sorted into subtitle, image or video, and which symbol each kind gets.
 */
#include "ui/library/LibraryFileKind.h"

#include <gtest/gtest.h>

TEST(LibraryFileKindTest, KindAndSymbolComeFromTheLowerCasedLastExtension)
{
    // Only the last extension counts, whatever its case: subs.srt.mp4 is a video. Video is also
    // the fallback, so a name without an extension and an unknown one such as .gz both get the
    // film symbol.
    const struct {
        const char* name;
        LibraryFileKind kind;
        const char* symbol;
    } cases[] = {
        {"MOVIE.SRT", LibraryFileKind::subtitle, "captions.bubble"},
        {"clip.Vtt", LibraryFileKind::subtitle, "captions.bubble"},
        {"photo.HEIC", LibraryFileKind::image, "photo"},
        {"scan.TIFF", LibraryFileKind::image, "photo"},
        {"a.webp", LibraryFileKind::image, "photo"},
        {"clip", LibraryFileKind::video, "film"},
        {"movie.mkv", LibraryFileKind::video, "film"},
        {"archive.tar.gz", LibraryFileKind::video, "film"},
        {"subs.srt.mp4", LibraryFileKind::video, "film"},
    };
    for (const auto& c : cases) {
        const QUrl url = QUrl::fromLocalFile(QStringLiteral("/media/") + QString::fromUtf8(c.name));
        EXPECT_EQ(LibraryFileKinds::fromURL(url), c.kind) << c.name;
        EXPECT_EQ(LibraryFileKinds::symbol(LibraryFileKinds::fromURL(url)), QString::fromUtf8(c.symbol)) << c.name;
    }
}
