#pragma once

#include <QWidget>

class LibraryListView;
class LibrarySidebarModel;
class QStackedLayout;
class QToolButton;
class SidebarPlaceholder;

// The Favorites tab: the favourites with a bar holding the selection actions (while rows are
// selected) and "Play All" (while there are favourites), or the empty state.
class FavoritesTabView : public QWidget {
    Q_OBJECT
public:
    explicit FavoritesTabView(LibrarySidebarModel* sidebar, QWidget* parent = nullptr);

    LibraryListView* list() const { return m_list; }
    QToolButton* selectionActionsButton() const { return m_selectionActions; }
    QToolButton* playAllButton() const { return m_playAll; }
    SidebarPlaceholder* placeholder() const { return m_placeholder; }
    bool showsList() const;

private:
    void refresh();
    void updateBar();
    void retranslate();

    LibrarySidebarModel* m_sidebar;
    QStackedLayout* m_pages = nullptr;
    QWidget* m_listPage = nullptr;
    LibraryListView* m_list = nullptr;
    QToolButton* m_selectionActions = nullptr;
    QToolButton* m_playAll = nullptr;
    SidebarPlaceholder* m_placeholder = nullptr;
};
