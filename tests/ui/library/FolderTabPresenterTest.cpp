// The Folder tab's rules on the real player model: the three sort orders, navigation that stops
// at the chosen folder, playing the listed files as the queue from a clicked row, the selection
// following the open media, and "Add All to Playlist".
#include "ui/library/FolderTabPresenter.h"

#include "LibraryFixture.h"
#include "core/PlaylistManager.h"

#include <QDateTime>
#include <QTimeZone>

namespace {

using Sort = LibrarySidebarModel::DirectorySort;

// Adds a sidebar model showing the Folder tab to the library fixture. Tests change its selection
// the way a click on a row would and then look at the player and its queue.
class FolderTabPresenterTest : public LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        // The sidebar points to the player model and its playlist manager, so it is made after the
        // base SetUp and released before the base TearDown resets `vm`.
        sidebar = std::make_unique<LibrarySidebarModel>(vm.get(), vm->playlistManager());
        // The selection follows the open media only while the folder list is shown, so this tab
        // must be the current one.
        sidebar->setSelectedTab(LibrarySidebarModel::SidebarTab::folder);
        // Fixes the starting order, so that tests can count on a, b, c.
        sidebar->setDirectorySort(Sort::name);
    }
    void TearDown() override
    {
        sidebar.reset();
        LibraryTest::TearDown();
    }
    // Looks the id up in the current listing; a null id means no file has that title. Ids change
    // when the folder is refreshed, so look them up again rather than keep them. Titles carry no
    // extension: "a" stands for a.mp4.
    QUuid idOf(const QString& title) const
    {
        for (const MediaItem& item : sidebar->folder()->sortedDirectoryFiles())
            if (item.title == title)
                return item.id;
        return {};
    }
    QStringList sortedTitles() const
    {
        QStringList titles;
        for (const MediaItem& item : sidebar->folder()->sortedDirectoryFiles())
            titles.append(item.title);
        return titles;
    }
    // A folder "Library" holding b, a, c (and a subfolder); by size, largest first, c, a, b.
    QUrl library()
    {
        // The files are made before the folder is selected, so that the listing finds them.
        // Padding of 0, 4096 and 8192 bytes on b, a and c gives the order by size; d.mp4 only
        // serves to create the subfolder and is not listed.
        clip(QStringLiteral("Library/b.mp4"));
        clip(QStringLiteral("Library/a.mp4"), 4096);
        clip(QStringLiteral("Library/c.mp4"), 8192);
        clip(QStringLiteral("Library/Sub/d.mp4"));
        const QUrl root = folder(QStringLiteral("Library"));
        vm->selectLibraryFolder(root);
        return root;
    }

    std::unique_ptr<LibrarySidebarModel> sidebar;
};

// The path need not exist, as sorting uses only the title, date and size set here. A date or size
// left out stays empty, which is how the missing-value cases are made.
MediaItem item(const QString& title, std::optional<QDateTime> date = {}, std::optional<qint64> size = {})
{
    MediaItem result = MediaItem::fromFileURL(QUrl::fromLocalFile(QStringLiteral("/nowhere/") + title + ".mp4"));
    result.lastModifiedAt = date;
    result.fileSize = size;
    return result;
}

