#pragma once

#include <QWidget>

class LibraryListView;
class LibrarySidebarModel;
class QLabel;
class QStackedLayout;
class QToolButton;
class SegmentedControl;
class SidebarPlaceholder;

// The Folder tab: the folder header (parent, name, refresh, choose), the sort bar, the
// subfolders and files of the shown folder, and the bar with the selection actions or
// "Add All to Playlist" and the deselect button. Everything it shows is read afresh from the
// player model and the presenter whenever they change.
class FolderTabView : public QWidget {
    Q_OBJECT
public:
    explicit FolderTabView(LibrarySidebarModel* sidebar, QWidget* parent = nullptr);

    LibraryListView* list() const { return m_list; }
    QToolButton* parentButton() const { return m_parent; }
    QToolButton* refreshButton() const { return m_refresh; }
    QToolButton* selectFolderButton() const { return m_selectFolder; }
    QToolButton* deselectFolderButton() const { return m_deselect; }
    QToolButton* selectionActionsButton() const { return m_selectionActions; }
    QToolButton* addAllButton() const { return m_addAll; }
    QLabel* folderLabel() const { return m_folderName; }
    SegmentedControl* sortPicker() const { return m_sort; }
    QWidget* sortBar() const { return m_sortBar; }
    QWidget* bottomBar() const { return m_bottomBar; }
    SidebarPlaceholder* placeholder() const { return m_placeholder; }
    bool showsList() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void updateBar();
    void updateFolderName();
    void retranslate();

    LibrarySidebarModel* m_sidebar;
    QToolButton* m_parent = nullptr;
    QLabel* m_folderSymbol = nullptr;
    QLabel* m_folderName = nullptr;
    QToolButton* m_refresh = nullptr;
    QToolButton* m_selectFolder = nullptr;
    QWidget* m_sortBar = nullptr;
    QLabel* m_sortCaption = nullptr;
    SegmentedControl* m_sort = nullptr;
    QStackedLayout* m_pages = nullptr;
    LibraryListView* m_list = nullptr;
    SidebarPlaceholder* m_placeholder = nullptr;
    QWidget* m_bottomDivider = nullptr;
    QWidget* m_bottomBar = nullptr;
    QToolButton* m_selectionActions = nullptr;
    QToolButton* m_addAll = nullptr;
    QToolButton* m_deselect = nullptr;
};
