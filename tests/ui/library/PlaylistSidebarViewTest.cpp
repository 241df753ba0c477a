// The playlist sidebar's widgets on the real player model and store: the overview rows, the
// alerts with their texts, the Now Playing list, the saved-playlist view and file drops.
#include "ui/library/PlaylistSidebarView.h"

#include "LibraryFixture.h"
#include "core/PlaylistManager.h"
#include "ui/library/LibraryListModel.h"
#include "ui/library/LibraryListView.h"
#include "ui/library/PlaybackModeControls.h"
#include "ui/library/SidebarMenu.h"
#include "ui/library/SidebarPlaceholder.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QMenu>
#include <QToolButton>

namespace {

class PlaylistSidebarViewTest : public LibraryTest {
protected:
    // The sidebar is shown and exposed before use because the tests click at row positions and
    // send drops to its widgets, which needs a laid-out window. EXPECT is used here since a fatal
    // ASSERT cannot stand in a function that returns a value. The view goes to the caller, who
    // must let it go before the fixture's player model.
    std::unique_ptr<PlaylistSidebarView> makeView()
    {
        auto view = std::make_unique<PlaylistSidebarView>(vm.get(), vm->playlistManager());
        view->resize(270, 600);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return view;
    }
    // Clicks the middle of a row. The event goes to the viewport because visualRect is given in
    // viewport coordinates and an item view takes its mouse input there.
    static void click(LibraryListView* list, int row)
    {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->listModel()->index(row)).center());
    }
    // The texts are sorted because QDialogButtonBox orders its buttons by platform style, so the
    // tests compare which buttons there are and not their places.
    static QStringList buttons(QInputDialog* dialog)
    {
        QStringList texts;
        for (QPushButton* button : dialog->findChild<QDialogButtonBox*>()->findChildren<QPushButton*>())
            texts.append(button->text());
        texts.sort();
        return texts;
    }
    // Plays a drag in the order a real one has: enter first, and the drop only if the enter was
    // accepted. The result is true only when both were accepted, so a refusal at either step reads
    // as false.
    static void drop(QWidget* target, const QMimeData* data, bool* accepted)
    {
        const QPointF at(target->width() / 2.0, target->height() / 2.0);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent dropped(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        if (enter.isAccepted())
            QApplication::sendEvent(target, &dropped);
        *accepted = enter.isAccepted() && dropped.isAccepted();
    }
};

TEST_F(PlaylistSidebarViewTest, TheOverviewListsNowPlayingTheFavouritesAndThePlaylists)
{
    auto view = makeView();
    // The sidebar may be between 200 and 300 wide and asks for 250; the 270 given by makeView lies
    // within that range.
    EXPECT_EQ(view->minimumWidth(), 200);
    EXPECT_EQ(view->maximumWidth(), 300);
    EXPECT_EQ(view->sizeHint().width(), 250);
    EXPECT_EQ(view->currentPage(), view->overviewPage());
    // Reads the model's rows anew on every call, so each comparison sees the present state. A row
    // without trailing text, such as the Playlists heading, gives just its title, while others
    // give text like "Road | 1 item".
    const auto titles = [&] {
        QStringList result;
        for (const LibraryListRow& row : view->overviewList()->listModel()->rows())
            result.append(row.title + (row.trailing.isEmpty() ? QString() : QStringLiteral(" | ") + row.trailing));
        return result;
    };
    EXPECT_EQ(titles(), (QStringList{"Now Playing | 0 items", "Playlists", "Favorites | 0 items"}));

    const MediaItem a = MediaItem::fromFileURL(clip("a.mp4"));
    vm->playlistManager()->createPlaylist(QStringLiteral("Road"), {a});
    vm->playItems({a}, 0);
    // The open view must follow both the store and the player without being rebuilt by the test.
    // The count has a singular form: 0 items, but 1 item.
    EXPECT_EQ(titles(), (QStringList{"Now Playing | 1 item", "Playlists", "Favorites | 0 items", "Road | 1 item"}));
    EXPECT_EQ(view->overviewList()->listModel()->rows()[0].subtitle, "a") << "the current item's title";
    EXPECT_TRUE(view->overviewList()->listModel()->rows()[0].captionSubtitle) << "in the caption font, secondary";

    // The language is shared by the whole process, so switching it has to relabel a sidebar that
    // is already open.
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::korean);
    // The stored favourites keep the name they were stored under.
    EXPECT_EQ(titles(), (QStringList{"재생 중 | 1개 항목", "재생목록", "Favorites | 0개 항목", "Road | 1개 항목"}));
    EXPECT_EQ(view->createButton()->toolTip(), "새 재생목록");
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);

    click(view->overviewList(), 0);
    EXPECT_EQ(view->currentPage(), view->nowPlayingPage());
}

