// The Now Playing list over the real queue and player: playing a row, removing and moving rows
// without losing the current item, and Delete All.
#include "ui/library/NowPlayingPresenter.h"

#include "LibraryFixture.h"

namespace {

class NowPlayingPresenterTest : public LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        for (const char* name : {"a.mp4", "b.mp4", "c.mp4", "d.mp4"})
            items.append(MediaItem::fromFileURL(clip(QString::fromLatin1(name))));
    }
    QList<MediaItem> items;
};

TEST_F(NowPlayingPresenterTest, OnlyTheCurrentRowIsMarkedAndAClickPlaysThatEntry)
{
    vm->playItems(items, 1);
    NowPlayingPresenter queue(vm.get());
    const QList<PlaylistRow> rows = queue.rows();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_FALSE(rows[0].isPlaying);
    EXPECT_TRUE(rows[1].isPlaying);
    EXPECT_FALSE(rows[2].isPlaying);
    queue.playRow(2);
    EXPECT_EQ(vm->currentMediaURL(), items[2].url);
    EXPECT_EQ(vm->playlist().currentIndex, 2);
    queue.playRow(9);
    EXPECT_EQ(vm->playlist().currentIndex, 2) << "a row outside the queue does nothing";
}

TEST_F(NowPlayingPresenterTest, RemovingAndMovingRowsKeepTheCurrentItem)
{
    vm->playItems(items, 2);  // c plays
    NowPlayingPresenter queue(vm.get());

    queue.moveRows({0}, 4);  // a to the end: b c d a
    EXPECT_EQ(*currentQueueURL(), items[2].url);
    queue.moveRows({3}, 0);  // a back to the front
    EXPECT_EQ(*currentQueueURL(), items[2].url);

    queue.removeRows({0});  // a goes: b c d
    EXPECT_EQ(*currentQueueURL(), items[2].url) << "the index follows its item";
    EXPECT_EQ(vm->playlist().currentIndex, 1);

    queue.removeRows({1});  // the playing row goes: b d
    EXPECT_EQ(vm->currentMediaURL(), items[2].url) << "the media keeps playing";
    EXPECT_TRUE(vm->isPlaying());
    EXPECT_EQ(vm->playlist().currentIndex, 1) << "the mark moves to the row now at the index";
    EXPECT_EQ(*currentQueueURL(), items[3].url);
}

TEST_F(NowPlayingPresenterTest, DeleteAllClosesTheMediaFirstAndKeepsTheModes)
{
    vm->playItems(items, 0);
    Playlist modes = vm->playlist();
    modes.repeatMode = Playlist::RepeatMode::one;
    modes.isShuffleEnabled = true;
    vm->setPlaylist(modes);
    NowPlayingPresenter queue(vm.get());

    // The media is closed while the queue still holds the items.
    qsizetype queuedWhenClosed = -1;
    QObject::connect(vm.get(), &PlayerViewModel::currentMediaURLChanged, vm.get(), [&] {
        if (!vm->currentMediaURL())
            queuedWhenClosed = vm->playlist().items.size();
    });
    queue.deleteAll();
    EXPECT_EQ(queuedWhenClosed, 4);
    EXPECT_FALSE(vm->hasCurrentItem());
    EXPECT_TRUE(vm->playlist().items.isEmpty());
    EXPECT_FALSE(vm->playlist().currentIndex);
    EXPECT_EQ(vm->playlist().repeatMode, Playlist::RepeatMode::one);
    EXPECT_TRUE(vm->playlist().isShuffleEnabled);

    queue.addFiles();
    EXPECT_TRUE(vm->isImporterPresented()) << "the add button opens the window's importer";
}

}  // namespace
