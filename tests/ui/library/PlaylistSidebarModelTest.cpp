// Playlist management from the sidebar on the real store: names trimmed, blank names refused,
// renaming, the row menu, and which view the selection shows.
#include "ui/library/PlaylistSidebarModel.h"

#include "LibraryFixture.h"
#include "core/PlaylistManager.h"

namespace {

class PlaylistSidebarModelTest : public LibraryTest {};

TEST_F(PlaylistSidebarModelTest, CreatingTrimsTheNameOpensTheNewPlaylistAndRefusesBlankNames)
{
    PlaylistSidebarModel sidebar(vm.get(), vm->playlistManager());
    EXPECT_EQ(sidebar.page(), PlaylistSidebarModel::Page::overview);

    sidebar.setIsCreatingPlaylist(true);
    // Trimming leaves nothing of these spaces and the newline, so confirming creates no playlist
    // but still ends the creating state.
    sidebar.setNewPlaylistName(QStringLiteral("   \n"));
    sidebar.confirmNewPlaylist();
    EXPECT_TRUE(vm->playlistManager()->userPlaylists().isEmpty()) << "a blank name makes nothing";
    EXPECT_FALSE(sidebar.isCreatingPlaylist());
    EXPECT_EQ(sidebar.newPlaylistName(), QStringLiteral("   \n")) << "the typed text stays for the next time";

    sidebar.setIsCreatingPlaylist(true);
    sidebar.setNewPlaylistName(QStringLiteral("  Road Trip \t"));
    sidebar.confirmNewPlaylist();
    ASSERT_EQ(vm->playlistManager()->userPlaylists().size(), 1);
    const SavedPlaylist created = vm->playlistManager()->userPlaylists().first();
    EXPECT_EQ(created.name, "Road Trip");
    EXPECT_TRUE(created.items.isEmpty());
    EXPECT_TRUE(sidebar.newPlaylistName().isEmpty());
    // Creating selects the new playlist by its id, and the page follows from that selection.
    EXPECT_EQ(sidebar.selectedPlaylistID(), created.id);
    EXPECT_EQ(sidebar.page(), PlaylistSidebarModel::Page::savedPlaylist);

    // Cancelling is not the same as a refused confirm: it drops the typed text, while the blank
    // name above was kept.
    sidebar.setIsCreatingPlaylist(true);
    sidebar.setNewPlaylistName(QStringLiteral("x"));
    sidebar.cancelNewPlaylist();
    EXPECT_TRUE(sidebar.newPlaylistName().isEmpty());
    EXPECT_EQ(vm->playlistManager()->userPlaylists().size(), 1);
}

TEST_F(PlaylistSidebarModelTest, RenamingTrimsAndABlankNameChangesNothing)
{
    PlaylistSidebarModel sidebar(vm.get(), vm->playlistManager());
    // The returned value is a snapshot from the moment of creation. Renames do not reach it, so
    // the checks below look the playlist up in the store by its id.
    const SavedPlaylist road = vm->playlistManager()->createPlaylist(QStringLiteral("Road"));
    vm->playlistManager()->createPlaylist(QStringLiteral("Gym"));

    sidebar.beginRenaming(road);
    EXPECT_TRUE(sidebar.isRenaming());
    EXPECT_EQ(sidebar.renamingName(), "Road");
    sidebar.setRenamingName(QStringLiteral("  "));
    sidebar.confirmRename();
    EXPECT_EQ(vm->playlistManager()->playlist(road.id)->name, "Road");
    EXPECT_FALSE(sidebar.isRenaming());
    EXPECT_TRUE(sidebar.renamingName().isEmpty());

    sidebar.beginRenaming(road);
    sidebar.setRenamingName(QStringLiteral(" Gym "));
    sidebar.confirmRename();
    EXPECT_EQ(vm->playlistManager()->playlist(road.id)->name, "Gym") << "an existing name is accepted";

    // The snapshot still says Road although the store now says Gym. Cancelling must leave the
    // stored name alone.
    sidebar.beginRenaming(road);
    sidebar.setRenamingName(QStringLiteral("Other"));
    sidebar.cancelRename();
    EXPECT_EQ(vm->playlistManager()->playlist(road.id)->name, "Gym");
}

TEST_F(PlaylistSidebarModelTest, TheRowMenuRenamesPlaysAndDeletes)
{
    PlaylistSidebarModel sidebar(vm.get(), vm->playlistManager());
    const MediaItem a = MediaItem::fromFileURL(clip("a.mp4")), b = MediaItem::fromFileURL(clip("b.mp4"));
    const SavedPlaylist empty = vm->playlistManager()->createPlaylist(QStringLiteral("Empty"));
    const SavedPlaylist full = vm->playlistManager()->createPlaylist(QStringLiteral("Full"), {a, b});

    // The divider counts as an entry, so Delete Playlist sits at index 3, not 2. The actions
    // called below rely on this order.
    const QList<MenuEntry> emptyMenu = sidebar.playlistMenu(empty);
    ASSERT_EQ(emptyMenu.size(), 4);
    EXPECT_EQ(emptyMenu[0].title, "Rename");
    EXPECT_EQ(emptyMenu[1].title, "Play All");
    EXPECT_FALSE(emptyMenu[1].enabled) << "nothing to play";
    EXPECT_EQ(emptyMenu[2].kind, MenuEntry::Kind::divider);
    EXPECT_EQ(emptyMenu[3].title, "Delete Playlist");
    EXPECT_TRUE(emptyMenu[3].destructive);

    const QList<MenuEntry> fullMenu = sidebar.playlistMenu(full);
    EXPECT_TRUE(fullMenu[1].enabled);
    // Play All makes both items the queue and opens the first, but does not select the playlist,
    // so the page does not change.
    fullMenu[1].action();
    EXPECT_EQ(queueURLs(), (QList<QUrl>{a.url, b.url}));
    EXPECT_EQ(vm->currentMediaURL(), a.url);
    EXPECT_EQ(sidebar.page(), PlaylistSidebarModel::Page::overview) << "the overview stays";
    EXPECT_EQ(sidebar.nowPlayingTitle(), "a");

    // Rename only starts the renaming state, with the id and the present name filled in; the store
    // changes on confirm, which this test does not reach.
    fullMenu[0].action();
    EXPECT_EQ(sidebar.renamingPlaylistID(), full.id);
    EXPECT_EQ(sidebar.renamingName(), "Full");
    sidebar.cancelRename();

    // This menu was built before the other actions ran, and its entry still deletes the playlist
    // it was made for.
    emptyMenu[3].action();
    EXPECT_FALSE(vm->playlistManager()->playlist(empty.id)) << "deleted without a question";
    // Only Full is left. The favourites are not counted among the user playlists and are still
    // there after the deletion.
    EXPECT_EQ(sidebar.userPlaylists().size(), 1);
    EXPECT_EQ(sidebar.favoritesPlaylist().id, SavedPlaylist::favoritesID());

    // Now Playing has an id of its own, so selecting it leads to its own page and not to the
    // saved-playlist page.
    sidebar.setSelectedPlaylistID(SavedPlaylist::nowPlayingID());
    EXPECT_EQ(sidebar.page(), PlaylistSidebarModel::Page::nowPlaying);
}

}  // namespace