// A playlist row's own menu, as the row opens it: "Delete Playlist" drawn as destructive.
TEST_F(PlaylistSidebarViewTest, APlaylistRowsMenuDrawsDeletePlaylistAsDestructive)
{
    auto view = makeView();
    const SavedPlaylist playlist = vm->playlistManager()->createPlaylist(QStringLiteral("Road"));
    const QList<LibraryListRow>& rows = view->overviewList()->listModel()->rows();
    // The row is found by the playlist's id because Now Playing, the heading and the favourites
    // come before it in the list.
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const LibraryListRow& r) { return r.id == playlist.id; });
    ASSERT_NE(row, rows.end());
    // The signal is emitted by hand in place of a right click, with the row's index and a global
    // position for the menu.
    emit view->overviewList()->rowContextMenuRequested(int(row - rows.begin()), view->mapToGlobal(QPoint(20, 20)));
    // The menu must still exist once the signal returns, so the sidebar cannot open it with a call
    // that blocks until it is closed.
    auto* menu = view->findChild<SidebarMenu*>();
    ASSERT_NE(menu, nullptr);
    QStringList titles;
    QAction* remove = nullptr;
    for (QAction* action : menu->actions()) {
        // For an action without an icon text of its own, iconText gives the text with the mnemonic
        // ampersand removed. The divider has none and shows up as the empty string in the expected
        // list.
        titles.append(action->iconText());
        if (action->iconText() == "Delete Playlist")
            remove = action;
    }
    EXPECT_EQ(titles, (QStringList{"Rename", "Play All", "", "Delete Playlist"}));
    ASSERT_NE(remove, nullptr);
    // Counting red pixels checks what is painted and not just a flag on the action. The lower
    // bound is loose because the exact number depends on the font, while Rename must have none at
    // all.
    EXPECT_GT(redPixelsOf(menu, QStringLiteral("Delete Playlist")), 10);
    EXPECT_EQ(redPixelsOf(menu, QStringLiteral("Rename")), 0) << "Rename is drawn as usual";
    menu->close();
}

TEST_F(PlaylistSidebarViewTest, TheNewPlaylistAlertTrimsAndRefusesBlankNames)
{
    auto view = makeView();
    view->createButton()->click();
    QInputDialog* dialog = view->nameDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "New Playlist");
    EXPECT_EQ(dialog->findChild<QLineEdit*>()->placeholderText(), "Playlist Name");
    EXPECT_EQ(buttons(dialog), (QStringList{"Cancel", "Create Playlist"}));

    dialog->findChild<QLineEdit*>()->setText(QStringLiteral("   "));
    dialog->accept();
    EXPECT_TRUE(vm->playlistManager()->userPlaylists().isEmpty());
    // A closed dialog may be removed later from the event loop and not inside accept, so the loop
    // gets a moment to run before the pointer is checked.
    QTest::qWait(10);
    EXPECT_EQ(view->nameDialog(), nullptr) << "the alert closes";

    view->createButton()->click();
    ASSERT_NE(view->nameDialog(), nullptr);
    EXPECT_EQ(view->nameDialog()->textValue(), "   ") << "the same spaces are shown again";
    view->nameDialog()->findChild<QLineEdit*>()->setText(QStringLiteral("  Evening  "));
    view->nameDialog()->accept();
    ASSERT_EQ(vm->playlistManager()->userPlaylists().size(), 1);
    EXPECT_EQ(vm->playlistManager()->userPlaylists()[0].name, "Evening");
    EXPECT_EQ(view->currentPage(), view->savedPlaylistPage()) << "the new playlist opens";
    EXPECT_EQ(view->savedName()->text(), "Evening");
    EXPECT_EQ(view->savedCount()->text(), "0 items");
    // An empty playlist has nothing to play, so the button is hidden and the placeholder speaks
    // instead.
    EXPECT_FALSE(view->savedPlayButton()->isVisibleTo(view.get()));
    EXPECT_EQ(view->savedPlaceholder()->symbol(), "music.note.list");
    EXPECT_EQ(view->savedPlaceholder()->text(), "Add files to playlist");

    // The Rename alert, from the row menu.
    view->model()->setSelectedPlaylistID(std::nullopt);
    // The alert follows the model's renaming state, so starting the rename on the model is enough
    // to open it. The selection was cleared first, which takes the sidebar off the saved
    // playlist's page.
    view->model()->beginRenaming(vm->playlistManager()->userPlaylists()[0]);
    ASSERT_NE(view->nameDialog(), nullptr);
    EXPECT_EQ(view->nameDialog()->windowTitle(), "Rename");
    EXPECT_EQ(buttons(view->nameDialog()), (QStringList{"Cancel", "OK"}));
    EXPECT_EQ(view->nameDialog()->textValue(), "Evening");
    view->nameDialog()->findChild<QLineEdit*>()->setText(QStringLiteral(" Night "));
    view->nameDialog()->accept();
    EXPECT_EQ(vm->playlistManager()->userPlaylists()[0].name, "Night");
}

