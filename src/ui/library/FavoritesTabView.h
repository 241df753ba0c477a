#pragma once

#include "ui/library/SidebarListTab.h"

class QToolButton;

// The Favorites tab: the favourites with a bar holding the selection actions (while rows are
// selected) and "Play All" (while there are favourites), or the empty state.
class FavoritesTabView : public SidebarListTab {
    Q_OBJECT
public:
    explicit FavoritesTabView(LibrarySidebarModel* sidebar, QWidget* parent = nullptr);

    QToolButton* selectionActionsButton() const { return m_selectionActions; }
    QToolButton* playAllButton() const { return m_playAll; }

private:
    void refresh();
    void updateBar();
    void retranslate();

    QToolButton* m_selectionActions = nullptr;
    QToolButton* m_playAll = nullptr;
};