// `sorted` is static and works on plain items, so this test needs no player or folder.
TEST(FolderTabSortTest, LatestNameAndSizeWithTheirTieAndMissingValueRules)
{
    const QDateTime d1(QDate(2024, 1, 1), QTime(10, 0), Qt::UTC);
    const QDateTime d2 = d1.addDays(1), d3 = d1.addDays(2);
    // Inputs are listed out of order, and ties rely on a stable sort: "x" and "X" with equal dates
    // must come back as given. "Episode 10" precedes "Episode 2" because '1' is less than '2'.
    // "a-empty" with size 0 ties with "b-none", which has no size, so their titles decide.
    const struct {
        Sort sort;
        QList<MediaItem> files;
        QStringList expected;
    } cases[] = {
        // Newest first; equal dates by title ignoring case; missing dates last, among them by title.
        {Sort::latest,
         {item("beta", d2), item("Omega"), item("Alpha", d2), item("gamma"), item("delta", d3), item("old", d1)},
         {"delta", "Alpha", "beta", "old", "gamma", "Omega"}},
        // Digit runs compare as text; titles differing only in case keep their listing order.
        {Sort::name,
         {item("Episode 2"), item("episode 1"), item("Episode 10"), item("EPISODE 1")},
         {"episode 1", "EPISODE 1", "Episode 10", "Episode 2"}},
        // Largest first; a missing size is 0; equal sizes by title.
        {Sort::size,
         {item("b-none"), item("a-empty", {}, 0), item("c", {}, 500), item("B", {}, 500), item("z", {}, 2000)},
         {"z", "B", "c", "a-empty", "b-none"}},
        // Same date, same title but for case: listing order.
        {Sort::latest, {item("x", d1), item("X", d1)}, {"x", "X"}},
    };
    for (const auto& c : cases) {
        QStringList titles;
        for (const MediaItem& file : FolderTabPresenter::sorted(c.files, c.sort))
            titles.append(file.title);
        EXPECT_EQ(titles, c.expected) << LibrarySidebarModel::rawValue(c.sort).toStdString();
    }
}

TEST_F(FolderTabPresenterTest, GoingUpStopsAtTheChosenFolder)
{
    // Created before `library()` selects the folder, so there are two levels to descend: Sub, then
    // Deeper.
    clip("Library/Sub/Deeper/e.mp4");
    const QUrl root = library();
    FolderTabPresenter* folderTab = sidebar->folder();
    EXPECT_FALSE(folderTab->canNavigateToParentFolder()) << "no parent button right after choosing";
    EXPECT_EQ(folderTab->folderName(), "Library");
    ASSERT_EQ(folderTab->subfolders().size(), 1);

    // The subfolder list is read again for the second call: the first opens Sub, and by then the
    // list holds Deeper.
    folderTab->openSubfolder(folderTab->subfolders().first());
    folderTab->openSubfolder(folderTab->subfolders().first());
    EXPECT_EQ(folderTab->folderName(), "Deeper");
    // Descending moves the selected directory but leaves the root, and the root is what limits the
    // way back up.
    EXPECT_EQ(vm->rootDirectoryURL(), root);
    EXPECT_TRUE(folderTab->canNavigateToParentFolder());

    folderTab->navigateToParentFolder();
    EXPECT_EQ(folderTab->folderName(), "Sub");
    // From Sub, the first of these three calls reaches Library; the other two must do nothing.
    folderTab->navigateToParentFolder();
    folderTab->navigateToParentFolder();
    folderTab->navigateToParentFolder();
    EXPECT_EQ(vm->selectedDirectoryURL(), root) << "never above the root";
    EXPECT_FALSE(folderTab->canNavigateToParentFolder());
    EXPECT_EQ(sortedTitles(), (QStringList{"a", "b", "c"}));
}

