/*
 * Builds file row menus with `fileRowMenu` from a favourite flag, the saved playlists and a set of
 * callbacks, then compares their layout and runs their entries. `shape` reduces a menu to a list
 * of titles, so that order and dividers are compared in one step.
 */
#include "ui/library/FileRowMenu.h"

#include "core/LocalizationManager.h"
#include "support/TempPreferences.h"

#include <QDateTime>

namespace {

class FileRowMenuTest : public TempPreferencesTest {};

// A divider becomes "-" and a submenu only its title; its children need a call of their own.
QStringList shape(const QList<MenuEntry>& menu)
{
    QStringList result;
    for (const MenuEntry& entry : menu)
        result.append(entry.kind == MenuEntry::Kind::divider ? QStringLiteral("-") : entry.title);
    return result;
}

// Each call makes a new id, so two playlists with the same name can still be told apart.
SavedPlaylist playlist(const QString& name)
{
    return {QUuid::createUuid(), name, {}, QDateTime::currentDateTimeUtc(), QDateTime::currentDateTimeUtc()};
}

TEST_F(FileRowMenuTest, FiveEntriesWithoutPlaylistsAndTheFavouriteEntryFlips)
{
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
    int toggles = 0, queued = 0, created = 0;
    // The callbacks are, in order: toggle favourite, add to the queue, add to a playlist by id,
    // create a playlist.
    FileRowActions actions{[&] { ++toggles; }, [&] { ++queued; }, [](const QUuid&) {}, [&] { ++created; }};
    const QList<MenuEntry> menu = fileRowMenu(false, {}, actions);
    EXPECT_EQ(shape(menu), (QStringList{"Add to Favorites", "-", "Now Playing", "-", "Create Playlist"}));
    // Dividers take up indexes, so the three entries are 0, 2 and 4. Index 2 runs twice so that a
    // mixed-up callback would show in the counts.
    menu[0].action();
    menu[2].action();
    menu[2].action();
    menu[4].action();
    EXPECT_EQ(toggles, 1);
    EXPECT_EQ(queued, 2);
    EXPECT_EQ(created, 1);
    EXPECT_EQ(fileRowMenu(true, {}, actions).first().title, "Remove from Favorites");
}

TEST_F(FileRowMenuTest, TheSubmenuListsPlaylistsInOrderAndPassesTheChosenId)
{
    // The repeated "Road" shows that equal names are neither merged nor sorted.
    const QList<SavedPlaylist> playlists{playlist("Road"), playlist("Gym"), playlist("Road")};
    QList<QUuid> chosen;
    FileRowActions actions{{}, {}, [&](const QUuid& id) { chosen.append(id); }, {}};
    const QList<MenuEntry> menu = fileRowMenu(false, playlists, actions);
    // With playlists present, the submenu takes index 4 and "Create Playlist" moves to 6.
    EXPECT_EQ(shape(menu), (QStringList{"Add to Favorites", "-", "Now Playing", "-", "Add to Playlist", "-",
                                        "Create Playlist"}));
    ASSERT_EQ(menu[4].kind, MenuEntry::Kind::submenu);
    EXPECT_EQ(shape(menu[4].children), (QStringList{"Road", "Gym", "Road"}));
    menu[4].children[1].action();
    EXPECT_EQ(chosen, QList<QUuid>{playlists[1].id});
}

TEST_F(FileRowMenuTest, LabelsFollowTheLanguageAndNamesStayAsStored)
{
    const QList<SavedPlaylist> playlists{playlist("Road")};
    const struct {
        AppLanguage language;
        QStringList labels;
    } cases[] = {
        {AppLanguage::korean, {"즐겨찾기에서 제거", "-", "재생 중", "-", "재생목록에 추가", "-", "재생목록 만들기"}},
        {AppLanguage::japanese, {"お気に入りから削除", "-", "再生中", "-", "プレイリストに追加", "-", "プレイリストを作成"}},
    };
    for (const auto& c : cases) {
        LocalizationManager::shared().setCurrentLanguage(c.language);
        // Empty callbacks are enough here, since only titles are read and no entry is run.
        const QList<MenuEntry> menu = fileRowMenu(true, playlists, {});
        EXPECT_EQ(shape(menu), c.labels);
        EXPECT_EQ(menu[4].children[0].title, "Road");
    }
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
    EXPECT_EQ(fileRowMenu(false, {}, {}).first().title, "Add to Favorites");
}

}  // namespace
