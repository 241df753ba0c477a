/*
 * Builds the column of tab picker over page stack and keeps both on the model's selected tab. A
 * click on the picker only writes the tab to the model; the model's change signal then moves the
 * picker and the stack together, so a tab set from code takes the same path. Segments, pages and
 * allTabs() share one index order. A language change renews the titles and, with them, the width
 * limits.
 */
#include "ui/library/LibrarySidebarView.h"

#include "core/LocalizationManager.h"
#include "ui/library/FavoritesTabView.h"
#include "ui/library/FolderTabView.h"
#include "ui/library/RecentTabView.h"
#include "ui/library/SegmentedControl.h"
#include "ui/library/SidebarStyle.h"

#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kMinimumWidth = 200;
constexpr int kMaximumWidth = 300;
constexpr int kTabsInset = 12;

}  // namespace

LibrarySidebarView::LibrarySidebarView(PlayerViewModel* vm, PlaylistManager* playlistManager, QWidget* parent)
    : QWidget(parent), m_model(new LibrarySidebarModel(vm, playlistManager, this))
{
    setMinimumWidth(kMinimumWidth);
    setMaximumWidth(kMaximumWidth);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_tabs = new SegmentedControl(this);
    auto* pickerHost = new QVBoxLayout;
    pickerHost->setContentsMargins(kTabsInset, 8, kTabsInset, 8);
    pickerHost->addWidget(m_tabs);
    column->addLayout(pickerHost);
    column->addWidget(SidebarStyle::divider(this));
    m_pages = new QStackedWidget(this);
    m_recent = new RecentTabView(m_model, m_pages);
    m_favorites = new FavoritesTabView(m_model, m_pages);
    m_folder = new FolderTabView(m_model, m_pages);
    // Added in the order of allTabs(), since showSelectedTab() uses a tab's position in that list
    // as the page index: favorites is 1 in both.
    m_pages->addWidget(m_recent);
    m_pages->addWidget(m_favorites);
    m_pages->addWidget(m_folder);
    column->addWidget(m_pages, 1);

    connect(m_tabs, &SegmentedControl::activated, this, [this](int index) {
        // value() answers an index outside the list with a default SidebarTab, which is recent,
        // where at() would assert.
        m_model->setSelectedTab(LibrarySidebarModel::allTabs().value(index));
    });
    connect(m_model, &LibrarySidebarModel::selectedTabChanged, this, &LibrarySidebarView::showSelectedTab);
    connect(&LocalizationManager::shared(), &LocalizationManager::currentLanguageChanged, this,
            &LibrarySidebarView::retranslate);
    // The signals report later changes only, so the first titles and the first page are set by
    // hand.
    retranslate();
    showSelectedTab();
}

QWidget* LibrarySidebarView::currentTab() const
{
    return m_pages->currentWidget();
}

void LibrarySidebarView::retranslate()
{
    QStringList titles;
    for (SidebarTab tab : LibrarySidebarModel::allTabs())
        titles.append(LibrarySidebarModel::title(tab));
    m_tabs->setTitles(titles);
    // Wide enough for every tab's whole title in the current language: the window grows rather
    // than cut one.
    const int minimum = std::max(kMinimumWidth, m_tabs->wholeTitlesWidth() + 2 * kTabsInset);
    setMinimumWidth(minimum);
    // The upper limit rises with the lower one and never falls below it: titles 310 wide need 310
    // + 24 = 334, which fixes both limits at 334, while titles 150 wide leave 200 and 300.
    setMaximumWidth(std::max(kMaximumWidth, minimum));
}

void LibrarySidebarView::showSelectedTab()
{
    const int index = int(LibrarySidebarModel::allTabs().indexOf(m_model->selectedTab()));
    m_tabs->setCurrentIndex(index);
    m_pages->setCurrentIndex(index);
}
