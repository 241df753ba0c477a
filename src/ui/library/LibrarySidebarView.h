#pragma once

#include "ui/library/LibrarySidebarModel.h"

#include <QWidget>

#include <algorithm>

class FavoritesTabView;
class FolderTabView;
class PlayerViewModel;
class PlaylistManager;
class QStackedWidget;
class RecentTabView;
class SegmentedControl;

// The library sidebar at the left of the player row: a segmented picker of the Recent,
// Favorites and Folder tabs above the chosen tab. It owns its state (LibrarySidebarModel), which
// starts afresh whenever the window makes the sidebar again; the lists belong to the player
// model and the playlist store. Between 200 and 300 points wide, 240 when it can choose.
class LibrarySidebarView : public QWidget {
    Q_OBJECT
public:
    using SidebarTab = LibrarySidebarModel::SidebarTab;
    using DirectorySort = LibrarySidebarModel::DirectorySort;

    LibrarySidebarView(PlayerViewModel* vm, PlaylistManager* playlistManager, QWidget* parent = nullptr);

    LibrarySidebarModel* model() const { return m_model; }
    SegmentedControl* tabPicker() const { return m_tabs; }
    RecentTabView* recentTab() const { return m_recent; }
    FavoritesTabView* favoritesTab() const { return m_favorites; }
    FolderTabView* folderTab() const { return m_folder; }
    QWidget* currentTab() const;

    QSize sizeHint() const override { return {std::max(240, minimumWidth()), QWidget::sizeHint().height()}; }

private:
    void retranslate();
    void showSelectedTab();

    LibrarySidebarModel* m_model;
    SegmentedControl* m_tabs = nullptr;
    QStackedWidget* m_pages = nullptr;
    RecentTabView* m_recent = nullptr;
    FavoritesTabView* m_favorites = nullptr;
    FolderTabView* m_folder = nullptr;
};
