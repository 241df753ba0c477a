#include "ui/library/RecentTabView.h"

#include "core/LocalizationManager.h"
#include "core/RecentFilesManager.h"
#include "playback/PlayerViewModel.h"
#include "ui/library/LibraryListModel.h"
#include "ui/library/LibraryListView.h"
#include "ui/library/LibrarySidebarModel.h"
#include "ui/library/MenuEntries.h"
#include "ui/library/RecentTabPresenter.h"
#include "ui/library/SidebarPlaceholder.h"
#include "ui/library/SidebarMenu.h"
#include "ui/library/SidebarStyle.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

RecentTabView::RecentTabView(LibrarySidebarModel* sidebar, QWidget* parent) : QWidget(parent), m_sidebar(sidebar)
{
    m_pages = new QStackedLayout(this);
    m_listPage = new QWidget(this);
    auto* column = new QVBoxLayout(m_listPage);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_list = new LibraryListView(m_listPage);
    column->addWidget(m_list, 1);
    column->addWidget(SidebarStyle::divider(m_listPage));
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(12, 6, 12, 6);
    m_clearAll = SidebarStyle::textButton(m_listPage);
    QPalette destructive = m_clearAll->palette();
    destructive.setColor(QPalette::ButtonText, SidebarStyle::destructiveColor());
    m_clearAll->setPalette(destructive);
    bar->addWidget(m_clearAll);
    bar->addStretch(1);
    column->addLayout(bar);
    m_pages->addWidget(m_listPage);
    m_placeholder = new SidebarPlaceholder(this);
    m_placeholder->setSymbol(QStringLiteral("clock.arrow.circlepath"));
    m_pages->addWidget(m_placeholder);

    RecentTabPresenter* presenter = sidebar->recent();
    connect(m_clearAll, &QToolButton::clicked, presenter, &RecentTabPresenter::clearRecentFiles);
    connect(m_list, &LibraryListView::selectionEdited, this, [this](const QSet<QUuid>& ids) {
        m_sidebar->setSelectedRecentItemID(ids.isEmpty() ? std::nullopt : std::optional<QUuid>(*ids.begin()));
    });
    connect(m_list, &LibraryListView::rowContextMenuRequested, this, [this](int row, const QPoint& at) {
        const QList<RecentFileRow> rows = m_sidebar->recent()->rows();
        if (row < 0 || row >= rows.size())
            return;
        auto* menu = new SidebarMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        MenuEntries::fill(menu, rows.at(row).contextMenu());
        menu->popup(at);
    });
    connect(sidebar, &LibrarySidebarModel::selectedRecentItemIDChanged, this, [this] {
        const auto id = m_sidebar->selectedRecentItemID();
        m_list->showSelection(id ? QSet<QUuid>{*id} : QSet<QUuid>{});
    });
    connect(sidebar->vm()->recentFilesManager(), &RecentFilesManager::recentItemsChanged, this, &RecentTabView::refresh);
    connect(&LocalizationManager::shared(), &LocalizationManager::currentLanguageChanged, this,
            &RecentTabView::retranslate);
    retranslate();
    refresh();
}

bool RecentTabView::showsList() const
{
    return m_pages->currentWidget() == m_listPage;
}

void RecentTabView::refresh()
{
    QList<LibraryListRow> rows;
    for (const RecentFileRow& row : m_sidebar->recent()->rows()) {
        LibraryListRow look;
        look.id = row.item.id;
        look.symbol = row.symbol();
        look.title = row.item.title;
        look.subtitle = row.folderName();
        rows.append(look);
    }
    m_list->listModel()->setRows(rows);
    const auto id = m_sidebar->selectedRecentItemID();
    m_list->showSelection(id ? QSet<QUuid>{*id} : QSet<QUuid>{});
    m_pages->setCurrentWidget(rows.isEmpty() ? static_cast<QWidget*>(m_placeholder) : m_listPage);
}

void RecentTabView::retranslate()
{
    m_clearAll->setText(tr3(QStringLiteral("Clear All"), QStringLiteral("전체 지우기"), QStringLiteral("すべてクリア")));
    m_placeholder->setText(tr3(QStringLiteral("No recent files"), QStringLiteral("최근 재생한 파일이 없습니다"),
                               QStringLiteral("最近再生したファイルはありません")));
}
