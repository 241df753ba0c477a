// The library sidebar's widgets on the real player model: its width, the tab picker, the texts
// in all three languages changing at run time, and the tabs drawing and forwarding.
#include "ui/library/LibrarySidebarView.h"

#include "LibraryFixture.h"
#include "core/PlaylistManager.h"
#include "core/RecentFilesManager.h"
#include "ui/library/FavoritesTabView.h"
#include "ui/library/FolderTabPresenter.h"
#include "ui/library/FolderTabView.h"
#include "ui/library/LibraryListModel.h"
#include "ui/library/LibraryListView.h"
#include "ui/library/MenuEntries.h"
#include "ui/library/RecentTabView.h"
#include "ui/library/SegmentedControl.h"
#include "ui/library/SidebarMenu.h"
#include "ui/library/SidebarPlaceholder.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

#include <algorithm>

namespace {

// Drives a real sidebar with clicks, language switches and changes made directly in the player or
// store, and checks both what the tabs show and what reaches the player. Each test gets a shown
// view from makeView and works it through the tab picker's segments, its buttons, or mouse clicks
// at the place a list row is drawn. Changes run both ways: a click has to reach the model and the
// player, and an edit made there has to show in a view that already exists. Where a list's
// selection follows the player, the tests call settle() before reading it.
class LibrarySidebarViewTest : public LibraryTest {
protected:
    // Waits for exposure, since clicks need rows that are laid out. The check is an EXPECT because
    // gtest's ASSERT macros work only in functions returning void. Tests keep the view in a local,
    // so it is destroyed before the fixture's player whose pointer it was given.
    std::unique_ptr<LibrarySidebarView> makeView()
    {
        auto view = std::make_unique<LibrarySidebarView>(vm.get(), vm->playlistManager());
        view->resize(260, 600);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return view;
    }
    // The row must exist and its tab must be in front. The event goes to the viewport, as
    // visualRect() gives viewport coordinates and an item view takes its mouse input there.
    void click(LibraryListView* list, int row, Qt::KeyboardModifiers modifiers = {})
    {
        const QRect rect = list->visualRect(list->listModel()->index(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, rect.center());
    }
    // Gives the first match or -1. The index counts every row of the list, section headers
    // included, so it is not an index into the files alone.
    int rowTitled(LibraryListView* list, const QString& title)
    {
        const QList<LibraryListRow>& rows = list->listModel()->rows();
        for (int i = 0; i < rows.size(); ++i)
            if (rows[i].title == title)
                return i;
        return -1;
    }
};

TEST_F(LibrarySidebarViewTest, SizesItselfBetween200And300AndShowsTheChosenTab)
{
    auto view = makeView();
    // At least 200 and as wide as the tabs' whole titles need in the current language, at
    // most 300 unless the titles need more.
    for (AppLanguage language : AppLanguages::allCases) {
        SCOPED_TRACE(AppLanguages::label(language).toStdString());
        LocalizationManager::shared().setCurrentLanguage(language);
        // If this sum is 180, the minimum, hint and maximum are 200, 240 and 300; if it is 320,
        // all three become 320.
        const int tabs = view->tabPicker()->wholeTitlesWidth() + 24;
        EXPECT_EQ(view->minimumWidth(), std::max(200, tabs));
        EXPECT_EQ(view->maximumWidth(), std::max(300, view->minimumWidth()));
        EXPECT_EQ(view->sizeHint().width(), std::max(240, view->minimumWidth()));
    }
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
    EXPECT_EQ(view->currentTab(), view->recentTab());
    // Segments are numbered in tab order: 0 recent, 1 favorites, 2 folder. One click has to change
    // both the model's tab and the widget in front.
    view->tabPicker()->segment(2)->click();
    EXPECT_EQ(view->model()->selectedTab(), LibrarySidebarView::SidebarTab::folder);
    EXPECT_EQ(view->currentTab(), view->folderTab());
    view->tabPicker()->segment(1)->click();
    EXPECT_EQ(view->currentTab(), view->favoritesTab());
}

TEST_F(LibrarySidebarViewTest, ALanguageChangeRetextsTheSidebar)
{
    auto view = makeView();
    const struct {
        AppLanguage language;
        QStringList tabs;
        const char* noRecent;
        const char* noFavorites;
        const char* noFolderHeader;
        const char* addAll;
    } cases[] = {
        {AppLanguage::korean, {"최근 파일", "즐겨찾기", "폴더"}, "최근 재생한 파일이 없습니다", "즐겨찾기가 비어 있습니다",
         "폴더를 선택하세요", "전체 재생목록에 추가"},
        {AppLanguage::japanese, {"最近のファイル", "お気に入り", "フォルダ"}, "最近再生したファイルはありません",
         "お気に入りはまだありません", "フォルダを選択してください", "すべてプレイリストに追加"},
        {AppLanguage::english, {"Recent", "Favorites", "Folder"}, "No recent files", "No favorites yet",
         "Select a folder", "Add All to Playlist"},
    };
    for (const auto& c : cases) {
        // The view was built before the switch and is not rebuilt, so the widgets already on
        // screen have to take the new texts.
        LocalizationManager::shared().setCurrentLanguage(c.language);
        EXPECT_EQ(view->tabPicker()->titles(), c.tabs);
        EXPECT_EQ(view->recentTab()->placeholder()->text(), QString::fromUtf8(c.noRecent));
        EXPECT_EQ(view->favoritesTab()->placeholder()->text(), QString::fromUtf8(c.noFavorites));
        EXPECT_EQ(view->folderTab()->folderLabel()->text(), QString::fromUtf8(c.noFolderHeader));
        EXPECT_EQ(view->folderTab()->addAllButton()->text(), QString::fromUtf8(c.addAll));
    }
    // Reads the English text, so English has to stay the last case above.
    EXPECT_EQ(view->folderTab()->placeholder()->text(), "Select a folder to\ndisplay playable files");
}

TEST_F(LibrarySidebarViewTest, AtItsNarrowestTheTabsShareTheWidthEvenlyAndShowTheirWholeTitles)
{
    auto view = makeView();
    // The same titles in a segmented control alone, narrower than they need: cut with "…".
    SegmentedControl squeezed;
    // Counts cut titles over all languages. Without it the branch for cut titles could go
    // unvisited and the test would still pass.
    int cut = 0;
    for (AppLanguage language : {AppLanguage::japanese, AppLanguage::english, AppLanguage::korean}) {
        SCOPED_TRACE(AppLanguages::label(language).toStdString());
        LocalizationManager::shared().setCurrentLanguage(language);
        const QStringList titles = view->tabPicker()->titles();
        // Where the titles need more than 200, Qt holds the view at its minimum width, so the
        // second pass measures the narrowest sidebar that language allows.
        for (const int width : {300, 200}) {
            view->resize(width, 600);
            // Layout changes arrive as posted events; the segment widths are current only after
            // these have run.
            QApplication::processEvents();
            QList<int> shares;
            for (int i = 0; i < 3; ++i)
                shares.append(view->tabPicker()->segment(i)->width());
            // Whole pixels do not always divide by three: 176 splits into 59, 59 and 58, so a
            // difference of 1 is accepted.
            EXPECT_LE(*std::max_element(shares.begin(), shares.end()) - *std::min_element(shares.begin(), shares.end()), 1);
            for (int i = 0; i < 3; ++i) {
                QToolButton* segment = view->tabPicker()->segment(i);
                EXPECT_EQ(segment->text(), titles.at(i)) << width;
                // A size hint no wider than the button, give or take a pixel, means that the text
                // fits without being cut.
                EXPECT_LE(segment->sizeHint().width(), segment->width() + 1) << qPrintable(titles.at(i));
                EXPECT_TRUE(segment->toolTip().isEmpty());
            }
        }
        squeezed.setTitles(titles);
        // 176 is 200 less the 24 that the sidebar adds to the titles' width. Standing alone, this
        // control has no sidebar minimum to widen it, so long titles have to give way.
        squeezed.resize(176, 30);
        squeezed.show();
        QApplication::processEvents();
        for (int i = 0; i < 3; ++i) {
            QToolButton* segment = squeezed.segment(i);
            EXPECT_GE(segment->width(), segment->minimumSizeHint().width());
            // The whole title, or its start followed by "…" with the whole title as tooltip.
            if (segment->text() == titles.at(i)) {
                EXPECT_LE(segment->sizeHint().width(), segment->width() + 1) << qPrintable(titles.at(i));
                EXPECT_TRUE(segment->toolTip().isEmpty());
            } else {
                ++cut;
                EXPECT_TRUE(segment->text().endsWith(QChar(0x2026))) << qPrintable(segment->text());
                // chopped(1) drops the ellipsis, which is one QChar: a text "Favor…" is compared
                // as "Favor" against "Favorites".
                EXPECT_TRUE(titles.at(i).startsWith(segment->text().chopped(1))) << qPrintable(segment->text());
                EXPECT_EQ(segment->toolTip(), titles.at(i));
            }
        }
    }
    // Some title does not fit a third of 176 points.
    EXPECT_GT(cut, 0);
    // The loop ended in Korean. At 300 the switch to English has to bring the whole title, not one
    // cut for an earlier width.
    view->resize(300, 600);
    QApplication::processEvents();
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
    QApplication::processEvents();
    EXPECT_EQ(view->tabPicker()->segment(1)->text(), QStringLiteral("Favorites"));
}

TEST_F(LibrarySidebarViewTest, RecentRowsReopenFilesAndClearAllShowsTheEmptyState)
{
    const QUrl a = clip("Movies/a.mp4"), b = clip("Movies/b.mp4");
    vm->openMedia(a);
    vm->openMedia(b);
    auto view = makeView();
    RecentTabView* recent = view->recentTab();
    ASSERT_TRUE(recent->showsList());
    const QList<LibraryListRow>& rows = recent->list()->listModel()->rows();
    ASSERT_EQ(rows.size(), 2);
    // a is expected in the first row although b was opened after it.
    EXPECT_EQ(rows[0].title, "a");
    EXPECT_EQ(rows[0].subtitle, "Movies");
    EXPECT_FALSE(rows[0].captionSubtitle) << "a folder name stays in caption 2, tertiary";
    EXPECT_EQ(rows[0].symbol, "film");

    click(recent->list(), 0);
    EXPECT_EQ(vm->currentMediaURL(), a);
    // The player's URL is checked straight after the click, but the list's selection only once
    // pending work is done.
    settle();
    EXPECT_EQ(recent->list()->selectedIDs(), QSet<QUuid>{rows[0].id}) << "the list shows the selection";
    // Opened on the player and not by a click, so the selection has to follow the current media to
    // the other row.
    vm->openMedia(b);
    settle();
    EXPECT_EQ(recent->list()->selectedIDs(), QSet<QUuid>{recent->list()->listModel()->rows()[1].id});

    recent->clearAllButton()->click();
    EXPECT_FALSE(recent->showsList());
    // The button has to empty the stored recent files, not just hide the list.
    EXPECT_TRUE(vm->recentFilesManager()->recentItems().isEmpty());
}

TEST_F(LibrarySidebarViewTest, FavoritesBarShowsTheSelectionMenuAndPlayAll)
{
    const MediaItem a = MediaItem::fromFileURL(clip("a.mp4")), b = MediaItem::fromFileURL(clip("b.mp4"));
    auto view = makeView();
    FavoritesTabView* favorites = view->favoritesTab();
    view->tabPicker()->segment(1)->click();
    EXPECT_FALSE(favorites->showsList());
    // The favorites are added in the store after the view exists, so the list can only appear if
    // the tab follows the store's changes.
    vm->playlistManager()->toggleFavorite(a);
    vm->playlistManager()->toggleFavorite(b);
    ASSERT_TRUE(favorites->showsList());
    // isVisibleTo() asks whether the button would show if the tab did, so the result does not
    // depend on the tab being on screen.
    EXPECT_FALSE(favorites->selectionActionsButton()->isVisibleTo(favorites));
    EXPECT_TRUE(favorites->playAllButton()->isVisibleTo(favorites));

    click(favorites->list(), 0);
    EXPECT_EQ(vm->currentMediaURL(), a.url) << "a click opens the favourite";
    // The click on row 0 already selected it; Ctrl adds row 1, which gives the 2 in the button's
    // text.
    click(favorites->list(), 1, Qt::ControlModifier);
    EXPECT_EQ(view->model()->selectedFavoriteItemIDs().size(), 2);
    EXPECT_EQ(vm->currentMediaURL(), a.url) << "extending opens nothing";
    EXPECT_TRUE(favorites->selectionActionsButton()->isVisibleTo(favorites));
    EXPECT_EQ(favorites->selectionActionsButton()->text(), "Add Selected (2)");

    // The button's menu is the presenter's; choosing "Now Playing" clears the selection.
    QMenu* menu = favorites->selectionActionsButton()->menu();
    // QMenu emits this just before it shows. Emitting it by hand lets the entries be read without
    // opening a popup.
    emit menu->aboutToShow();
    ASSERT_EQ(menu->actions().size(), 5);
    menu->actions().first()->trigger();
    // The selection is a QSet and has no order; the queue still has to come out in list order, a
    // then b.
    EXPECT_EQ(queueURLs(), (QList<QUrl>{a.url, b.url}));
    EXPECT_TRUE(view->model()->selectedFavoriteItemIDs().isEmpty());
    EXPECT_FALSE(favorites->selectionActionsButton()->isVisibleTo(favorites));
    EXPECT_TRUE(favorites->list()->selectedIDs().isEmpty());

    favorites->playAllButton()->click();
    EXPECT_EQ(vm->playlist().currentIndex, 0);
    EXPECT_EQ(vm->currentMediaURL(), a.url);
}

// A secondary click on a row opens its menu and nothing else: the row is not selected, so it
// neither plays nor joins Now Playing.
TEST_F(LibrarySidebarViewTest, ASecondaryClickOnARowOpensItsMenuOnly)
{
    const QUrl a = clip("Shelf/a.mp4"), b = clip("Shelf/b.mp4");
    vm->openMedia(a);
    vm->openMedia(b);
    vm->playlistManager()->toggleFavorite(MediaItem::fromFileURL(a));
    vm->playlistManager()->toggleFavorite(MediaItem::fromFileURL(b));
    auto view = makeView();
    vm->selectLibraryFolder(folder(QStringLiteral("Shelf")));
    settle();
    struct Tab {
        const char* name;
        int segment;
        LibraryListView* list;
    };
    const Tab tabs[] = {
        {"Recent", 0, view->recentTab()->list()},
        {"Favorites", 1, view->favoritesTab()->list()},
        {"Folder", 2, view->folderTab()->list()},
    };
    for (const Tab& tab : tabs) {
        SCOPED_TRACE(tab.name);
        view->tabPicker()->segment(tab.segment)->click();
        // Lets the tab that just came to the front lay out its list, since the click position
        // below is taken from the row's rectangle.
        QApplication::processEvents();
        // The row of the clip that is not playing.
        const int row = rowTitled(tab.list, QStringLiteral("a"));
        ASSERT_GE(row, 0);
        const std::optional<QUrl> playing = vm->currentMediaURL();
        // Clicking the row of the playing clip would prove nothing: opening it again would leave
        // the URL as it was.
        ASSERT_EQ(playing, b);
        const QList<QUrl> queue = queueURLs();
        const QSet<QUuid> selected = tab.list->selectedIDs();
        const QPoint at = tab.list->visualRect(tab.list->listModel()->index(row)).center();
        // What a secondary click delivers: the press, the menu request, the release.
        QTest::mousePress(tab.list->viewport(), Qt::RightButton, {}, at);
        // QTest's mouse calls do not produce a context menu event, which normally comes from the
        // window system, so it is sent by hand between press and release.
        QContextMenuEvent request(QContextMenuEvent::Mouse, at, tab.list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(tab.list->viewport(), &request);
        QTest::mouseRelease(tab.list->viewport(), Qt::RightButton, {}, at);
        // The menu may open a little later, so this waits up to 2000 ms. Stopping here on failure
        // keeps the null menu from being used below.
        ASSERT_TRUE(QTest::qWaitFor([] { return qobject_cast<SidebarMenu*>(QApplication::activePopupWidget()); }, 2000));
        auto* menu = qobject_cast<SidebarMenu*>(QApplication::activePopupWidget());
        EXPECT_FALSE(menu->actions().isEmpty());
        // A menu left open would still be the active popup in the next tab's round and could be
        // taken for that tab's menu.
        menu->close();
        settle();
        EXPECT_EQ(vm->currentMediaURL(), playing);
        EXPECT_EQ(queueURLs(), queue);
        EXPECT_EQ(tab.list->selectedIDs(), selected);
    }
}

TEST_F(LibrarySidebarViewTest, FolderTabListsSortsPlaysAndOffersTheRowMenu)
{
    // The third path puts a subfolder into Clips; the file inside it must not show up in the
    // listing of Clips itself.
    for (const char* name : {"Clips/Episode 2.mp4", "Clips/Episode 10.mp4", "Clips/Extras/x.mp4"})
        clip(QString::fromLatin1(name));
    auto view = makeView();
    FolderTabView* folderTab = view->folderTab();
    view->tabPicker()->segment(2)->click();
    EXPECT_FALSE(folderTab->sortBar()->isVisibleTo(folderTab)) << "no sort bar without a folder";
    EXPECT_FALSE(folderTab->bottomBar()->isVisibleTo(folderTab));
    EXPECT_TRUE(folderTab->selectFolderButton()->isVisibleTo(folderTab));

    vm->selectLibraryFolder(folder(QStringLiteral("Clips")));
    ASSERT_TRUE(folderTab->showsList());
    EXPECT_TRUE(folderTab->sortBar()->isVisibleTo(folderTab));
    EXPECT_FALSE(folderTab->parentButton()->isVisibleTo(folderTab));
    EXPECT_EQ(folderTab->folderLabel()->text(), "Clips");
    folderTab->sortPicker()->segment(1)->click();  // Name
    EXPECT_EQ(view->model()->directorySort(), LibrarySidebarView::DirectorySort::name);
    // The order is first set by the picker and read from the model, then set in the model and read
    // from the picker. The click after that restores the name order the titles below depend on.
    view->model()->setDirectorySort(LibrarySidebarView::DirectorySort::size);
    EXPECT_EQ(folderTab->sortPicker()->currentIndex(), 2) << "the picker shows the order in use";
    folderTab->sortPicker()->segment(1)->click();
    QStringList titles;
    for (const LibraryListRow& row : folderTab->list()->listModel()->rows())
        titles.append(row.title);
    // Headers are rows too, and the folder comes before the files. "Episode 10" precedes "Episode
    // 2" because "1" sorts before "2".
    EXPECT_EQ(titles, (QStringList{"1 folder", "Extras", "2 files", "Episode 10", "Episode 2"}));
    EXPECT_FALSE(folderTab->list()->listModel()->rows()[3].badge.isEmpty());

    click(folderTab->list(), rowTitled(folderTab->list(), "Episode 2"));
    EXPECT_EQ(vm->playlist().items.size(), 2);
    // Episode 2 is row 4 of the list but entry 1 of the queue: the two headers and the folder are
    // not queued.
    EXPECT_EQ(vm->playlist().currentIndex, 1) << "the sorted list plays from the clicked row";
    EXPECT_EQ(vm->currentMediaURL()->fileName(), "Episode 2.mp4");
    // Looked up after the click, because the bold title and the accent tint mark the row that is
    // now playing.
    const LibraryListRow current = folderTab->list()->listModel()->rows()[rowTitled(folderTab->list(), "Episode 2")];
    EXPECT_TRUE(current.bold);
    EXPECT_EQ(current.symbolTint, SidebarTint::accent);
    EXPECT_TRUE(folderTab->selectionActionsButton()->isVisibleTo(folderTab));
    EXPECT_EQ(folderTab->selectionActionsButton()->text(), "Add Selected (1)");

    // The row menu: five entries without playlists, drawn as they are.
    QMenu menu;
    // The first row here is Episode 10. In the list it is row 3, behind two headers and the
    // folder, which is where the star is checked.
    MenuEntries::fill(&menu, view->model()->folder()->rows().first().contextMenu());
    QStringList entries;
    for (QAction* action : menu.actions())
        entries.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(entries, (QStringList{"Add to Favorites", "-", "Now Playing", "-", "Create Playlist"}));
    menu.actions().first()->trigger();
    EXPECT_TRUE(folderTab->list()->listModel()->rows()[3].star) << "a favourite shows its star";

    // Into the subfolder and back; the parent button exists only below the root.
    click(folderTab->list(), rowTitled(folderTab->list(), "Extras"));
    // A click on a folder row moves the tab into that folder, so the label names the subfolder.
    EXPECT_EQ(folderTab->folderLabel()->text(), "Extras");
    EXPECT_TRUE(folderTab->parentButton()->isVisibleTo(folderTab));
    folderTab->parentButton()->click();
    EXPECT_EQ(folderTab->folderLabel()->text(), "Clips");
    EXPECT_FALSE(folderTab->parentButton()->isVisibleTo(folderTab));

    folderTab->deselectFolderButton()->click();
    EXPECT_FALSE(folderTab->showsList());
    // Deselecting has to clear the folder in the player as well as in the tab.
    EXPECT_FALSE(vm->selectedDirectoryURL());
}

}  // namespace
