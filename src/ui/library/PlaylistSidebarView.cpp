/*
 * Builds a three-page playlist sidebar once and then keeps it in step with its model. Clicks,
 * menus and dialog input go to PlaylistSidebarModel or to a presenter made for that one call. The
 * change signals of the model, the player and the playlist manager lead back to refresh, which
 * rewrites the rows and labels of all three pages, shown or not. The name dialog follows the
 * model's creating and renaming flags through updateDialog, which runs only on the model's own
 * signal. Dropped files bypass the pages and go to m_drop.
 */
#include "ui/library/PlaylistSidebarView.h"

#include "core/LocalizationManager.h"
#include "core/LocalizedText.h"
#include "core/PlaylistManager.h"
#include "playback/PlayerViewModel.h"
#include "ui/library/LibraryListModel.h"
#include "ui/library/LibraryListView.h"
#include "ui/library/MenuEntries.h"
#include "ui/library/NowPlayingPresenter.h"
#include "ui/library/PlaybackModeControls.h"
#include "ui/library/SavedPlaylistPresenter.h"
#include "ui/library/SidebarPlaceholder.h"
#include "ui/library/SidebarMenu.h"
#include "ui/library/SidebarStyle.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The frame both detail views and the overview share: header, divider, middle, divider, footer.
struct PageFrame {
    QWidget* page;
    QHBoxLayout* header;
    QStackedLayout* middle;
    QHBoxLayout* footer;
};

// Returns the header, middle and footer still empty, so each builder adds its own widgets. Only
// the middle has a stretch factor, so it takes the spare height while header and footer keep their
// natural size.
PageFrame makePage(QWidget* parent)
{
    auto* page = new QWidget(parent);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 8, 12, 8);
    column->addLayout(header);
    column->addWidget(SidebarStyle::divider(page));
    auto* middleHost = new QWidget(page);
    auto* middle = new QStackedLayout(middleHost);
    column->addWidget(middleHost, 1);
    column->addWidget(SidebarStyle::divider(page));
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(12, 6, 12, 6);
    column->addLayout(footer);
    return {page, header, middle, footer};
}

// The Ignored policy keeps a long playlist name from widening the sidebar: the label takes
// whatever width the layout leaves it, down to 10 pixels, instead of asking for the width of its
// text.
QLabel* headline(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFont(SidebarStyle::headline(label->font()));
    label->setMinimumWidth(10);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

QLabel* captionLabel(QWidget* parent, SidebarTint tint)
{
    auto* label = new QLabel(parent);
    label->setFont(SidebarStyle::caption(label->font()));
    // QWidget::palette returns a const reference, so the tint is put into a copy and set back on
    // the label.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, SidebarStyle::color(tint, parent));
    label->setPalette(palette);
    return label;
}

// Separates a click that should play a row from one that edits the selection. With Ctrl held the
// mask is non-zero and the result is false; Alt is not in the mask, so an Alt click still counts
// as plain. It reads the application's current modifier state, not a particular event, so call it
// directly from the click handler.
bool plainClick()
{
    return !(QApplication::keyboardModifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::MetaModifier));
}

}  // namespace