TEST_F(FolderTabPresenterTest, AClickPlaysTheSortedListFromThatRow)
{
    library();
    // Going from no selection to one row counts as a click, and b is index 1 of a, b, c.
    sidebar->setSelectedDirectoryItemIDs({idOf("b")});
    EXPECT_EQ(queueURLs().size(), 3);
    QStringList queued;
    for (const MediaItem& entry : vm->playlist().items)
        queued.append(entry.title);
    EXPECT_EQ(queued, (QStringList{"a", "b", "c"})) << "the queue is the list in the shown order";
    EXPECT_EQ(vm->playlist().currentIndex, 1);
    EXPECT_EQ(vm->currentMediaURL(), currentQueueURL());
    EXPECT_EQ(vm->currentMediaURL()->fileName(), "b.mp4");
    EXPECT_EQ(sidebar->folder()->currentQueueItemURL(), vm->currentMediaURL());
    EXPECT_TRUE(sidebar->folder()->rows()[1].isCurrentFile);

    // Clicking the open file again does nothing.
    PlayerItem* open = vm->player()->currentItem();
    // Cleared first so that selecting b is a real change. A reopened file would get a new player
    // item, so an unchanged pointer shows that nothing was opened.
    sidebar->setSelectedDirectoryItemIDs({});
    sidebar->setSelectedDirectoryItemIDs({idOf("b")});
    EXPECT_EQ(vm->player()->currentItem(), open);

    // Extending, then narrowing to one other file, plays nothing; the next click plays.
    sidebar->setSelectedDirectoryItemIDs({idOf("b"), idOf("c")});
    // Going from two rows to one counts as narrowing, even though c is not the open file. The
    // selection is then a single row, so moving to a plays.
    sidebar->setSelectedDirectoryItemIDs({idOf("c")});
    EXPECT_EQ(vm->player()->currentItem(), open);
    sidebar->setSelectedDirectoryItemIDs({idOf("a")});
    EXPECT_EQ(vm->currentMediaURL()->fileName(), "a.mp4");

    // A later click builds the queue in the new order.
    sidebar->setDirectorySort(Sort::size);
    // By size the rows are c (+8192), a (+4096), b, so the click on b has to start at index 2.
    EXPECT_EQ(sortedTitles(), (QStringList{"c", "a", "b"}));
    sidebar->setSelectedDirectoryItemIDs({idOf("b")});
    EXPECT_EQ(vm->currentMediaURL()->fileName(), "b.mp4");
    queued.clear();
    for (const MediaItem& entry : vm->playlist().items)
        queued.append(entry.title);
    EXPECT_EQ(queued, (QStringList{"c", "a", "b"})) << "the queue in the order by size";
    EXPECT_EQ(vm->playlist().currentIndex, 2);
}

TEST_F(FolderTabPresenterTest, TheSelectionFollowsTheOpenMediaWhileTheListIsShown)
{
    library();
    sidebar->setSelectedDirectoryItemIDs({idOf("a")});
    // The selection follows the media through queued work, so events must run before it is
    // checked.
    settle();
    EXPECT_EQ(sidebar->selectedDirectoryItemIDs(), QSet<QUuid>{idOf("a")});

    // The click on a queued a, b, c, so next is b.
    vm->playNext();  // b
    settle();
    EXPECT_EQ(sidebar->selectedDirectoryItemIDs(), QSet<QUuid>{idOf("b")}) << "the new file's row only";

    // This file lies outside Library and has no row, so the old selection has to go rather than
    // stay on b.
    vm->openMedia(clip("elsewhere.mp4"));
    settle();
    EXPECT_TRUE(sidebar->selectedDirectoryItemIDs().isEmpty()) << "media outside the list";

    // Selecting two rows at once plays nothing, so it is the media change to c that reduces the
    // selection to one.
    sidebar->setSelectedDirectoryItemIDs({idOf("a"), idOf("c")});
    vm->playPlaylistItem(2);  // c
    settle();
    EXPECT_EQ(sidebar->selectedDirectoryItemIDs(), QSet<QUuid>{idOf("c")});

    vm->closeMedia();
    settle();
    EXPECT_TRUE(sidebar->selectedDirectoryItemIDs().isEmpty());

    // Index 0 is a, which is still a listed file, so only the other tab can be what keeps the
    // selection empty.
    sidebar->setSelectedTab(LibrarySidebarModel::SidebarTab::recent);
    vm->playPlaylistItem(0);
    settle();
    EXPECT_TRUE(sidebar->selectedDirectoryItemIDs().isEmpty()) << "only while the folder list is shown";
}