TEST_F(PlaylistSidebarViewTest, NowPlayingShowsTheQueueAndDeleteAllEmptiesIt)
{
    auto view = makeView();
    view->model()->setSelectedPlaylistID(SavedPlaylist::nowPlayingID());
    // With an empty queue the count stays at 0, the menu button is hidden and the placeholder is
    // shown; the repeat and shuffle controls stay, as they do not depend on items.
    EXPECT_EQ(view->queueCount()->text(), "0");
    EXPECT_FALSE(view->queueMenuButton()->isVisibleTo(view.get()));
    EXPECT_TRUE(view->queuePlaceholder()->isVisibleTo(view.get()));
    EXPECT_TRUE(view->queueModeControls()->isVisibleTo(view.get()));

    QList<MediaItem> items;
    for (const char* name : {"a.mp4", "b.mp4", "c.mp4"})
        items.append(MediaItem::fromFileURL(clip(QString::fromLatin1(name))));
    // One second short of an hour, so the row reads 59:59 without an hours part.
    items[0].duration = 3599;
    // Start index 1 makes b the current item, which is why row 1 is the bold one with the speaker.
    vm->playItems(items, 1);
    const QList<LibraryListRow>& rows = view->queueList()->listModel()->rows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].trailing, "59:59");
    EXPECT_TRUE(rows[1].bold);
    EXPECT_EQ(rows[1].symbol, "speaker.wave.2.fill");
    EXPECT_EQ(rows[2].symbol, "music.note");
    EXPECT_EQ(view->queueCount()->text(), "3");

    // A click on a queue row plays that item, and the bold mark must move with it. The rows are
    // asked for again afterwards because the change of item may have refreshed them.
    click(view->queueList(), 2);
    EXPECT_EQ(vm->currentMediaURL(), items[2].url);
    EXPECT_TRUE(view->queueList()->listModel()->rows()[2].bold);

    // The list's delete key removes the selected rows from the queue; the media plays on.
    click(view->queueList(), 0);  // plays a and selects its row
    // Row 0 is a, the item now playing at index 0. Removing it leaves b and c, and index 0 then
    // means b, while the player still has a open. Until something else is played, the marked row
    // and the open media differ.
    QTest::keyClick(view->queueList(), Qt::Key_Delete);
    EXPECT_EQ(queueURLs(), (QList<QUrl>{items[1].url, items[2].url}));
    EXPECT_EQ(vm->currentMediaURL(), items[0].url);
    EXPECT_EQ(*currentQueueURL(), items[1].url) << "the mark moves to the row now at the index";
    // Brings back all three items with b current, so the later steps do not depend on the
    // deletion.
    vm->playItems(items, 1);

    // Repeat cycles through the footer's button, shuffle toggles.
    PlaybackModeControls* modes = view->queueModeControls();
    EXPECT_EQ(modes->repeatButton()->toolTip(), "Repeat Off");
    // From off, three clicks pass through all and one and return to off, so the repeat mode is
    // unchanged for the rest of the test.
    for (const char* help : {"Repeat All", "Repeat One", "Repeat Off"}) {
        modes->repeatButton()->click();
        EXPECT_EQ(modes->repeatButton()->toolTip(), QString::fromLatin1(help));
    }
    modes->shuffleButton()->click();
    EXPECT_EQ(modes->shuffleButton()->toolTip(), "Shuffle On");
    // The queue page and the overview have separate controls over the one shuffle state in the
    // player, so a click in one must also refresh the other.
    EXPECT_EQ(view->overviewModeControls()->shuffleButton()->toolTip(), "Shuffle On") << "both footers follow";

    ASSERT_TRUE(view->queueMenuButton()->isVisibleTo(view.get()));
    QMenu* menu = view->queueMenuButton()->menu();
    // The signal is emitted by hand so that entries built just before showing are present without
    // popping the menu up.
    emit menu->aboutToShow();
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), "Delete All");
    EXPECT_TRUE(SidebarMenu::isDestructive(menu->actions()[0]));
    EXPECT_GT(redPixelsOf(menu, QStringLiteral("Delete All")), 10) << "drawn as the destructive entry it is";
    menu->actions()[0]->trigger();
    // Delete All leaves no current item, unlike the delete key above, which let the open media
    // play on. The shuffle mode and the page shown are not reset by it.
    EXPECT_FALSE(vm->hasCurrentItem());
    EXPECT_TRUE(vm->playlist().items.isEmpty());
    EXPECT_TRUE(vm->playlist().isShuffleEnabled);
    EXPECT_EQ(view->currentPage(), view->nowPlayingPage());

    // The request for the importer is a flag on the player model; the test lowers it again itself.
    view->addFilesButton()->click();
    EXPECT_TRUE(vm->isImporterPresented());
    vm->setIsImporterPresented(false);
}

