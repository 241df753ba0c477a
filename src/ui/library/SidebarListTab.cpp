/*
 * Builds a tab as two stacked pages, the list with its bar and the empty state, and picks between
 * them each time rows are shown. A subclass fills the bar and calls showRows; whether there are
 * rows alone decides the page.
 */
#include "ui/library/SidebarListTab.h"

#include "ui/library/LibraryListModel.h"
#include "ui/library/LibraryListView.h"
#include "ui/library/SidebarPlaceholder.h"
#include "ui/library/SidebarStyle.h"

#include <QHBoxLayout>
#include <QStackedLayout>
#include <QVBoxLayout>

SidebarListTab::SidebarListTab(LibrarySidebarModel* sidebar, const QString& placeholderSymbol, QWidget* parent)
    : QWidget(parent), m_sidebar(sidebar)
{
    m_pages = new QStackedLayout(this);
    m_listPage = new QWidget(this);
    auto* column = new QVBoxLayout(m_listPage);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_list = new LibraryListView(m_listPage);
    column->addWidget(m_list, 1);
    column->addWidget(SidebarStyle::divider(m_listPage));
    m_bar = new QHBoxLayout;
    m_bar->setContentsMargins(12, 6, 12, 6);
    column->addLayout(m_bar);
    // A stacked layout makes its first page current, so the list page is in front until showRows
    // first runs.
    m_pages->addWidget(m_listPage);
    m_placeholder = new SidebarPlaceholder(this);
    m_placeholder->setSymbol(placeholderSymbol);
    m_pages->addWidget(m_placeholder);
}

bool SidebarListTab::showsList() const
{
    return m_pages->currentWidget() == m_listPage;
}

void SidebarListTab::showRows(const QList<LibraryListRow>& rows, const QSet<QUuid>& selection)
{
    m_list->listModel()->setRows(rows);
    // The rows go in first, so the selected ids are applied to the new list.
    m_list->showSelection(selection);
    m_pages->setCurrentWidget(rows.isEmpty() ? static_cast<QWidget*>(m_placeholder) : m_listPage);
}