TEST_F(FolderTabPresenterTest, AddAllQueuesTheShownOrderAndPlaysNothing)
{
    library();
    FolderTabPresenter* folderTab = sidebar->folder();
    // Unlike a click on a row, this adds to the queue without opening media: the index becomes 0
    // while there is still no current media.
    folderTab->addAllDirectoryFiles();
    QStringList queued;
    for (const MediaItem& entry : vm->playlist().items)
        queued.append(entry.title);
    EXPECT_EQ(queued, (QStringList{"a", "b", "c"}));
    EXPECT_EQ(vm->playlist().currentIndex, 0);
    EXPECT_FALSE(vm->currentMediaURL());
    EXPECT_TRUE(vm->isPlaylistVisible());

    // Moves the index off 0 by editing a copy and setting it back, to show that a second add to a
    // non-empty queue leaves the index alone.
    Playlist queue = vm->playlist();
    queue.currentIndex = 2;
    vm->setPlaylist(queue);
    folderTab->addAllDirectoryFiles();
    // Three files from each call; the second is not filtered against the first.
    EXPECT_EQ(vm->playlist().items.size(), 6) << "duplicates are queued";
    EXPECT_EQ(vm->playlist().currentIndex, 2);
    EXPECT_TRUE(vm->playlist().items.isEmpty() == false);
    EXPECT_TRUE(vm->playlistManager()->userPlaylists().isEmpty()) << "no saved playlist changes";
}

TEST_F(FolderTabPresenterTest, AfterARefreshTheSelectionIsStaleButStillCounted)
{
    library();
    FolderTabPresenter* folderTab = sidebar->folder();
    // Two rows, so that the selection itself starts no playback and the queue stays empty.
    sidebar->setSelectedDirectoryItemIDs({idOf("a"), idOf("b")});
    folderTab->refreshFolder();  // new items, new ids
    ASSERT_EQ(sidebar->selectedDirectoryItemIDs().size(), 2) << "nothing clears the selection";
    const QList<MenuEntry> menu = folderTab->selectionActions();
    // The entry looks for listed files with the selected ids. After the refresh there are none, so
    // it queues nothing, yet it still shows the playlist and clears the selection.
    menu.first().action();  // Now Playing
    EXPECT_TRUE(vm->playlist().items.isEmpty()) << "no listed file is selected any more";
    EXPECT_TRUE(vm->isPlaylistVisible());
    EXPECT_TRUE(sidebar->selectedDirectoryItemIDs().isEmpty()) << "the entry clears the selection";

    // A stale selection of two: the next click only selects; then a click plays.
    sidebar->setSelectedDirectoryItemIDs({QUuid::createUuid(), QUuid::createUuid()});
    // The previous selection is counted by its ids, listed or not: two to one is narrowing and
    // plays nothing. The next change, from c to a, is one to one and plays.
    sidebar->setSelectedDirectoryItemIDs({idOf("c")});
    EXPECT_FALSE(vm->currentMediaURL());
    sidebar->setSelectedDirectoryItemIDs({idOf("a")});
    EXPECT_EQ(vm->currentMediaURL()->fileName(), "a.mp4");
}

TEST_F(FolderTabPresenterTest, DisplayStatesAndTheDeselectButton)
{
    using State = FolderTabPresenter::DisplayState;
    // Fetched once and used throughout: the same presenter serves each folder chosen below.
    FolderTabPresenter* folderTab = sidebar->folder();
    EXPECT_EQ(folderTab->displayState(), State::noFolder);
    // A folder that exists but holds nothing is a state of its own, apart from having no folder
    // chosen.
    vm->selectLibraryFolder(folder(QStringLiteral("Empty")));
    EXPECT_EQ(folderTab->displayState(), State::emptyFolder);
    library();
    EXPECT_EQ(folderTab->displayState(), State::entries);
    // Clearing has to return to the starting state and also remove the stored bookmark, or the
    // next start would have a folder to restore.
    folderTab->clearLibraryFolder();
    EXPECT_EQ(folderTab->displayState(), State::noFolder);
    EXPECT_FALSE(reloaded().contains(QStringLiteral("selectedDirectoryBookmark"))) << "nothing is restored next time";
}

}  // namespace