// The order of steps matters. The model is made in the initialiser list because the page builders
// read it, and all three pages must exist before any signal or the first retranslate can reach
// refresh, which uses their widgets without null checks.
PlaylistSidebarView::PlaylistSidebarView(PlayerViewModel* vm, PlaylistManager* playlistManager, QWidget* parent)
    : QWidget(parent), m_model(new PlaylistSidebarModel(vm, playlistManager, this)), m_drop(vm)
{
    setMinimumWidth(200);
    setMaximumWidth(300);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    setAcceptDrops(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    column->addWidget(m_pages);
    // Each builder parents its page to m_pages, so the stack has to be created before these calls.
    m_pages->addWidget(buildOverview());
    m_pages->addWidget(buildNowPlaying());
    m_pages->addWidget(buildSavedPlaylist());

    // Only this signal can open or close the name dialog. Queue, playlist and language changes
    // just redraw the pages.
    connect(m_model, &PlaylistSidebarModel::changed, this, [this] {
        refresh();
        updateDialog();
    });
    connect(vm, &PlayerViewModel::playlistChanged, this, &PlaylistSidebarView::refresh);
    connect(playlistManager, &PlaylistManager::playlistsChanged, this, &PlaylistSidebarView::refresh);
    connect(&LocalizationManager::shared(), &LocalizationManager::currentLanguageChanged, this,
            &PlaylistSidebarView::retranslate);
    // Sets the fixed texts and, since it ends in refresh, also fills the pages for the first time.
    retranslate();
}

QWidget* PlaylistSidebarView::currentPage() const
{
    return m_pages->currentWidget();
}

// Clicks here do not turn the page themselves. They change the model, and refresh shows the page
// the model then names.
QWidget* PlaylistSidebarView::buildOverview()
{
    const PageFrame frame = makePage(m_pages);
    m_overview = frame.page;
    m_overviewTitle = headline(m_overview);
    m_create = SidebarStyle::symbolButton(QStringLiteral("plus"), SidebarStyle::color(SidebarTint::primary, this), m_overview);
    frame.header->addWidget(m_overviewTitle, 1);
    frame.header->addWidget(m_create);
    m_overviewList = new LibraryListView(m_overview);
    // A row here is a way to another page, so a click should leave no highlight behind.
    m_overviewList->setSelectionMode(QAbstractItemView::NoSelection);
    frame.middle->addWidget(m_overviewList);
    m_overviewModes = new PlaybackModeControls(m_model->vm(), m_overview);
    frame.footer->addWidget(m_overviewModes);

    connect(m_create, &QToolButton::clicked, this, [this] { m_model->setIsCreatingPlaylist(true); });
    connect(m_overviewList, &LibraryListView::itemClicked, this, [this](int row) {
        m_model->setSelectedPlaylistID(m_overviewList->listModel()->rows().at(row).id);
    });
    connect(m_overviewList, &LibraryListView::rowContextMenuRequested, this, [this](int row, const QPoint& at) {
        const QUuid id = m_overviewList->listModel()->rows().at(row).id;
        // A menu opens only if the row's id belongs to one of the user's playlists. For other rows
        // the loop runs out and nothing pops up.
        for (const SavedPlaylist& playlist : m_model->userPlaylists()) {
            if (playlist.id != id)
                continue;
            MenuEntries::popUp(this, m_model->playlistMenu(playlist), at);
            return;
        }
    });
    return m_overview;
}

// Every handler makes its own NowPlayingPresenter from the view model, so the view keeps no
// presenter, and no state of one, between events.
QWidget* PlaylistSidebarView::buildNowPlaying()
{
    const PageFrame frame = makePage(m_pages);
    m_nowPlaying = frame.page;
    const QColor ink = SidebarStyle::color(SidebarTint::primary, this);
    auto* back = SidebarStyle::symbolButton(QStringLiteral("chevron.left"), ink, m_nowPlaying);
    m_queueTitle = headline(m_nowPlaying);
    m_queueCount = captionLabel(m_nowPlaying, SidebarTint::secondary);
    m_addFiles = SidebarStyle::symbolButton(QStringLiteral("plus"), ink, m_nowPlaying);
    m_queueMenu = SidebarStyle::symbolButton(QStringLiteral("ellipsis"), ink, m_nowPlaying);
    // The menu opens on the press itself, which is why this button has no clicked handler.
    m_queueMenu->setPopupMode(QToolButton::InstantPopup);
    // Added to the button's existing style sheet, because setStyleSheet replaces the old text and
    // would drop the look symbolButton gave it. The rule hides the arrow Qt draws on a button with
    // a menu.
    m_queueMenu->setStyleSheet(m_queueMenu->styleSheet() + QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    auto* menu = new SidebarMenu(m_queueMenu);
    m_queueMenu->setMenu(menu);
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        // The menu is refilled at each opening, so its text follows the current language without
        // help from retranslate. Without the clear, a second opening would list Delete All twice.
        menu->clear();
        // The menu is the view's own: its entries never outlive the view.
        MenuEntry deleteAll = MenuEntry::button(
            tr3(QStringLiteral("Delete All"), QStringLiteral("전체 삭제"), QStringLiteral("すべて削除")),
            [this] { NowPlayingPresenter(m_model->vm()).deleteAll(); });
        deleteAll.destructive = true;
        MenuEntries::fill(menu, {deleteAll});
    });
    frame.header->addWidget(back);
    frame.header->addWidget(m_queueTitle, 1);
    frame.header->addWidget(m_queueCount);
    frame.header->addWidget(m_addFiles);
    frame.header->addWidget(m_queueMenu);
    m_queueList = new LibraryListView(m_nowPlaying);
    m_queueList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_queueList->setReorderable(true);
    // Kept as a member because refreshNowPlaying later switches this stack between the list and
    // the placeholder.
    m_queueMiddle = frame.middle;
    frame.middle->addWidget(m_queueList);
    m_queuePlaceholder = new SidebarPlaceholder(m_nowPlaying);
    m_queuePlaceholder->setSymbol(QStringLiteral("music.note.list"));
    frame.middle->addWidget(m_queuePlaceholder);
    m_queueModes = new PlaybackModeControls(m_model->vm(), m_nowPlaying);
    frame.footer->addWidget(m_queueModes);

    connect(back, &QToolButton::clicked, this, [this] { m_model->setSelectedPlaylistID(std::nullopt); });
    connect(m_addFiles, &QToolButton::clicked, this, [this] { NowPlayingPresenter(m_model->vm()).addFiles(); });
    // Ctrl, Shift and Meta clicks are left to the extended selection, so picking several rows does
    // not start playback.
    connect(m_queueList, &LibraryListView::itemClicked, this, [this](int row) {
        if (plainClick())
            NowPlayingPresenter(m_model->vm()).playRow(row);
    });
    // Moves and deletions arrive as requests. The presenter applies them to the queue, and the
    // list is rebuilt from the queue whenever playlistChanged arrives.
    connect(m_queueList, &LibraryListView::rowsMoveRequested, this, [this](const IndexSet& rows, int destination) {
        NowPlayingPresenter(m_model->vm()).moveRows(rows, destination);
    });
    connect(m_queueList, &LibraryListView::rowsDeleteRequested, this, [this](const IndexSet& rows) {
        NowPlayingPresenter(m_model->vm()).removeRows(rows);
    });
    return m_nowPlaying;
}

