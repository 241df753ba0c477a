/*
 * Holds the sidebar's page choice and the drafts of its two alerts, and turns confirmed drafts
 * into calls on the playlist store. The setters announce only real changes; the begin, confirm and
 * cancel steps write several fields directly and emit changed() once at the end, so its listeners
 * see a finished step. The page is derived from the selected id, and the queue and playlists are
 * read from their owners at each call.
 */
#include "ui/library/PlaylistSidebarModel.h"

#include "core/LocalizationManager.h"
#include "core/PlaylistManager.h"
#include "playback/PlayerViewModel.h"

#include <QPointer>

PlaylistSidebarModel::PlaylistSidebarModel(PlayerViewModel* vm, PlaylistManager* playlistManager, QObject* parent)
    : QObject(parent), m_vm(vm), m_playlistManager(playlistManager)
{
}

void PlaylistSidebarModel::setSelectedPlaylistID(const std::optional<QUuid>& id)
{
    if (m_selectedPlaylistID == id)
        return;
    m_selectedPlaylistID = id;
    emit changed();
}

PlaylistSidebarModel::Page PlaylistSidebarModel::page() const
{
    // Decided from the id alone; the store is not asked whether it holds such a playlist.
    if (!m_selectedPlaylistID)
        return Page::overview;
    if (*m_selectedPlaylistID == SavedPlaylist::nowPlayingID())
        return Page::nowPlaying;
    return Page::savedPlaylist;
}

// Moves only the flag: closing the alert this way keeps the typed name, while cancelNewPlaylist()
// also clears it.
void PlaylistSidebarModel::setIsCreatingPlaylist(bool creating)
{
    if (m_isCreatingPlaylist == creating)
        return;
    m_isCreatingPlaylist = creating;
    emit changed();
}

void PlaylistSidebarModel::setNewPlaylistName(const QString& name)
{
    if (m_newPlaylistName == name)
        return;
    m_newPlaylistName = name;
    emit changed();
}

void PlaylistSidebarModel::setRenamingName(const QString& name)
{
    if (m_renamingName == name)
        return;
    m_renamingName = name;
    emit changed();
}

std::optional<QString> PlaylistSidebarModel::nowPlayingTitle() const
{
    const Playlist& queue = m_vm->playlist();
    // With three items the indexes 0 to 2 give a title; no index, -1 or 3 gives none, which keeps
    // at() below within its range.
    if (!queue.currentIndex || *queue.currentIndex < 0 || *queue.currentIndex >= queue.items.size())
        return std::nullopt;
    return queue.items.at(*queue.currentIndex).title;
}

SavedPlaylist PlaylistSidebarModel::favoritesPlaylist() const
{
    return m_playlistManager->favoritesPlaylist();
}

QList<SavedPlaylist> PlaylistSidebarModel::userPlaylists() const
{
    return m_playlistManager->userPlaylists();
}

void PlaylistSidebarModel::confirmNewPlaylist()
{
    // Written directly rather than through the setter, which would emit changed() before the rest
    // of the step is done.
    m_isCreatingPlaylist = false;
    // "  Jazz " creates "Jazz", while a name of blanks alone trims to nothing and ends the step
    // here.
    const QString name = m_newPlaylistName.trimmed();
    if (name.isEmpty()) {
        emit changed();
        return;
    }
    const SavedPlaylist created = m_playlistManager->createPlaylist(name, {});
    m_newPlaylistName.clear();
    // The id comes from the store's new playlist, so the selection can only follow its creation.
    m_selectedPlaylistID = created.id;
    emit changed();
}

void PlaylistSidebarModel::cancelNewPlaylist()
{
    m_isCreatingPlaylist = false;
    m_newPlaylistName.clear();
    emit changed();
}

void PlaylistSidebarModel::beginRenaming(const SavedPlaylist& playlist)
{
    // Both fields are set before the signal: the id makes isRenaming() true, and a listener
    // opening the alert then finds the current name in place.
    m_renamingName = playlist.name;
    m_renamingPlaylistID = playlist.id;
    emit changed();
}

void PlaylistSidebarModel::confirmRename()
{
    if (m_renamingPlaylistID) {
        const QString name = m_renamingName.trimmed();
        if (!name.isEmpty())
            m_playlistManager->renamePlaylist(*m_renamingPlaylistID, name);
    }
    // The shared closing step, run even when nothing was renamed. It comes last because it resets
    // the id and the draft that the rename uses.
    cancelRename();
}

void PlaylistSidebarModel::cancelRename()
{
    m_renamingPlaylistID.reset();
    m_renamingName.clear();
    emit changed();
}

QList<MenuEntry> PlaylistSidebarModel::playlistMenu(const SavedPlaylist& playlist)
{
    // The entries' callbacks may outlive this model. The QPointer turns null when the model is
    // destroyed, and each callback then does nothing.
    QPointer<PlaylistSidebarModel> self(this);
    QList<MenuEntry> menu;
    menu.append(MenuEntry::button(tr3(QStringLiteral("Rename"), QStringLiteral("이름 변경"), QStringLiteral("名前を変更")),
                                  [self, playlist] {
                                      if (self)
                                          self->beginRenaming(playlist);
                                  }));
    MenuEntry playAll = MenuEntry::button(
        tr3(QStringLiteral("Play All"), QStringLiteral("전체 재생"), QStringLiteral("すべて再生")), [self, playlist] {
            // The playlist as the row showed it; the sidebar stays where it is.
            if (self)
                self->m_vm->playSavedPlaylist(playlist);
        });
    // Settled when the menu is built, from the same copy of the playlist that the callback would
    // play.
    playAll.enabled = !playlist.items.isEmpty();
    menu.append(playAll);
    menu.append(MenuEntry::divider());
    MenuEntry remove = MenuEntry::button(
        tr3(QStringLiteral("Delete Playlist"), QStringLiteral("재생목록 삭제"), QStringLiteral("プレイリストを削除")),
        [self, id = playlist.id] {
            if (self)
                self->m_playlistManager->deletePlaylist(id);
        });
    remove.destructive = true;
    menu.append(remove);
    return menu;
}
