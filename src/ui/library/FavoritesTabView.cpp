#include "ui/library/FavoritesTabView.h"

#include "core/LocalizationManager.h"
#include "core/PlaylistManager.h"
#include "ui/library/FavoritesTabPresenter.h"
#include "ui/library/LibraryListModel.h"
#include "ui/library/LibraryListView.h"
#include "ui/library/LibrarySidebarModel.h"
#include "ui/library/MenuEntries.h"
#include "ui/library/SelectionActionsMenu.h"
#include "ui/library/SidebarPlaceholder.h"
#include "ui/library/SidebarMenu.h"
#include "ui/library/SidebarStyle.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

FavoritesTabView::FavoritesTabView(LibrarySidebarModel* sidebar, QWidget* parent) : QWidget(parent), m_sidebar(sidebar)
{
    m_pages = new QStackedLayout(this);
    m_listPage = new QWidget(this);
    auto* column = new QVBoxLayout(m_listPage);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_list = new LibraryListView(m_listPage);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    column->addWidget(m_list, 1);
    column->addWidget(SidebarStyle::divider(m_listPage));
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(12, 6, 12, 6);
    m_selectionActions = SidebarStyle::textButton(m_listPage);
    m_selectionActions->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_selectionActions->setIcon(SidebarStyle::icon(QStringLiteral("plus.circle"), SidebarStyle::color(SidebarTint::accent, this)));
    m_selectionActions->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new SidebarMenu(m_selectionActions);
    m_selectionActions->setMenu(menu);
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        menu->clear();
        MenuEntries::fill(menu, m_sidebar->favorites()->selectionActions());
    });
    m_playAll = SidebarStyle::textButton(m_listPage);
    bar->addWidget(m_selectionActions);
    bar->addStretch(1);
    bar->addWidget(m_playAll);
    column->addLayout(bar);
    m_pages->addWidget(m_listPage);
    m_placeholder = new SidebarPlaceholder(this);
    m_placeholder->setSymbol(QStringLiteral("star"));
    m_pages->addWidget(m_placeholder);

    FavoritesTabPresenter* presenter = sidebar->favorites();
    connect(m_playAll, &QToolButton::clicked, presenter, &FavoritesTabPresenter::playAllFavorites);
    connect(m_list, &LibraryListView::selectionEdited, this, [this](const QSet<QUuid>& ids, bool extending) {
        QSet<QUuid> selection = ids;
        if (extending) {
            // Ids of rows that are gone stay selected while the user extends the selection.
            for (const QUuid& id : m_sidebar->selectedFavoriteItemIDs())
                if (m_list->listModel()->rowOf(id) < 0)
                    selection.insert(id);
        }
        m_sidebar->setSelectedFavoriteItemIDs(selection);
    });
    connect(m_list, &LibraryListView::rowContextMenuRequested, this, [this](int row, const QPoint& at) {
        const QList<MediaItem> items = m_sidebar->favorites()->items();
        if (row < 0 || row >= items.size())
            return;
        auto* context = new SidebarMenu(this);
        context->setAttribute(Qt::WA_DeleteOnClose);
        MenuEntries::fill(context, m_sidebar->favorites()->contextMenu(items.at(row)));
        context->popup(at);
    });
    connect(sidebar, &LibrarySidebarModel::selectedFavoriteItemIDsChanged, this, [this] {
        m_list->showSelection(m_sidebar->selectedFavoriteItemIDs());
        updateBar();
    });
    connect(sidebar->playlistManager(), &PlaylistManager::playlistsChanged, this, &FavoritesTabView::refresh);
    connect(&LocalizationManager::shared(), &LocalizationManager::currentLanguageChanged, this,
            &FavoritesTabView::retranslate);
    retranslate();
    refresh();
}

bool FavoritesTabView::showsList() const
{
    return m_pages->currentWidget() == m_listPage;
}

void FavoritesTabView::refresh()
{
    QList<LibraryListRow> rows;
    const QList<MediaItem> items = m_sidebar->favorites()->items();
    for (const MediaItem& item : items) {
        LibraryListRow look;
        look.id = item.id;
        look.symbol = QStringLiteral("star.fill");
        look.symbolTint = SidebarTint::yellow;
        look.title = item.title;
        rows.append(look);
    }
    m_list->listModel()->setRows(rows);
    m_list->showSelection(m_sidebar->selectedFavoriteItemIDs());
    m_pages->setCurrentWidget(rows.isEmpty() ? static_cast<QWidget*>(m_placeholder) : m_listPage);
    updateBar();
}

void FavoritesTabView::updateBar()
{
    const qsizetype selected = m_sidebar->selectedFavoriteItemIDs().size();
    m_selectionActions->setVisible(selected > 0);
    m_selectionActions->setText(SelectionActionsMenu::title(selected));
    m_playAll->setVisible(!m_sidebar->favorites()->items().isEmpty());
}

void FavoritesTabView::retranslate()
{
    m_playAll->setText(tr3(QStringLiteral("Play All"), QStringLiteral("전체 재생"), QStringLiteral("すべて再生")));
    m_placeholder->setText(tr3(QStringLiteral("No favorites yet"), QStringLiteral("즐겨찾기가 비어 있습니다"),
                               QStringLiteral("お気に入りはまだありません")));
    updateBar();
}
