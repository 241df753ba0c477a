// The sidebar's own state and the actions every file row shares, on the real player model and
// playlist store.
#include "ui/library/LibrarySidebarModel.h"

#include "LibraryFixture.h"
#include "core/PlaylistManager.h"

#include <QSignalSpy>

namespace {

// Checks the state a LibrarySidebarModel starts with, the titles it gives its tabs and sort
// orders, and the queue and playlist edits it makes for a file. The fixture adds nothing to
// LibraryTest: a test that needs a sidebar builds it from the inherited vm and that player's
// playlist manager, then reads the player or the store back to see the effect. File actions are
// reached by two routes, a direct call and the callbacks from rowActions, and both have to end in
// the same edits.
class LibrarySidebarModelTest : public LibraryTest {};

TEST_F(LibrarySidebarModelTest, StartsOnRecentWithNothingSelectedSortedByLatest)
{
    LibrarySidebarModel sidebar(vm.get(), vm->playlistManager());
    EXPECT_EQ(sidebar.selectedTab(), LibrarySidebarModel::SidebarTab::recent);
    EXPECT_FALSE(sidebar.selectedRecentItemID());
    EXPECT_TRUE(sidebar.selectedDirectoryItemIDs().isEmpty());
    EXPECT_TRUE(sidebar.selectedFavoriteItemIDs().isEmpty());
    EXPECT_EQ(sidebar.directorySort(), LibrarySidebarModel::DirectorySort::latest);

    QSignalSpy changed(&sidebar, &LibrarySidebarModel::selectedDirectoryItemIDsChanged);
    const QUuid a = QUuid::createUuid();
    sidebar.setSelectedDirectoryItemIDs({a});
    // An equal set emits nothing, so the three calls give two signals: empty to {a}, then {a} to
    // empty.
    sidebar.setSelectedDirectoryItemIDs({a});
    sidebar.setSelectedDirectoryItemIDs({});
    ASSERT_EQ(changed.size(), 2) << "only changes are reported";
    EXPECT_TRUE(changed[0][0].value<QSet<QUuid>>().isEmpty()) << "each report carries the previous value";
    EXPECT_EQ(changed[1][0].value<QSet<QUuid>>(), QSet<QUuid>{a});
}

TEST_F(LibrarySidebarModelTest, TitlesFollowTheLanguage)
{
    using Tab = LibrarySidebarModel::SidebarTab;
    using Sort = LibrarySidebarModel::DirectorySort;
    const struct {
        AppLanguage language;
        QStringList tabs;
        QStringList sorts;
    } cases[] = {
        {AppLanguage::english, {"Recent", "Favorites", "Folder"}, {"Latest", "Name", "Size"}},
        {AppLanguage::korean, {"최근 파일", "즐겨찾기", "폴더"}, {"최신순", "이름순", "용량순"}},
        {AppLanguage::japanese, {"最近のファイル", "お気に入り", "フォルダ"}, {"新しい順", "名前順", "サイズ順"}},
    };
    for (const auto& c : cases) {
        // title() takes no language and reads the shared setting, so the switch has to come before
        // the lists are built.
        LocalizationManager::shared().setCurrentLanguage(c.language);
        QStringList tabs, sorts;
        for (Tab tab : LibrarySidebarModel::allTabs())
            tabs.append(LibrarySidebarModel::title(tab));
        for (Sort sort : LibrarySidebarModel::allSorts())
            sorts.append(LibrarySidebarModel::title(sort));
        EXPECT_EQ(tabs, c.tabs);
        EXPECT_EQ(sorts, c.sorts);
    }
    // Japanese, the last case, is still set here, so these also show that raw values do not follow
    // the language.
    EXPECT_EQ(LibrarySidebarModel::rawValue(Tab::favorites), "favorites");
    EXPECT_EQ(LibrarySidebarModel::rawValue(Sort::size), "size");
}

TEST_F(LibrarySidebarModelTest, NowPlayingQueuesDuplicatesMakesTheFirstCurrentAndPlaysNothing)
{
    LibrarySidebarModel sidebar(vm.get(), vm->playlistManager());
    const MediaItem a = MediaItem::fromFileURL(clip("a.mp4"));
    // The spy sits on the player, so a queue edit made in two reported steps would count as 2.
    QSignalSpy queueChanges(vm.get(), &PlayerViewModel::playlistChanged);
    sidebar.rowActions(a).onAddToNowPlaying();
    EXPECT_EQ(queueChanges.size(), 1) << "one change per action";
    EXPECT_EQ(vm->playlist().currentIndex, 0);
    EXPECT_TRUE(vm->isPlaylistVisible());
    sidebar.addToNowPlaying(a);
    EXPECT_EQ(queueURLs(), (QList<QUrl>{a.url, a.url}));
    EXPECT_EQ(vm->playlist().currentIndex, 0);
    // The current index only marks a place in the queue; it is 0 here while no media is open.
    EXPECT_FALSE(vm->currentMediaURL()) << "nothing starts playing";
    EXPECT_FALSE(vm->hasCurrentItem());
}

TEST_F(LibrarySidebarModelTest, PlaylistActionsGoThroughTheStore)
{
    LibrarySidebarModel sidebar(vm.get(), vm->playlistManager());
    PlaylistManager* store = vm->playlistManager();
    const MediaItem a = MediaItem::fromFileURL(clip("Lecture 01.mp4"));

    sidebar.createPlaylist(a);
    sidebar.rowActions(a).onCreatePlaylistWithItem();
    ASSERT_EQ(store->userPlaylists().size(), 2);
    EXPECT_EQ(store->userPlaylists()[0].name, "Lecture 01");
    EXPECT_EQ(store->userPlaylists()[1].name, "Lecture 01") << "names need not be unique";
    EXPECT_EQ(store->userPlaylists()[0].items, QList<MediaItem>{a});

    // This playlist was created with a, so the add below meets a URL it already holds and the
    // count stays 1.
    const QUuid target = store->userPlaylists()[1].id;
    MediaItem sameFile = MediaItem::fromFileURL(a.url);  // another id, the same URL
    sidebar.addToPlaylist(sameFile, target);
    EXPECT_EQ(store->playlist(target)->items.size(), 1) << "a URL the playlist holds is skipped";

    EXPECT_FALSE(sidebar.isFavorite(a.url));
    sidebar.toggleFavorite(a);
    EXPECT_TRUE(sidebar.isFavorite(sameFile.url)) << "membership compares URLs";
    // Set through one item and cleared through another with the same URL, this time by the row
    // callback.
    sidebar.rowActions(sameFile).onToggleFavorite();
    EXPECT_FALSE(sidebar.isFavorite(a.url));
    EXPECT_TRUE(reloaded().contains(QStringLiteral("savedPlaylists"))) << "the store saves at once";
}

}  // namespace