// The middle holds three alternatives: the item list, a placeholder for an empty playlist and a
// blank area for no playlist at all. refreshSavedPlaylist chooses between them.
QWidget* PlaylistSidebarView::buildSavedPlaylist()
{
    const PageFrame frame = makePage(m_pages);
    m_saved = frame.page;
    const QColor ink = SidebarStyle::color(SidebarTint::primary, this);
    auto* back = SidebarStyle::symbolButton(QStringLiteral("chevron.left"), ink, m_saved);
    m_savedStar = new QLabel(m_saved);
    m_savedStar->setPixmap(SidebarStyle::symbol(QStringLiteral("star.fill"), 12, SidebarStyle::color(SidebarTint::yellow, this),
                                                devicePixelRatioF()));
    m_savedName = headline(m_saved);
    m_savedCount = captionLabel(m_saved, SidebarTint::secondary);
    m_savedPlay = SidebarStyle::symbolButton(QStringLiteral("play.fill"), ink, m_saved);
    frame.header->addWidget(back);
    frame.header->addWidget(m_savedStar);
    frame.header->addWidget(m_savedName, 1);
    frame.header->addWidget(m_savedCount);
    frame.header->addWidget(m_savedPlay);
    m_savedList = new LibraryListView(m_saved);
    m_savedList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_savedList->setReorderable(true);
    m_savedMiddle = frame.middle;
    frame.middle->addWidget(m_savedList);
    m_savedPlaceholder = new SidebarPlaceholder(m_saved);
    frame.middle->addWidget(m_savedPlaceholder);
    m_savedEmptyArea = new QWidget(m_saved);
    frame.middle->addWidget(m_savedEmptyArea);
    m_savedPlayAll = SidebarStyle::textButton(m_saved);
    frame.footer->addWidget(m_savedPlayAll);
    frame.footer->addStretch(1);

    // A factory rather than a presenter: the selected id is read at each event, so handlers
    // connected once act on the playlist selected at that moment. A presenter stored here would
    // keep the id read while the page was being built. With nothing selected it gets a null QUuid.
    // The handlers copy the lambda, which holds only this, and their connections end with the
    // view.
    const auto presenter = [this] {
        return SavedPlaylistPresenter(m_model->vm(), m_model->playlistManager(),
                                      m_model->selectedPlaylistID().value_or(QUuid()));
    };
    connect(back, &QToolButton::clicked, this, [this] { m_model->setSelectedPlaylistID(std::nullopt); });
    connect(m_savedPlay, &QToolButton::clicked, this, [presenter] { presenter().playAll(); });
    connect(m_savedPlayAll, &QToolButton::clicked, this, [presenter] { presenter().playAll(); });
    connect(m_savedList, &LibraryListView::itemClicked, this, [presenter](int row) {
        if (plainClick())
            presenter().openItem(row);
    });
    connect(m_savedList, &LibraryListView::rowsMoveRequested, this,
            [presenter](const IndexSet& rows, int destination) { presenter().moveItems(rows, destination); });
    connect(m_savedList, &LibraryListView::rowsDeleteRequested, this,
            [presenter](const IndexSet& rows) { presenter().removeItems(rows); });
    return m_saved;
}

