#pragma once

#include "ui/library/PlaylistDropDelegate.h"
#include "ui/library/PlaylistSidebarModel.h"

#include <QPointer>
#include <QWidget>

class LibraryListView;
class PlaybackModeControls;
class PlayerViewModel;
class PlaylistManager;
#include <QInputDialog>
class QLabel;
class QStackedLayout;
class QStackedWidget;
class QToolButton;
class SidebarPlaceholder;

// The playlist sidebar at the right of the player column: the overview (Now Playing, the
// favourites and the user's playlists), the Now Playing list and the view of one saved playlist,
// with the New Playlist and Rename alerts. The whole sidebar takes dropped local files, which
// join the play queue. Its own state (PlaylistSidebarModel) starts afresh whenever the window
// makes it again. Between 200 and 300 points wide, 250 when it can choose.
class PlaylistSidebarView : public QWidget {
    Q_OBJECT
public:
    PlaylistSidebarView(PlayerViewModel* vm, PlaylistManager* playlistManager, QWidget* parent = nullptr);

    PlaylistSidebarModel* model() const { return m_model; }
    QWidget* currentPage() const;
    QWidget* overviewPage() const { return m_overview; }
    QWidget* nowPlayingPage() const { return m_nowPlaying; }
    QWidget* savedPlaylistPage() const { return m_saved; }

    // Overview.
    LibraryListView* overviewList() const { return m_overviewList; }
    QToolButton* createButton() const { return m_create; }
    PlaybackModeControls* overviewModeControls() const { return m_overviewModes; }
    // Now Playing.
    LibraryListView* queueList() const { return m_queueList; }
    QLabel* queueCount() const { return m_queueCount; }
    QToolButton* addFilesButton() const { return m_addFiles; }
    QToolButton* queueMenuButton() const { return m_queueMenu; }
    SidebarPlaceholder* queuePlaceholder() const { return m_queuePlaceholder; }
    PlaybackModeControls* queueModeControls() const { return m_queueModes; }
    // Saved playlist.
    LibraryListView* savedList() const { return m_savedList; }
    QLabel* savedName() const { return m_savedName; }
    QLabel* savedCount() const { return m_savedCount; }
    QToolButton* savedPlayButton() const { return m_savedPlay; }
    QToolButton* savedPlayAllButton() const { return m_savedPlayAll; }
    SidebarPlaceholder* savedPlaceholder() const { return m_savedPlaceholder; }
    // The alert open now, or null.
    QInputDialog* nameDialog() const { return m_dialog; }

    QSize sizeHint() const override { return {250, QWidget::sizeHint().height()}; }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QWidget* buildOverview();
    QWidget* buildNowPlaying();
    QWidget* buildSavedPlaylist();
    void refresh();
    void refreshOverview();
    void refreshNowPlaying();
    void refreshSavedPlaylist();
    void updateDialog();
    void retranslate();

    PlaylistSidebarModel* m_model;
    PlaylistDropDelegate m_drop;
    QStackedWidget* m_pages = nullptr;

    QWidget* m_overview = nullptr;
    QLabel* m_overviewTitle = nullptr;
    QToolButton* m_create = nullptr;
    LibraryListView* m_overviewList = nullptr;
    PlaybackModeControls* m_overviewModes = nullptr;

    QWidget* m_nowPlaying = nullptr;
    QLabel* m_queueTitle = nullptr;
    QLabel* m_queueCount = nullptr;
    QToolButton* m_addFiles = nullptr;
    QToolButton* m_queueMenu = nullptr;
    LibraryListView* m_queueList = nullptr;
    SidebarPlaceholder* m_queuePlaceholder = nullptr;
    QStackedLayout* m_queueMiddle = nullptr;
    PlaybackModeControls* m_queueModes = nullptr;

    QWidget* m_saved = nullptr;
    QLabel* m_savedStar = nullptr;
    QLabel* m_savedName = nullptr;
    QLabel* m_savedCount = nullptr;
    QToolButton* m_savedPlay = nullptr;
    QToolButton* m_savedPlayAll = nullptr;
    LibraryListView* m_savedList = nullptr;
    SidebarPlaceholder* m_savedPlaceholder = nullptr;
    QWidget* m_savedEmptyArea = nullptr;
    QStackedLayout* m_savedMiddle = nullptr;

    QPointer<QInputDialog> m_dialog;
    bool m_dialogIsRename = false;
};
