// The Favorites tab's rules on the real player model and store: which selection changes open
// a favourite, opening the open file again, and Play All.
#include "ui/library/FavoritesTabPresenter.h"

#include "LibraryFixture.h"
#include "core/PlaylistManager.h"
#include "ui/library/LibrarySidebarModel.h"

namespace {

class FavoritesTabPresenterTest : public LibraryTest {
protected:
    MediaItem favourite(const QString& name)
    {
        const MediaItem item = MediaItem::fromFileURL(clip(name));
        vm->playlistManager()->toggleFavorite(item);
        return item;
    }
};

TEST_F(FavoritesTabPresenterTest, OpensOnlyWhenTheSelectionBecomesOneRowFromAtMostOne)
{
    const MediaItem a = favourite("a.mp4"), b = favourite("b.mp4"), c = favourite("c.mp4");
    LibrarySidebarModel sidebar(vm.get(), vm->playlistManager());
    const struct {
        QSet<QUuid> selection;
        std::optional<QUrl> opens;
    } steps[] = {
        {{a.id}, a.url},        // ∅ → {a}
        {{b.id}, b.url},        // {a} → {b}
        {{b.id, c.id}, {}},     // extending opens nothing
        {{b.id}, {}},           // {b,c} → {b}: narrowing opens nothing
        {{c.id}, c.url},        // a further single click opens
        {{}, {}},
        {{c.id}, c.url},        // the open file is opened again
    };
    int step = 0;
    for (const auto& s : steps) {
        PlayerItem* before = vm->player()->currentItem();
        sidebar.setSelectedFavoriteItemIDs(s.selection);
        if (s.opens) {
            EXPECT_NE(vm->player()->currentItem(), before) << "step " << step;
            EXPECT_EQ(vm->currentMediaURL(), *s.opens) << "step " << step;
        } else {
            EXPECT_EQ(vm->player()->currentItem(), before) << "step " << step;
        }
        ++step;
    }
    EXPECT_TRUE(vm->playlist().items.isEmpty()) << "opening a favourite leaves the queue alone";
}

TEST_F(FavoritesTabPresenterTest, AFavouriteWhoseFileWasRenamedOpensThroughItsBookmark)
{
    const MediaItem a = favourite("old name.mp4");
    ASSERT_TRUE(a.bookmarkData.has_value());
    const QString renamed = tempPath(QStringLiteral("new name.mp4"));
    ASSERT_TRUE(QFile::rename(a.url.toLocalFile(), renamed));
    LibrarySidebarModel sidebar(vm.get(), vm->playlistManager());
    sidebar.setSelectedFavoriteItemIDs({a.id});
    EXPECT_EQ(vm->currentMediaURL(), QUrl::fromLocalFile(renamed));
}

TEST_F(FavoritesTabPresenterTest, PlayAllMakesTheFavouritesTheQueueAndPlaysTheFirst)
{
    const MediaItem a = favourite("a.mp4"), b = favourite("b.mp4");
    const MediaItem queued = MediaItem::fromFileURL(clip("queued.mp4"));
    vm->playItems({queued}, 0);
    Playlist modes = vm->playlist();
    modes.repeatMode = Playlist::RepeatMode::all;
    vm->setPlaylist(modes);
    LibrarySidebarModel sidebar(vm.get(), vm->playlistManager());
    sidebar.favorites()->playAllFavorites();
    EXPECT_EQ(queueURLs(), (QList<QUrl>{a.url, b.url})) << "the queue is replaced in stored order";
    EXPECT_EQ(vm->playlist().currentIndex, 0);
    EXPECT_EQ(vm->currentMediaURL(), a.url);
    EXPECT_TRUE(vm->isPlaylistVisible());
    EXPECT_EQ(vm->playlist().repeatMode, Playlist::RepeatMode::all);

    // The row menu of a favourite removes it; a selected id that left the list stays selected.
    sidebar.setSelectedFavoriteItemIDs({b.id});
    const QList<MenuEntry> menu = sidebar.favorites()->contextMenu(b);
    ASSERT_EQ(menu.first().title, "Remove from Favorites");
    menu.first().action();
    EXPECT_EQ(sidebar.favorites()->items(), QList<MediaItem>{a});
    EXPECT_EQ(sidebar.selectedFavoriteItemIDs(), QSet<QUuid>{b.id});
}

}  // namespace