// Reads everything anew and relies on nothing from the previous call, so it can run after any
// change. Hidden pages are rewritten as well, so a page is already up to date when it is turned
// to.
void PlaylistSidebarView::refresh()
{
    switch (m_model->page()) {
    case PlaylistSidebarModel::Page::overview:
        m_pages->setCurrentWidget(m_overview);
        break;
    case PlaylistSidebarModel::Page::nowPlaying:
        m_pages->setCurrentWidget(m_nowPlaying);
        break;
    case PlaylistSidebarModel::Page::savedPlaylist:
        m_pages->setCurrentWidget(m_saved);
        break;
    }
    refreshOverview();
    refreshNowPlaying();
    refreshSavedPlaylist();
}

// Rebuilds the list in a fixed order: Now Playing, the section header, the favourites, then the
// user's playlists. With two user playlists that makes five rows, the playlists at indexes 3 and
// 4. The click and menu handlers look up the id at the row, so they do not depend on this order.
void PlaylistSidebarView::refreshOverview()
{
    QList<LibraryListRow> rows;
    LibraryListRow nowPlaying;
    // The queue is not a saved playlist, so its row carries a reserved id. The click handler can
    // then pass it to the model just as it passes a playlist's id.
    nowPlaying.id = SavedPlaylist::nowPlayingID();
    nowPlaying.symbol = QStringLiteral("play.circle.fill");
    nowPlaying.symbolTint = SidebarTint::accent;
    nowPlaying.title = tr3(QStringLiteral("Now Playing"), QStringLiteral("재생 중"), QStringLiteral("再生中"));
    nowPlaying.bold = true;
    nowPlaying.subtitle = m_model->nowPlayingTitle().value_or(QString());
    nowPlaying.captionSubtitle = true;
    nowPlaying.trailing = LocalizedText::itemCount(m_model->vm()->playlist().items.size());
    nowPlaying.chevron = true;
    rows.append(nowPlaying);

    // The URL stays the same in every language, while the title is translated.
    rows.append(LibraryListRow::header(tr3(QStringLiteral("Playlists"), QStringLiteral("재생목록"), QStringLiteral("プレイリスト")),
                                       QUrl(QStringLiteral("section:playlists"))));

    // The favourites and the user's playlists differ only in symbol and tint, so both go through
    // this helper.
    const auto playlistRow = [](const SavedPlaylist& playlist, const QString& symbol, SidebarTint tint) {
        LibraryListRow row;
        row.id = playlist.id;
        row.symbol = symbol;
        row.symbolTint = tint;
        row.title = playlist.name;
        row.trailing = LocalizedText::itemCount(playlist.items.size());
        row.chevron = true;
        return row;
    };
    rows.append(playlistRow(m_model->favoritesPlaylist(), QStringLiteral("star.fill"), SidebarTint::yellow));
    for (const SavedPlaylist& playlist : m_model->userPlaylists())
        rows.append(playlistRow(playlist, QStringLiteral("music.note.list"), SidebarTint::secondary));
    m_overviewList->listModel()->setRows(rows);
}

