/*
 * Builds a file row's context menu as a list of entries; no action is run while building. The
 * callbacks go into the entries, so the tab that supplies them decides what they do. Each divider
 * is added together with the group it precedes, which leaves no doubled divider when there are no
 * user playlists.
 */
#include "ui/library/FileRowMenu.h"

#include "core/LocalizationManager.h"

QList<MenuEntry> fileRowMenu(bool isFavorite, const QList<SavedPlaylist>& userPlaylists,
                             const FileRowActions& actions)
{
    QList<MenuEntry> menu;
    menu.append(MenuEntry::button(
        isFavorite ? tr3(QStringLiteral("Remove from Favorites"), QStringLiteral("즐겨찾기에서 제거"),
                         QStringLiteral("お気に入りから削除"))
                   : tr3(QStringLiteral("Add to Favorites"), QStringLiteral("즐겨찾기에 추가"),
                         QStringLiteral("お気に入りに追加")),
        actions.onToggleFavorite));
    menu.append(MenuEntry::divider());
    menu.append(MenuEntry::button(tr3(QStringLiteral("Now Playing"), QStringLiteral("재생 중"), QStringLiteral("再生中")),
                                  actions.onAddToNowPlaying));
    if (!userPlaylists.isEmpty()) {
        QList<MenuEntry> playlists;
        for (const SavedPlaylist& playlist : userPlaylists) {
            // Id and callback are copied into the entry, because the loop's reference does not
            // outlive this function.
            const QUuid id = playlist.id;
            const auto add = actions.onAddToPlaylist;
            playlists.append(MenuEntry::button(playlist.name, [add, id] {
                // Calling an empty std::function would throw, so an unset action does nothing.
                if (add)
                    add(id);
            }));
        }
        menu.append(MenuEntry::divider());
        menu.append(MenuEntry::submenu(
            tr3(QStringLiteral("Add to Playlist"), QStringLiteral("재생목록에 추가"), QStringLiteral("プレイリストに追加")),
            playlists));
    }
    menu.append(MenuEntry::divider());
    menu.append(MenuEntry::button(
        tr3(QStringLiteral("Create Playlist"), QStringLiteral("재생목록 만들기"), QStringLiteral("プレイリストを作成")),
        actions.onCreatePlaylistWithItem));
    return menu;
}