TEST_F(PlaylistSidebarViewTest, DroppedFilesJoinTheQueueWhicheverViewIsShownAndTextIsRefused)
{
    auto view = makeView();
    const SavedPlaylist saved = vm->playlistManager()->createPlaylist(QStringLiteral("Road"));
    view->model()->setSelectedPlaylistID(saved.id);
    ASSERT_EQ(view->currentPage(), view->savedPlaylistPage());

    QMimeData text;
    text.setText(QStringLiteral("not a file"));
    // Starts as true so that the false checked below can only come from the refused drop.
    bool accepted = true;
    drop(view.get(), &text, &accepted);
    EXPECT_FALSE(accepted);

    QMimeData files;
    files.setUrls({clip("one.mp4"), clip("two.mp4")});
    drop(view.get(), &files, &accepted);
    EXPECT_TRUE(accepted);
    // The drop is accepted before the items are necessarily in the queue, so the count is waited
    // for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm->playlist().items.size() == 2; }, 2000));
    EXPECT_TRUE(vm->playlistManager()->playlist(saved.id)->items.isEmpty()) << "the queue, not the playlist on screen";
    EXPECT_TRUE(vm->isPlaylistVisible());

    // The pointer is over a list far more often than over the sidebar's frame: a drop on a
    // list's viewport (the reorderable queue's, then a saved playlist's) reaches the sidebar.
    const MediaItem listed = MediaItem::fromFileURL(clip("listed.mp4"));
    // An empty playlist shows its placeholder, so one item is added to bring up the list that the
    // loop below drops on.
    vm->playlistManager()->addItems({listed}, saved.id);
    view->model()->setSelectedPlaylistID(SavedPlaylist::nowPlayingID());
    ASSERT_EQ(view->currentPage(), view->nowPlayingPage());
    for (LibraryListView* list : {view->queueList(), view->savedList()}) {
        // The two lists sit on different pages. The queue's page was opened before the loop, and
        // the saved playlist's has to be opened before its turn.
        if (list == view->savedList()) {
            view->model()->setSelectedPlaylistID(saved.id);
            ASSERT_EQ(view->currentPage(), view->savedPlaylistPage());
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible(); }, 2000));
        // Counted anew in each round because each accepted drop adds one item: 2 becomes 3 over
        // the queue's list, then 3 becomes 4 over the saved one. The same clip name is dropped
        // both times and still counts twice.
        const qsizetype before = vm->playlist().items.size();
        drop(list->viewport(), &text, &accepted);
        EXPECT_FALSE(accepted) << "text is refused over the list too";
        QMimeData more;
        more.setUrls({clip("three.mp4")});
        drop(list->viewport(), &more, &accepted);
        EXPECT_TRUE(accepted);
        EXPECT_TRUE(QTest::qWaitFor([&] { return vm->playlist().items.size() == before + 1; }, 2000));
    }
    // The one item is the clip added directly through the manager; neither drop went into this
    // playlist.
    ASSERT_EQ(vm->playlistManager()->playlist(saved.id)->items.size(), 1) << "the playlist on screen keeps its items";
}

TEST_F(PlaylistSidebarViewTest, ASavedPlaylistListsItsItemsAndPlaysThem)
{
    const MediaItem a = MediaItem::fromFileURL(clip("a.mp4")), b = MediaItem::fromFileURL(clip("b.mp4"));
    vm->playlistManager()->toggleFavorite(a);
    vm->playlistManager()->toggleFavorite(b);
    auto view = makeView();
    // The heading counts as a row: Now Playing is 0, Playlists is 1 and the favourites are 2.
    click(view->overviewList(), 2);  // the favourites row
    ASSERT_EQ(view->currentPage(), view->savedPlaylistPage());
    EXPECT_EQ(view->savedName()->text(), "Favorites");
    EXPECT_EQ(view->savedCount()->text(), "2 items");
    ASSERT_EQ(view->savedList()->listModel()->rows().size(), 2);

    click(view->savedList(), 1);
    EXPECT_EQ(vm->currentMediaURL(), b.url);
    EXPECT_TRUE(vm->playlist().items.isEmpty()) << "one item opens; the queue stays";
    view->savedPlayAllButton()->click();
    EXPECT_EQ(queueURLs(), (QList<QUrl>{a.url, b.url}));

    // Toggling an item that is already held removes it, so the two calls that filled the
    // favourites now empty them, and the open page must change to its placeholder.
    vm->playlistManager()->toggleFavorite(a);
    vm->playlistManager()->toggleFavorite(b);
    EXPECT_EQ(view->savedPlaceholder()->symbol(), "star") << "the empty favourites show the star";
}

}  // namespace
