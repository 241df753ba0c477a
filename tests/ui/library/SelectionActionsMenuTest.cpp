// The selection actions on the real store and queue: the label counts every selected id, the
// entries act only on the items still listed, and each clears the selection.
#include "ui/library/SelectionActionsMenu.h"

#include "LibraryFixture.h"
#include "core/PlaylistManager.h"
#include "ui/library/LibrarySidebarModel.h"

namespace {

class SelectionActionsMenuTest : public LibraryTest {
protected:
    // Reduces a menu to its titles, with "-" for a divider, so that its whole order can be
    // compared at once.
    QStringList shape(const QList<MenuEntry>& menu)
    {
        QStringList result;
        for (const MenuEntry& entry : menu)
            result.append(entry.kind == MenuEntry::Kind::divider ? QStringLiteral("-") : entry.title);
        return result;
    }
};

TEST_F(SelectionActionsMenuTest, CountsStaleIdsButActsOnlyOnLiveOnes)
{
    LibrarySidebarModel sidebar(vm.get(), vm->playlistManager());
    const MediaItem a = MediaItem::fromFileURL(clip("a.mp4")), b = MediaItem::fromFileURL(clip("b.mp4"));
    const QList<MediaItem> listed{a, b};
    // Two ids belong to listed items and one to none, so the label says 3 while the entries act on
    // two. A QSet has no fixed order, so the order of the result must come from the list.
    const QSet<QUuid> selection{b.id, a.id, QUuid::createUuid()};
    EXPECT_EQ(SelectionActionsMenu::title(selection.size()), "Add Selected (3)");
    EXPECT_EQ(SelectionActionsMenu::selectedItems(selection, listed), listed) << "in listed order";

    int done = 0;
    // Builds the menu anew on each call, because its entries depend on the playlists that exist at
    // that moment.
    const auto menu = [&] { return SelectionActionsMenu::entries(&sidebar, selection, listed, [&] { ++done; }); };
    EXPECT_EQ(shape(menu()), (QStringList{"Now Playing", "-", "Add to Favorites", "-", "New Playlist"}));

    // Now Playing only appends and shows the playlist; it opens nothing, so there is still no
    // current media.
    menu()[0].action();  // Now Playing
    EXPECT_EQ(queueURLs(), (QList<QUrl>{a.url, b.url}));
    EXPECT_TRUE(vm->isPlaylistVisible());
    EXPECT_FALSE(vm->currentMediaURL());
    menu()[2].action();  // Add to Favorites
    menu()[2].action();
    EXPECT_EQ(vm->playlistManager()->favoritesPlaylist().items, listed) << "favourites already held are skipped";
    // The entry is taken from the end because each new playlist adds an entry before it, which
    // moves its index. A second run makes another playlist of the same name and does not reuse the
    // first.
    menu().last().action();  // New Playlist
    menu().last().action();
    ASSERT_EQ(vm->playlistManager()->userPlaylists().size(), 2);
    EXPECT_EQ(vm->playlistManager()->userPlaylists()[1].name, "New Playlist");
    EXPECT_EQ(vm->playlistManager()->userPlaylists()[1].items, listed);
    // One run of Now Playing, two of the favourites and two of New Playlist, including the repeat
    // that added nothing.
    EXPECT_EQ(done, 5) << "every entry hands back";

    // With playlists, each is offered by name between the favourites and the divider.
    const QUuid target = vm->playlistManager()->userPlaylists()[0].id;
    // Both playlists and the closing entry read New Playlist. Renaming the first makes it
    // recognisable; the second keeps the name and stands just before the divider.
    vm->playlistManager()->renamePlaylist(target, QStringLiteral("Road"));
    EXPECT_EQ(shape(menu()), (QStringList{"Now Playing", "-", "Add to Favorites", "Road", "New Playlist", "-",
                                          "New Playlist"}));
}

TEST_F(SelectionActionsMenuTest, WhenEverySelectedIdHasLeftTheListTheEntriesStillHandBack)
{
    LibrarySidebarModel sidebar(vm.get(), vm->playlistManager());
    // Neither id matches the one listed item, so the entries have nothing to act on, though the
    // label still counts 2.
    const QSet<QUuid> stale{QUuid::createUuid(), QUuid::createUuid()};
    const QList<MediaItem> listed{MediaItem::fromFileURL(clip("a.mp4"))};
    int done = 0;
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::korean);
    const QList<MenuEntry> menu = SelectionActionsMenu::entries(&sidebar, stale, listed, [&] { ++done; });
    EXPECT_EQ(SelectionActionsMenu::title(stale.size()), "선택 항목 추가 (2)");
    menu[0].action();
    EXPECT_TRUE(vm->playlist().items.isEmpty()) << "nothing is appended";
    EXPECT_TRUE(vm->isPlaylistVisible()) << "the playlist is shown all the same";
    // Without user playlists the menu has five entries, so New Playlist is at index 4. It still
    // creates a playlist, empty and named in the current language.
    menu[4].action();
    ASSERT_EQ(vm->playlistManager()->userPlaylists().size(), 1);
    EXPECT_EQ(vm->playlistManager()->userPlaylists()[0].name, "새 재생목록");
    EXPECT_TRUE(vm->playlistManager()->userPlaylists()[0].items.isEmpty());
    EXPECT_EQ(done, 2);
}

}  // namespace
