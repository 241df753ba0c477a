// The Recent tab's rules on the real player model: reopening through the queue, never the file
// already open, and the selection following whatever the player opens.
#include "ui/library/RecentTabPresenter.h"

#include "LibraryFixture.h"
#include "core/RecentFilesManager.h"
#include "ui/library/LibrarySidebarModel.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

class RecentTabPresenterTest : public LibraryTest {
protected:
    // Looks an entry up by its URL, since the tests do not choose the ids. An unlisted URL gives a
    // null QUuid, which does not equal an empty selection, so a comparison fails and cannot pass
    // by accident.
    QUuid recentID(const QUrl& url) const
    {
        for (const MediaItem& item : vm->recentFilesManager()->recentItems())
            if (item.url == url)
                return item.id;
        return {};
    }
};

TEST_F(RecentTabPresenterTest, SelectingARowReopensItThroughTheQueueUnlessItIsOpen)
{
    const QUrl a = clip("Movies/a.mp4"), b = clip("Movies/b.mp4");
    vm->openMedia(a);
    vm->openMedia(b);
    LibrarySidebarModel sidebar(vm.get(), vm->playlistManager());
    RecentTabPresenter* recent = sidebar.recent();
    ASSERT_EQ(recent->items().size(), 2);
    EXPECT_EQ(recent->items()[0].url, a) << "oldest first";
    EXPECT_EQ(recent->rows()[0].folderName(), "Movies");

    // Reopening b would leave the URL the same, so the player's item pointer is compared instead.
    PlayerItem* open = vm->player()->currentItem();
    sidebar.setSelectedRecentItemID(recentID(b));
    EXPECT_EQ(vm->player()->currentItem(), open) << "the open file is not reopened";
    EXPECT_TRUE(vm->playlist().items.isEmpty());

    // Opening media directly left the queue empty, so a is appended at index 0 and becomes current
    // there.
    sidebar.setSelectedRecentItemID(recentID(a));
    EXPECT_EQ(vm->currentMediaURL(), a);
    EXPECT_EQ(queueURLs(), QList<QUrl>{a}) << "appended to the queue and made current";
    EXPECT_EQ(vm->playlist().currentIndex, 0);
    // The media change caused by the selection can itself move the selection, so the check waits
    // until that has run; a must still be the selected row.
    settle();
    EXPECT_EQ(sidebar.selectedRecentItemID(), recentID(a));
    EXPECT_EQ(vm->recentFilesManager()->recentItems().size(), 2) << "a listed file does not move";
}

TEST_F(RecentTabPresenterTest, TheSelectionFollowsTheOpenMediaWhileTheTabIsShown)
{
    const QUrl a = clip("a.mp4"), b = clip("b.mp4"), c = clip("c.mp4");
    vm->openMedia(a);
    LibrarySidebarModel sidebar(vm.get(), vm->playlistManager());
    EXPECT_FALSE(sidebar.selectedRecentItemID()) << "a new sidebar selects nothing until the media changes";

    vm->openMedia(b);
    settle();
    EXPECT_EQ(sidebar.selectedRecentItemID(), recentID(b));
    // A file opened for the first time is recorded after the media changed; its row is found.
    vm->openMedia(c);
    settle();
    EXPECT_EQ(sidebar.selectedRecentItemID(), recentID(c));

    vm->closeMedia();
    settle();
    EXPECT_FALSE(sidebar.selectedRecentItemID()) << "closing clears the selection";

    // The selection is empty at this point, so opening a listed file must leave it empty while
    // another tab is shown.
    sidebar.setSelectedTab(LibrarySidebarModel::SidebarTab::folder);
    vm->openMedia(a);
    settle();
    EXPECT_FALSE(sidebar.selectedRecentItemID()) << "only while the Recent tab is shown";
}

TEST_F(RecentTabPresenterTest, ClearAllEmptiesAndStoresTheListAndKeepsTheSelection)
{
    const QUrl a = clip("a.mp4");
    vm->openMedia(a);
    LibrarySidebarModel sidebar(vm.get(), vm->playlistManager());
    sidebar.setSelectedTab(LibrarySidebarModel::SidebarTab::favorites);
    sidebar.setSelectedRecentItemID(recentID(a));
    sidebar.recent()->clearRecentFiles();
    EXPECT_TRUE(sidebar.recent()->items().isEmpty());
    // The selected id outlives its row, so code that reads the selection must allow for an id that
    // is no longer in the list.
    EXPECT_TRUE(sidebar.selectedRecentItemID().has_value());
    // A second manager on the same storage key plays the part of a restart: it sees only what the
    // first one has stored.
    RecentFilesManager afterRestart(QStringLiteral("recentFiles"));
    EXPECT_TRUE(afterRestart.recentItems().isEmpty()) << "the cleared list stays empty after a restart";
    // The key itself must be present, which shows that clearing writes the list out and does not
    // just empty it in memory.
    EXPECT_TRUE(reloaded().contains(QStringLiteral("recentFiles")));
}

}  // namespace
