// The sidebars' menus as drawn: stored names shown as they stand (an "&" is no mnemonic).
#include "ui/library/MenuEntries.h"

#include "LibraryFixture.h"
#include "core/PlaylistManager.h"
#include "ui/library/FileRowMenu.h"

#include <QAction>
#include <QKeySequence>

namespace {

class MenuEntriesTest : public LibraryTest {};

TEST_F(MenuEntriesTest, PlaylistNamesShowAsStoredWithoutMnemonics)
{
    const QStringList names{QStringLiteral("Rock & Roll"), QStringLiteral("&Start"), QStringLiteral("A && B"),
                            QStringLiteral("Road")};
    QList<SavedPlaylist> playlists;
    for (const QString& name : names)
        playlists.append(vm->playlistManager()->createPlaylist(name));
    QList<QUuid> chosen;
    FileRowActions actions{{}, {}, [&](const QUuid& id) { chosen.append(id); }, {}};
    QMenu menu;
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
        EXPECT_EQ(entry->iconText(), names[i]) << "the name as the menu draws it";
        EXPECT_TRUE(QKeySequence::mnemonic(entry->text()).isEmpty()) << "no Alt shortcut from the name";
        entry->trigger();
        EXPECT_EQ(chosen.last(), playlists[i].id);
    }
}

}  // namespace
