#pragma once

#include "core/SavedPlaylist.h"
#include "ui/library/MenuEntry.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

class PlayerViewModel;
class PlaylistManager;

// The state of one playlist sidebar (which view it shows, the New Playlist and Rename alerts
// with their fields) and the management of saved playlists from it. The sidebar view makes one
// each time it is shown, so it starts at the overview with empty fields; the queue and the saved
// playlists belong to the player model and the store, shared by every window.
//
// `changed` follows every change of the state. The player model and the store outlive it.
class PlaylistSidebarModel : public QObject {
    Q_OBJECT
public:
    enum class Page { overview, nowPlaying, savedPlaylist };

    PlaylistSidebarModel(PlayerViewModel* vm, PlaylistManager* playlistManager, QObject* parent = nullptr);

    PlayerViewModel* vm() const { return m_vm; }
    PlaylistManager* playlistManager() const { return m_playlistManager; }

    const std::optional<QUuid>& selectedPlaylistID() const { return m_selectedPlaylistID; }
    void setSelectedPlaylistID(const std::optional<QUuid>& id);
    // None: the overview; the Now Playing id: the queue; any other id: that saved playlist.
    Page page() const;

    bool isCreatingPlaylist() const { return m_isCreatingPlaylist; }
    void setIsCreatingPlaylist(bool creating);
    const QString& newPlaylistName() const { return m_newPlaylistName; }
    void setNewPlaylistName(const QString& name);
    const std::optional<QUuid>& renamingPlaylistID() const { return m_renamingPlaylistID; }
    const QString& renamingName() const { return m_renamingName; }
    void setRenamingName(const QString& name);
    bool isRenaming() const { return m_renamingPlaylistID.has_value(); }

    // The overview's rows.
    // The queue's current item's title, when the current index lies within the queue.
    std::optional<QString> nowPlayingTitle() const;
    SavedPlaylist favoritesPlaylist() const;
    QList<SavedPlaylist> userPlaylists() const;

    // "Create Playlist" of the New Playlist alert: a name empty after trimming makes nothing
    // and keeps the typed text; otherwise the playlist is made empty under the trimmed name,
    // the field is emptied and the new playlist is shown. The alert closes either way.
    void confirmNewPlaylist();
    void cancelNewPlaylist();
    // Opens the Rename alert on the playlist's name.
    void beginRenaming(const SavedPlaylist& playlist);
    // Renames to the trimmed name unless it is empty, then closes the alert with empty fields.
    void confirmRename();
    void cancelRename();
    // The context menu of a user playlist row: "Rename", "Play All" (disabled without items),
    // a divider and "Delete Playlist".
    QList<MenuEntry> playlistMenu(const SavedPlaylist& playlist);

signals:
    void changed();

private:
    PlayerViewModel* m_vm;
    PlaylistManager* m_playlistManager;
    std::optional<QUuid> m_selectedPlaylistID;
    bool m_isCreatingPlaylist = false;
    QString m_newPlaylistName;
    std::optional<QUuid> m_renamingPlaylistID;
    QString m_renamingName;
};
