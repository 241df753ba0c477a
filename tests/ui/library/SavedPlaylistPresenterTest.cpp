// One saved playlist's view over the real store: a click opens one item (through its bookmark)
// without touching the queue, Play All makes it the queue, rows move and go in the store.
#include "ui/library/SavedPlaylistPresenter.h"

#include "LibraryFixture.h"
#include "core/PlaylistManager.h"

namespace {

class SavedPlaylistPresenterTest : public LibraryTest {};

TEST_F(SavedPlaylistPresenterTest, AClickOpensOneItemAndPlayAllReplacesTheQueue)
{
    const MediaItem a = MediaItem::fromFileURL(clip("a.mp4")), b = MediaItem::fromFileURL(clip("b.mp4"));
    const MediaItem queued = MediaItem::fromFileURL(clip("q.mp4"));
    // The queue starts with an unrelated item, so that a queue left alone and a queue replaced
    // look different.
    vm->playItems({queued}, 0);
    const SavedPlaylist saved = vm->playlistManager()->createPlaylist(QStringLiteral("Road"), {a, b});
    // The presenter gets the playlist's id and reads the store through it, while the local value
    // stays as it was at creation.
    SavedPlaylistPresenter view(vm.get(), vm->playlistManager(), saved.id);

    // The clicked item opens outside the queue: index 0 still marks q although b is the open
    // media.
    view.openItem(1);
    EXPECT_EQ(vm->currentMediaURL(), b.url);
    EXPECT_EQ(queueURLs(), QList<QUrl>{queued.url}) << "the queue is left as it was";
    EXPECT_EQ(vm->playlist().currentIndex, 0);

    view.playAll();
    EXPECT_EQ(queueURLs(), (QList<QUrl>{a.url, b.url}));
    EXPECT_EQ(vm->currentMediaURL(), a.url);
    EXPECT_TRUE(vm->isPlaylistVisible());

    // Moving row 1 to the front turns a, b into b, a; removing row 0 then takes b and leaves a.
    view.moveItems({1}, 0);
    EXPECT_EQ(view.playlist()->items.first().url, b.url);
    view.removeItems({0});
    EXPECT_EQ(vm->playlistManager()->playlist(saved.id)->items, QList<MediaItem>{a}) << "stored at once";
}

TEST_F(SavedPlaylistPresenterTest, AnItemWhoseFileMovedIsOpenedThroughItsResolvedURL)
{
    const MediaItem a = MediaItem::fromFileURL(clip("before.mp4"));
    const SavedPlaylist saved = vm->playlistManager()->createPlaylist(QStringLiteral("Road"), {a});
    const QString moved = tempPath(QStringLiteral("after.mp4"));
    // After the rename the item's URL names no file, so opening has to go by its bookmark and not
    // by the stored path.
    ASSERT_TRUE(QFile::rename(a.url.toLocalFile(), moved));
    SavedPlaylistPresenter view(vm.get(), vm->playlistManager(), saved.id);
    view.openItem(0);
    EXPECT_EQ(vm->currentMediaURL(), QUrl::fromLocalFile(moved));
    view.playAll();
    EXPECT_EQ(vm->currentMediaURL(), QUrl::fromLocalFile(moved));
}

TEST_F(SavedPlaylistPresenterTest, AMissingPlaylistShowsNothingAndIgnoresEdits)
{
    // A new random id matches no stored playlist. Each call must then return without effect, even
    // though row 0 is asked for.
    SavedPlaylistPresenter gone(vm.get(), vm->playlistManager(), QUuid::createUuid());
    EXPECT_FALSE(gone.playlist());
    gone.openItem(0);
    gone.playAll();
    gone.removeItems({0});
    EXPECT_FALSE(vm->currentMediaURL());
    EXPECT_TRUE(vm->playlist().items.isEmpty());
    EXPECT_EQ(gone.emptySymbol(), "music.note.list");
    // The symbol goes by the id: the favourites get the star, and an id without a playlist gets
    // the ordinary list symbol.
    EXPECT_EQ(SavedPlaylistPresenter(vm.get(), vm->playlistManager(), SavedPlaylist::favoritesID()).emptySymbol(), "star");
}

}  // namespace
