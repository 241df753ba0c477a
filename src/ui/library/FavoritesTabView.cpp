/*
 * Shows the favourites as list rows and keeps the bar's two buttons in step with the selection and
 * the list. User edits go to the sidebar model rather than straight to the rows; the model's
 * change signal then updates the selection and the bar. A playlist change rebuilds the rows
 * through refresh(), and a language change resets the texts. Both of those paths end in
 * updateBar().
 */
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
#include "ui/library/SidebarStyle.h"

#include <QHBoxLayout>
#include <QToolButton>

FavoritesTabView::FavoritesTabView(LibrarySidebarModel* sidebar, QWidget* parent)
    : SidebarListTab(sidebar, QStringLiteral("star"), parent)
{
    list()->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_selectionActions = MenuEntries::menuButton(
        listPage(), SidebarStyle::icon(QStringLiteral("plus.circle"), SidebarStyle::color(SidebarTint::accent, this)),
        [this] { return m_sidebar->favorites()->selectionActions(); });
    m_playAll = SidebarStyle::textButton(listPage());
    bar()->addWidget(m_selectionActions);
    bar()->addStretch(1);
    bar()->addWidget(m_playAll);

    FavoritesTabPresenter* presenter = sidebar->favorites();
    connect(m_playAll, &QToolButton::clicked, presenter, &FavoritesTabPresenter::playAllFavorites);
    // The edit is merged with the selection held by the model and stored there; the rows follow
    // through the signal connected below.
    connect(list(), &LibraryListView::selectionEdited, this, [this](const QSet<QUuid>& ids, bool extending) {
        m_sidebar->setSelectedFavoriteItemIDs(list()->extendedSelection(ids, extending, m_sidebar->selectedFavoriteItemIDs()));
    });
    connect(list(), &LibraryListView::rowContextMenuRequested, this, [this](int row, const QPoint& at) {
        // The favourites are read again at the click, so the row is checked against the present
        // list: row 3 of three items opens no menu.
        const QList<MediaItem> items = m_sidebar->favorites()->items();
        if (row < 0 || row >= items.size())
            return;
        MenuEntries::popUp(this, m_sidebar->favorites()->contextMenu(items.at(row)), at);
    });
    connect(sidebar, &LibrarySidebarModel::selectedFavoriteItemIDsChanged, this, [this] {
        list()->showSelection(m_sidebar->selectedFavoriteItemIDs());
        updateBar();
    });
    connect(sidebar->playlistManager(), &PlaylistManager::playlistsChanged, this, &FavoritesTabView::refresh);
    connect(&LocalizationManager::shared(), &LocalizationManager::currentLanguageChanged, this,
            &FavoritesTabView::retranslate);
    retranslate();
    // The first fill has to be done by hand, since playlistsChanged reports only later changes.
    refresh();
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
    // The selection lives in the model, so it is handed over again with each new set of rows.
    showRows(rows, m_sidebar->selectedFavoriteItemIDs());
    updateBar();
}

void FavoritesTabView::updateBar()
{
    const qsizetype selected = m_sidebar->selectedFavoriteItemIDs().size();
    // With nothing selected the button is hidden, though its title is still set for a count of 0.
    m_selectionActions->setVisible(selected > 0);
    m_selectionActions->setText(SelectionActionsMenu::title(selected));
    m_playAll->setVisible(!m_sidebar->favorites()->items().isEmpty());
}

void FavoritesTabView::retranslate()
{
    m_playAll->setText(tr3(QStringLiteral("Play All"), QStringLiteral("전체 재생"), QStringLiteral("すべて再生")));
    placeholder()->setText(tr3(QStringLiteral("No favorites yet"), QStringLiteral("즐겨찾기가 비어 있습니다"),
                               QStringLiteral("お気に入りはまだありません")));
    updateBar();
}