void PlaylistSidebarView::refreshNowPlaying()
{
    const Playlist& queue = m_model->vm()->playlist();
    m_queueCount->setText(LocalizedText::count(queue.items.size()));
    // Delete All is the menu's only entry, so the button is hidden while there is nothing to
    // delete.
    m_queueMenu->setVisible(!queue.items.isEmpty());
    QList<LibraryListRow> rows;
    // One list row is added for each presenter row, in the same order. The handlers rely on this,
    // since they hand list row numbers straight back to the presenter.
    for (const PlaylistRow& entry : NowPlayingPresenter(m_model->vm()).rows()) {
        LibraryListRow row;
        row.id = entry.item.id;
        row.symbol = entry.symbol();
        row.symbolTint = entry.isPlaying ? SidebarTint::accent : SidebarTint::tertiary;
        row.title = entry.item.title;
        row.bold = entry.isPlaying;
        row.trailing = entry.durationText().value_or(QString());
        rows.append(row);
    }
    // The selection is read before setRows and restored by id, because row numbers shift. If B is
    // selected at row 1 and A above it is removed, B's id still finds it at row 0.
    const QSet<QUuid> selected = m_queueList->selectedIDs();
    m_queueList->listModel()->setRows(rows);
    m_queueList->showSelection(selected);
    // The cast gives both branches a common type. The placeholder and the list are pointers to
    // different classes, which the conditional operator cannot combine by itself.
    m_queueMiddle->setCurrentWidget(rows.isEmpty() ? static_cast<QWidget*>(m_queuePlaceholder) : m_queueList);
}

// Also runs while another page is shown. There is then no playlist, so the name is emptied, the
// count is that of zero items, both play buttons are hidden and the blank area comes to the front.
void PlaylistSidebarView::refreshSavedPlaylist()
{
    const QUuid id = m_model->selectedPlaylistID().value_or(QUuid());
    const SavedPlaylistPresenter presenter(m_model->vm(), m_model->playlistManager(), id);
    // The page is checked too, because a selected id alone does not mean a saved playlist: the Now
    // Playing row of the overview sets one as well.
    const std::optional<SavedPlaylist> playlist =
        m_model->page() == PlaylistSidebarModel::Page::savedPlaylist ? presenter.playlist() : std::nullopt;
    const bool hasItems = playlist && !playlist->items.isEmpty();
    m_savedStar->setVisible(presenter.isFavorites());
    m_savedName->setText(playlist ? playlist->name : QString());
    m_savedCount->setText(LocalizedText::itemCount(playlist ? playlist->items.size() : 0));
    m_savedPlay->setVisible(hasItems);
    m_savedPlayAll->setVisible(hasItems);
    QList<LibraryListRow> rows;
    if (playlist) {
        for (const MediaItem& item : playlist->items) {
            LibraryListRow row;
            row.id = item.id;
            row.symbol = QStringLiteral("film");
            row.title = item.title;
            rows.append(row);
        }
    }
    // Taken before the rows are replaced and restored by id, as for the queue.
    const QSet<QUuid> selected = m_savedList->selectedIDs();
    m_savedList->listModel()->setRows(rows);
    m_savedList->showSelection(selected);
    QStackedLayout* middle = m_savedMiddle;
    if (!playlist) {
        middle->setCurrentWidget(m_savedEmptyArea);
    } else if (!hasItems) {
        // The symbol depends on which playlist is shown, so it is set here. The text is the same
        // for all and comes from retranslate.
        m_savedPlaceholder->setSymbol(presenter.emptySymbol());
        middle->setCurrentWidget(m_savedPlaceholder);
    } else {
        middle->setCurrentWidget(m_savedList);
    }
}

