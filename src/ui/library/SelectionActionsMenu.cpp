/*
 * Builds the menu entries that send a list's selected items to the queue, the favourites, a stored
 * playlist or a new one. The ids are turned into items once, while the menu is built, and each
 * entry carries that result, so later changes to the list do not alter what an open menu adds. The
 * sidebar model is held weakly instead and looked at again when an entry runs.
 */
#include "ui/library/SelectionActionsMenu.h"

#include "core/LocalizationManager.h"
#include "core/PlaylistManager.h"
#include "core/SavedPlaylist.h"
#include "ui/library/LibrarySidebarModel.h"

#include <QPointer>

QString SelectionActionsMenu::title(qsizetype selectionCount)
{
    return tr3(QStringLiteral("Add Selected"), QStringLiteral("선택 항목 추가"), QStringLiteral("選択項目を追加")) +
           QStringLiteral(" (") + QString::number(qint64(selectionCount)) + QLatin1Char(')');
}

QList<MediaItem> SelectionActionsMenu::selectedItems(const QSet<QUuid>& selection, const QList<MediaItem>& items)
{
    QList<MediaItem> selected;
    // Walking the list, not the set, gives a stable order, since a QSet has none. With items 1, 2,
    // 3 and the selection {3, 1}, the result is 1, 3.
    for (const MediaItem& item : items)
        if (selection.contains(item.id))
            selected.append(item);
    return selected;
}

QList<MenuEntry> SelectionActionsMenu::entries(LibrarySidebarModel* sidebar, const QSet<QUuid>& selection,
                                               const QList<MediaItem>& items, std::function<void()> onDone)
{
    const QList<MediaItem> chosen = selectedItems(selection, items);
    QPointer<LibrarySidebarModel> model(sidebar);
    // Each entry acts and then hands back to the list, which clears its selection.
    const auto entry = [model, onDone](const QString& title, std::function<void(LibrarySidebarModel*)> body) {
        return MenuEntry::button(title, [model, onDone, body] {
            // The menu can outlive the model. The QPointer is then null, and neither the action
            // nor onDone runs.
            if (!model)
                return;
            body(model.data());
            // An empty std::function is allowed here; calling one would throw.
            if (onDone)
                onDone();
        });
    };

    QList<MenuEntry> menu;
    menu.append(entry(tr3(QStringLiteral("Now Playing"), QStringLiteral("재생 중"), QStringLiteral("再生中")),
                      [chosen](LibrarySidebarModel* m) { m->queueItems(chosen); }));
    menu.append(MenuEntry::divider());
    menu.append(entry(tr3(QStringLiteral("Add to Favorites"), QStringLiteral("즐겨찾기에 추가"),
                          QStringLiteral("お気に入りに追加")),
                      [chosen](LibrarySidebarModel* m) {
                          m->playlistManager()->addItems(chosen, SavedPlaylist::favoritesID());
                      }));
    // The model is used directly at this point, so it must exist while the menu is built.
    for (const SavedPlaylist& playlist : sidebar->userPlaylists()) {
        const QUuid id = playlist.id;
        menu.append(entry(playlist.name, [chosen, id](LibrarySidebarModel* m) { m->playlistManager()->addItems(chosen, id); }));
    }
    menu.append(MenuEntry::divider());
    menu.append(entry(tr3(QStringLiteral("New Playlist"), QStringLiteral("새 재생목록"), QStringLiteral("新しいプレイリスト")),
                      [chosen](LibrarySidebarModel* m) {
                          // The name is the language's at the moment of the choice.
                          m->playlistManager()->createPlaylist(
                              tr3(QStringLiteral("New Playlist"), QStringLiteral("새 재생목록"),
                                  QStringLiteral("新しいプレイリスト")),
                              chosen);
                      }));
    return menu;
}
