/*
 * Checks the path rules that keep folder browsing inside a chosen root, and what a listing yields
 * when there is nothing local to read. One table drives isBelow and parentWithin together, and its
 * rows give a parent exactly when the folder lies strictly below the root.
 */
#include "playback/LibraryFolderBrowser.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QUrl local(const QString& path) { return QUrl::fromLocalFile(path); }

TEST(LibraryFolderBrowser, BelowAndParentWithinTheRoot)
{
    struct Case {
        const char* folder;
        const char* root;
        bool below;
        // Compared as a whole URL, so the spelling counts: /m/lib/ and /m/lib are different
        // answers.
        std::optional<QUrl> parent;
    };
    const Case cases[] = {
        {"/m/lib/A", "/m/lib", true, local("/m/lib")},
        {"/m/lib/A/deep", "/m/lib", true, local("/m/lib/A")},
        {"/m/lib/A/", "/m/lib/", true, local("/m/lib/")},  // lands on the root as it was given
        {"/m/lib/./A", "/m/lib", true, local("/m/lib")},
        {"/m/lib", "/m/lib", false, std::nullopt},
        {"/m/lib/", "/m/lib", false, std::nullopt},
        {"/m/library", "/m/lib", false, std::nullopt},  // a sibling sharing the name's start
        {"/m", "/m/lib", false, std::nullopt},
        {"/m/lib/../other", "/m/lib", false, std::nullopt},
        {"/A", "/", true, local("/")},
    };
    for (const Case& c : cases) {
        const QUrl folder = local(QString::fromUtf8(c.folder));
        const QUrl root = local(QString::fromUtf8(c.root));
        EXPECT_EQ(LibraryFolderBrowser::isBelow(folder, root), c.below) << c.folder << " in " << c.root;
        EXPECT_EQ(LibraryFolderBrowser::parentWithin(folder, root), c.parent) << c.folder << " in " << c.root;
    }
    // The paths alone would fit, /a/b below /a; the pair is refused because neither address is a
    // local file.
    EXPECT_FALSE(LibraryFolderBrowser::isBelow(QUrl("https://example.com/a/b"), QUrl("https://example.com/a")));
}

TEST(LibraryFolderBrowser, ListingOfAMissingOrRemoteFolderIsEmpty)
{
    QTemporaryDir dir;
    EXPECT_EQ(LibraryFolderBrowser::list(local(dir.filePath("missing"))), LibraryFolderBrowser::Listing{});
    EXPECT_EQ(LibraryFolderBrowser::list(QUrl("https://example.com/")), LibraryFolderBrowser::Listing{});
}

}  // namespace
