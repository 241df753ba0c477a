#pragma once

#include "ui/library/SidebarListTab.h"

class QToolButton;

// The Recent tab: the recent files (symbol, title, folder name) with "Clear All" under them,
// or the empty state. It draws the presenter's rows and forwards clicks and menu choices.
class RecentTabView : public SidebarListTab {
    Q_OBJECT
public:
    explicit RecentTabView(LibrarySidebarModel* sidebar, QWidget* parent = nullptr);

    QToolButton* clearAllButton() const { return m_clearAll; }

private:
    void refresh();
    void retranslate();

    QToolButton* m_clearAll = nullptr;
};
