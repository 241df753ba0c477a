/*
 * Shows the recent files as a list with a Clear All button and passes the user's actions to the
 * sidebar model and its recent presenter. An edited selection is written to the model, whose
 * signal then sets the highlight, so a selection made elsewhere shows up the same way. The rows
 * are rebuilt from the presenter at construction and whenever the recent items change.
 */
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
#include "ui/library/SidebarStyle.h"

#include <QHBoxLayout>
#include <QToolButton>

RecentTabView::RecentTabView(LibrarySidebarModel* sidebar, QWidget* parent)
    : SidebarListTab(sidebar, QStringLiteral("clock.arrow.circlepath"), parent)
{
    m_clearAll = SidebarStyle::textButton(listPage());
    QPalette destructive = m_clearAll->palette();
    destructive.setColor(QPalette::ButtonText, SidebarStyle::destructiveColor());
    m_clearAll->setPalette(destructive);
    bar()->addWidget(m_clearAll);
    bar()->addStretch(1);

    RecentTabPresenter* presenter = sidebar->recent();
    connect(m_clearAll, &QToolButton::clicked, presenter, &RecentTabPresenter::clearRecentFiles);
    connect(list(), &LibraryListView::selectionEdited, this, [this](const QSet<QUuid>& ids) {
        // The model holds a single id, and a QSet has no order, so with several ids an arbitrary
        // one would be taken. An empty set clears the selection.
        m_sidebar->setSelectedRecentItemID(ids.isEmpty() ? std::nullopt : std::optional<QUuid>(*ids.begin()));
    });
    connect(list(), &LibraryListView::rowContextMenuRequested, this, [this](int row, const QPoint& at) {
        // The rows are fetched anew for the menu, so the index is checked in case the list has
        // become shorter since it was drawn.
        const QList<RecentFileRow> rows = m_sidebar->recent()->rows();
        if (row < 0 || row >= rows.size())
            return;
        MenuEntries::popUp(this, rows.at(row).contextMenu(), at);
    });
    connect(sidebar, &LibrarySidebarModel::selectedRecentItemIDChanged, this, [this] {
        const auto id = m_sidebar->selectedRecentItemID();
        list()->showSelection(id ? QSet<QUuid>{*id} : QSet<QUuid>{});
    });
    connect(sidebar->vm()->recentFilesManager(), &RecentFilesManager::recentItemsChanged, this, &RecentTabView::refresh);
    connect(&LocalizationManager::shared(), &LocalizationManager::currentLanguageChanged, this,
            &RecentTabView::retranslate);
    retranslate();
    refresh();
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
    // The model's selected id, not the list's own selection, decides the highlight after a
    // rebuild.
    const auto id = m_sidebar->selectedRecentItemID();
    showRows(rows, id ? QSet<QUuid>{*id} : QSet<QUuid>{});
}

// No refresh is needed here, because the rows show only file titles and folder names, which are
// not translated.
void RecentTabView::retranslate()
{
    m_clearAll->setText(tr3(QStringLiteral("Clear All"), QStringLiteral("전체 지우기"), QStringLiteral("すべてクリア")));
    placeholder()->setText(tr3(QStringLiteral("No recent files"), QStringLiteral("최근 재생한 파일이 없습니다"),
                               QStringLiteral("最近再生したファイルはありません")));
}
