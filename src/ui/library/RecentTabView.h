#pragma once

#include <QWidget>

class LibraryListView;
class LibrarySidebarModel;
class QStackedLayout;
class QToolButton;
class SidebarPlaceholder;

// The Recent tab: the recent files (symbol, title, folder name) with "Clear All" under them,
// or the empty state. It draws the presenter's rows and forwards clicks and menu choices.
class RecentTabView : public QWidget {
    Q_OBJECT
public:
    explicit RecentTabView(LibrarySidebarModel* sidebar, QWidget* parent = nullptr);

    LibraryListView* list() const { return m_list; }
    QToolButton* clearAllButton() const { return m_clearAll; }
    SidebarPlaceholder* placeholder() const { return m_placeholder; }
    bool showsList() const;

private:
    void refresh();
    void retranslate();

    LibrarySidebarModel* m_sidebar;
    QStackedLayout* m_pages = nullptr;
    QWidget* m_listPage = nullptr;
    LibraryListView* m_list = nullptr;
    QToolButton* m_clearAll = nullptr;
    SidebarPlaceholder* m_placeholder = nullptr;
};