// Brings the dialog in line with the model in two steps: first close one whose flag has gone, then
// open one if a flag is set and none is open. Both can happen in one call: with a New Playlist
// dialog open, creating false and renaming true, the old dialog is closed and a Rename dialog
// takes its place. If both flags are set when a dialog is opened, renaming wins.
void PlaylistSidebarView::updateDialog()
{
    const bool creating = m_model->isCreatingPlaylist();
    const bool renaming = m_model->isRenaming();
    if (m_dialog && ((m_dialogIsRename && !renaming) || (!m_dialogIsRename && !creating))) {
        QInputDialog* closing = m_dialog;
        // The pointer is cleared and the connections are cut before hiding, so nothing the dialog
        // emits from here on can reach the model as a cancel. It is deleted later because this
        // call may come, by way of the model, from the dialog's own accepted or rejected signal,
        // with the dialog still on the call stack.
        m_dialog = nullptr;
        closing->disconnect(this);
        closing->hide();
        closing->deleteLater();
    }
    // A dialog that still matches its flag is left alone, so the text being typed survives other
    // model changes.
    if (m_dialog || !(creating || renaming))
        return;
    // Tells the next call which flag this dialog depends on. The handlers below capture renaming
    // by value for the same reason: a dialog keeps its kind for life.
    m_dialogIsRename = renaming;
    auto* dialog = new QInputDialog(this);
    dialog->setInputMode(QInputDialog::TextInput);
    dialog->setWindowTitle(renaming ? tr3(QStringLiteral("Rename"), QStringLiteral("이름 변경"), QStringLiteral("名前を変更"))
                                    : tr3(QStringLiteral("New Playlist"), QStringLiteral("새 재생목록"),
                                          QStringLiteral("新しいプレイリスト")));
    dialog->setLabelText(dialog->windowTitle());
    dialog->setOkButtonText(renaming ? tr3(QStringLiteral("OK"), QStringLiteral("확인"), QStringLiteral("OK"))
                                     : tr3(QStringLiteral("Create Playlist"), QStringLiteral("재생목록 만들기"),
                                           QStringLiteral("プレイリストを作成")));
    dialog->setCancelButtonText(tr3(QStringLiteral("Cancel"), QStringLiteral("취소"), QStringLiteral("キャンセル")));
    // Set before textValueChanged is connected, so the starting text is not written back to the
    // model.
    dialog->setTextValue(renaming ? m_model->renamingName() : m_model->newPlaylistName());
    // QInputDialog offers no placeholder setter, so its line edit is looked up among its children.
    // If none is found, the dialog simply has no hint.
    if (auto* field = dialog->findChild<QLineEdit*>())
        field->setPlaceholderText(tr3(QStringLiteral("Playlist Name"), QStringLiteral("재생목록 이름"), QStringLiteral("プレイリスト名")));
    // Each edit goes to the model at once, which is why the confirm calls below take no text.
    connect(dialog, &QInputDialog::textValueChanged, this, [this, renaming](const QString& text) {
        if (renaming)
            m_model->setRenamingName(text);
        else
            m_model->setNewPlaylistName(text);
    });
    // Accepting only informs the model. The dialog is released when the model reports its flag
    // cleared and updateDialog runs.
    connect(dialog, &QDialog::accepted, this, [this, renaming] {
        if (renaming)
            m_model->confirmRename();
        else
            m_model->confirmNewPlaylist();
    });
    // Escape and closing the window also end in rejected, so they reach the cancel calls as the
    // Cancel button does.
    connect(dialog, &QDialog::rejected, this, [this, renaming] {
        if (renaming)
            m_model->cancelRename();
        else
            m_model->cancelNewPlaylist();
    });
    m_dialog = dialog;
    // Unlike exec, open returns at once, so the outcome arrives through the connections above.
    dialog->open();
}

// Holds the texts that change only with the language. A new fixed label belongs here, while text
// inside rows or counts belongs in the refresh methods, which the last line runs.
void PlaylistSidebarView::retranslate()
{
    m_overviewTitle->setText(tr3(QStringLiteral("Playlists"), QStringLiteral("재생목록"), QStringLiteral("プレイリスト")));
    m_create->setToolTip(tr3(QStringLiteral("New Playlist"), QStringLiteral("새 재생목록"), QStringLiteral("新しいプレイリスト")));
    m_queueTitle->setText(tr3(QStringLiteral("Now Playing"), QStringLiteral("재생 중"), QStringLiteral("再生中")));
    m_addFiles->setToolTip(tr3(QStringLiteral("Add Files"), QStringLiteral("파일 추가"), QStringLiteral("ファイルを追加")));
    const QString emptyText =
        tr3(QStringLiteral("Add files to playlist"), QStringLiteral("파일을 추가하세요"), QStringLiteral("ファイルを追加してください"));
    m_queuePlaceholder->setText(emptyText);
    m_savedPlaceholder->setText(emptyText);
    const QString playAll = tr3(QStringLiteral("Play All"), QStringLiteral("전체 재생"), QStringLiteral("すべて再生"));
    m_savedPlay->setToolTip(playAll);
    m_savedPlayAll->setText(playAll);
    refresh();
}

// Qt sends move and drop events only for a drag that was accepted on entry.
void PlaylistSidebarView::dragEnterEvent(QDragEnterEvent* event)
{
    if (PlaylistDropDelegate::validateDrop(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

// Repeats the entry check, because each move event carries its own answer on whether a drop is
// possible.
void PlaylistSidebarView::dragMoveEvent(QDragMoveEvent* event)
{
    if (PlaylistDropDelegate::validateDrop(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

// The result of performDrop, not the earlier check, decides whether the drop is reported as taken.
void PlaylistSidebarView::dropEvent(QDropEvent* event)
{
    if (m_drop.performDrop(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}
