// The sidebars' menus as drawn: stored names shown as they stand (an "&" is no mnemonic) and
// destructive entries in the destructive colour.
#include "ui/library/MenuEntries.h"

#include "LibraryFixture.h"
#include "core/PlaylistManager.h"
#include "ui/library/FileRowMenu.h"
#include "ui/library/PlaylistSidebarModel.h"
#include "ui/library/SidebarMenu.h"

#include <QAction>
#include <QIcon>
#include <QKeySequence>
#include <QToolButton>

namespace {

// Fills real menus from lists of entries and checks the text, colour and callbacks of the
// resulting actions. The entries come from fileRowMenu, from the playlist sidebar's model, or from
// a function handed to a menu button. Triggering an action has to run the callback its entry was
// built with, which the tests see through captured locals.
class MenuEntriesTest : public LibraryTest {};

TEST_F(MenuEntriesTest, PlaylistNamesShowAsStoredWithoutMnemonics)
{
    // An ampersand in the middle, at the start, doubled, and none at all. Unescaped, "A && B"
    // would be drawn with a single ampersand.
    const QStringList names{QStringLiteral("Rock & Roll"), QStringLiteral("&Start"), QStringLiteral("A && B"),
                            QStringLiteral("Road")};
    QList<SavedPlaylist> playlists;
    for (const QString& name : names)
        playlists.append(vm->playlistManager()->createPlaylist(name));
    QList<QUuid> chosen;
    // Only the callback that takes a playlist id is set; the other three are empty, so just the
    // submenu's entries are triggered.
    FileRowActions actions{{}, {}, [&](const QUuid& id) { chosen.append(id); }, {}};
    SidebarMenu menu;
    MenuEntries::fill(&menu, fileRowMenu(false, playlists, actions));
    QMenu* submenu = nullptr;
    for (QAction* action : menu.actions())
        if (action->menu())
            submenu = action->menu();
    ASSERT_NE(submenu, nullptr);
    EXPECT_EQ(submenu->menuAction()->iconText(), "Add to Playlist");
    ASSERT_EQ(submenu->actions().size(), names.size());
    for (int i = 0; i < names.size(); ++i) {
        QAction* entry = submenu->actions()[i];
        SCOPED_TRACE(names[i].toStdString());
        // QAction derives iconText from the text by removing mnemonic marks, so an escaped "&&"
        // comes back as "&".
        EXPECT_EQ(entry->iconText(), names[i]) << "the name as the menu draws it";
        EXPECT_TRUE(QKeySequence::mnemonic(entry->text()).isEmpty()) << "no Alt shortcut from the name";
        entry->trigger();
        EXPECT_EQ(chosen.last(), playlists[i].id);
    }
}

TEST_F(MenuEntriesTest, DeletePlaylistIsDrawnAsDestructiveAndTheOtherEntriesAreNot)
{
    const SavedPlaylist playlist = vm->playlistManager()->createPlaylist(QStringLiteral("Road"));
    PlaylistSidebarModel model(vm.get(), vm->playlistManager());
    SidebarMenu menu;
    MenuEntries::fill(&menu, model.playlistMenu(playlist));
    QAction* rename = nullptr;
    QAction* remove = nullptr;
    for (QAction* action : menu.actions()) {
        // Entries are found by their English titles, so the test needs English as the current
        // language.
        if (action->text() == "Rename")
            rename = action;
        if (action->text() == "Delete Playlist")
            remove = action;
    }
    ASSERT_TRUE(rename && remove);
    EXPECT_TRUE(SidebarMenu::isDestructive(remove));
    EXPECT_FALSE(SidebarMenu::isDestructive(rename));
    // The flag alone does not show what is painted, so red pixels are counted in the drawn entry.
    EXPECT_GT(redPixelsOf(&menu, QStringLiteral("Delete Playlist")), 10);
    EXPECT_EQ(redPixelsOf(&menu, QStringLiteral("Rename")), 0);
}

// A bar's menu button shows what its entries say at the moment it opens, not when it was made.
TEST_F(MenuEntriesTest, AMenuButtonFillsItsMenuAfreshEachTimeItOpens)
{
    QWidget bar;
    QStringList titles{QStringLiteral("First")};
    int pressed = 0;
    // The function captures titles by reference, so a later change to the list shows up the next
    // time it is called.
    QToolButton* button = MenuEntries::menuButton(&bar, QIcon(), [&] {
        QList<MenuEntry> entries;
        for (const QString& title : titles)
            entries.append(MenuEntry::button(title, [&] { ++pressed; }));
        return entries;
    });
    ASSERT_NE(button->menu(), nullptr);
    EXPECT_EQ(button->popupMode(), QToolButton::InstantPopup);
    EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    const auto openedTitles = [&] {
        // popup() returns at once, where exec() would block the test until the menu closed.
        button->menu()->popup({0, 0});
        QStringList shown;
        for (QAction* action : button->menu()->actions())
            shown.append(action->text());
        button->menu()->hide();
        return shown;
    };
    EXPECT_EQ(openedTitles(), QStringList{QStringLiteral("First")});
    titles = {QStringLiteral("Second"), QStringLiteral("Third")};
    // Exactly two: a menu refilled without being cleared would show First, Second and Third.
    EXPECT_EQ(openedTitles(), (QStringList{QStringLiteral("Second"), QStringLiteral("Third")}));
    // The actions outlast the hiding of the menu, so one can still be triggered here.
    button->menu()->actions().first()->trigger();
    EXPECT_EQ(pressed, 1);
}

}  // namespace
