#pragma once

#include <QList>
#include <QSet>
#include <QUuid>
#include <QWidget>

class LibraryListView;
class LibrarySidebarModel;
class QHBoxLayout;
class QStackedLayout;
class SidebarPlaceholder;
struct LibraryListRow;

// A library tab whose body is its list over a divider and a bar, or, while the list has no row,
// the empty state in its place. The tab fills the bar and draws its rows through `showRows`.
class SidebarListTab : public QWidget {
    Q_OBJECT
public:
    LibraryListView* list() const { return m_list; }
    SidebarPlaceholder* placeholder() const { return m_placeholder; }
    bool showsList() const;

protected:
    SidebarListTab(LibrarySidebarModel* sidebar, const QString& placeholderSymbol, QWidget* parent);

    // The page that holds the list and the bar (the parent of the bar's buttons).
    QWidget* listPage() const { return m_listPage; }
    QHBoxLayout* bar() const { return m_bar; }
    // Shows `rows`, then `selection` among them, and the list, or the empty state when there is
    // no row.
    void showRows(const QList<LibraryListRow>& rows, const QSet<QUuid>& selection);

    LibrarySidebarModel* m_sidebar;

private:
    QStackedLayout* m_pages = nullptr;
    QWidget* m_listPage = nullptr;
    LibraryListView* m_list = nullptr;
    QHBoxLayout* m_bar = nullptr;
    SidebarPlaceholder* m_placeholder = nullptr;
};
