/*
 * Lays out the Folder tab and redraws it from the presenter and the two models. Button clicks go
 * to the presenter, while selection and sort edits are stored in the sidebar model; the change
 * signals then bring the result back to the widgets. refresh() is the central step: it sets what
 * is visible, rebuilds the rows, restores the selection and picks the list or the placeholder
 * page. updateBar() and updateFolderName() are smaller steps that also run alone, on a selection
 * change and on a resize.
 */
#include "ui/library/FolderTabView.h"

#include "core/LocalizationManager.h"
#include "core/LocalizedText.h"
#include "core/PlaylistManager.h"
#include "playback/PlayerViewModel.h"
#include "ui/library/FolderTabPresenter.h"
#include "ui/library/LibraryListModel.h"
#include "ui/library/LibraryListView.h"
#include "ui/library/LibrarySidebarModel.h"
#include "ui/library/MenuEntries.h"
#include "ui/library/SegmentedControl.h"
#include "ui/library/SelectionActionsMenu.h"
#include "ui/library/SidebarPlaceholder.h"
#include "ui/library/SidebarStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

FolderTabView::FolderTabView(LibrarySidebarModel* sidebar, QWidget* parent) : QWidget(parent), m_sidebar(sidebar)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const QColor secondary = SidebarStyle::color(SidebarTint::secondary, this);
    const QColor ink = SidebarStyle::color(SidebarTint::primary, this);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 6, 12, 6);
    m_parent = SidebarStyle::symbolButton(QStringLiteral("chevron.left"), ink, this);
    m_folderSymbol = new QLabel(this);
    m_folderSymbol->setPixmap(SidebarStyle::symbol(QStringLiteral("folder.fill"), 13,
                                                   SidebarStyle::color(SidebarTint::accent, this), devicePixelRatioF()));
    m_folderName = new QLabel(this);
    m_folderName->setFont(SidebarStyle::caption(font()));
    m_folderName->setMinimumWidth(20);
    // The label's width comes from the layout and not from its text. Otherwise a long name could
    // widen the header, and a shortened one would change the very width it was shortened to.
    m_folderName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_refresh = SidebarStyle::symbolButton(QStringLiteral("arrow.clockwise"), ink, this);
    m_selectFolder = SidebarStyle::symbolButton(QStringLiteral("folder.badge.plus"), ink, this);
    header->addWidget(m_parent);
    header->addWidget(m_folderSymbol);
    header->addWidget(m_folderName, 1);
    header->addWidget(m_refresh);
    header->addWidget(m_selectFolder);
    column->addLayout(header);

    m_sortBar = new QWidget(this);
    auto* sortRow = new QHBoxLayout(m_sortBar);
    sortRow->setContentsMargins(12, 0, 12, 8);
    sortRow->setSpacing(10);
    m_sortCaption = new QLabel(m_sortBar);
    m_sortCaption->setFont(SidebarStyle::caption(font()));
    QPalette faint = m_sortCaption->palette();
    faint.setColor(QPalette::WindowText, secondary);
    m_sortCaption->setPalette(faint);
    m_sort = new SegmentedControl(m_sortBar);
    m_sort->setFont(SidebarStyle::caption(font()));
    sortRow->addWidget(m_sortCaption);
    sortRow->addWidget(m_sort, 1);
    column->addWidget(m_sortBar);
    column->addWidget(SidebarStyle::divider(this));

    // List and placeholder share one stacked area, so only one of them shows at a time and the
    // bars around it keep their place.
    auto* pagesHost = new QWidget(this);
    m_pages = new QStackedLayout(pagesHost);
    m_list = new LibraryListView(pagesHost);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_pages->addWidget(m_list);
    m_placeholder = new SidebarPlaceholder(pagesHost);
    m_pages->addWidget(m_placeholder);
    column->addWidget(pagesHost, 1);

    m_bottomDivider = SidebarStyle::divider(this);
    column->addWidget(m_bottomDivider);
    m_bottomBar = new QWidget(this);
    auto* bar = new QHBoxLayout(m_bottomBar);
    bar->setContentsMargins(12, 6, 12, 6);
    // The button gets a function instead of a finished list, so the entries are built from the
    // selection at the time it is called.
    m_selectionActions = MenuEntries::menuButton(
        m_bottomBar, SidebarStyle::icon(QStringLiteral("plus.circle"), SidebarStyle::color(SidebarTint::accent, this)),
        [this] { return m_sidebar->folder()->selectionActions(); });
    m_addAll = SidebarStyle::textButton(m_bottomBar);
    m_deselect = SidebarStyle::symbolButton(QStringLiteral("xmark.circle"), secondary, m_bottomBar);
    bar->addWidget(m_selectionActions);
    bar->addWidget(m_addAll);
    bar->addStretch(1);
    bar->addWidget(m_deselect);
    column->addWidget(m_bottomBar);

    FolderTabPresenter* presenter = sidebar->folder();
    connect(m_parent, &QToolButton::clicked, presenter, &FolderTabPresenter::navigateToParentFolder);
    connect(m_refresh, &QToolButton::clicked, presenter, &FolderTabPresenter::refreshFolder);
    connect(m_selectFolder, &QToolButton::clicked, presenter, &FolderTabPresenter::showFolderPicker);
    connect(m_deselect, &QToolButton::clicked, presenter, &FolderTabPresenter::clearLibraryFolder);
    connect(m_addAll, &QToolButton::clicked, presenter, &FolderTabPresenter::addAllDirectoryFiles);
    connect(m_sort, &SegmentedControl::activated, this, [this](int index) {
        // The segment's index is a position in allSorts(). With value(), an index outside that
        // list gives a default-constructed sort instead of an invalid access.
        m_sidebar->setDirectorySort(LibrarySidebarModel::allSorts().value(index));
    });
    connect(m_list, &LibraryListView::linkActivated, presenter, &FolderTabPresenter::openSubfolder);
    // The list's edit is combined with the selection stored in the model and written back there.
    // The rows are then updated by the selection signal connected below, the same path that a
    // selection set by the presenter takes.
    connect(m_list, &LibraryListView::selectionEdited, this, [this](const QSet<QUuid>& ids, bool extending) {
        m_sidebar->setSelectedDirectoryItemIDs(m_list->extendedSelection(ids, extending, m_sidebar->selectedDirectoryItemIDs()));
    });
    connect(m_list, &LibraryListView::rowContextMenuRequested, this, [this](int row, const QPoint& at) {
        const QUuid id = m_list->listModel()->rows().at(row).id;
        // The list also holds headers and subfolder links, so a row number is not a file's
        // position. With two subfolders, the first file sits at row 4, after a header, two links
        // and a second header. The file is therefore found by its id, and a row whose id matches
        // no file opens no menu.
        for (const DirectoryFileRow& file : m_sidebar->folder()->rows()) {
            if (file.item.id != id)
                continue;
            MenuEntries::popUp(this, file.contextMenu(), at);
            return;
        }
    });
    connect(sidebar, &LibrarySidebarModel::selectedDirectoryItemIDsChanged, this, [this] {
        m_list->showSelection(m_sidebar->selectedDirectoryItemIDs());
        updateBar();
    });
    // A new order moves the rows, so the list is rebuilt besides marking the segment. This also
    // covers a sort changed from outside this view.
    connect(sidebar, &LibrarySidebarModel::directorySortChanged, this, [this] {
        m_sort->setCurrentIndex(int(LibrarySidebarModel::allSorts().indexOf(m_sidebar->directorySort())));
        refresh();
    });
    PlayerViewModel* vm = sidebar->vm();
    // The braced list needs all its signals to have the same pointer type; a signal with other
    // parameters must be connected separately. playlistChanged is among them because the current
    // file's mark comes from the play queue.
    for (auto signal : {&PlayerViewModel::selectedDirectoryURLChanged, &PlayerViewModel::rootDirectoryURLChanged,
                        &PlayerViewModel::directoryFilesChanged, &PlayerViewModel::directorySubfoldersChanged,
                        &PlayerViewModel::playlistChanged})
        connect(vm, signal, this, &FolderTabView::refresh);
    connect(sidebar->playlistManager(), &PlaylistManager::playlistsChanged, this, &FolderTabView::refresh);
    connect(&LocalizationManager::shared(), &LocalizationManager::currentLanguageChanged, this,
            &FolderTabView::retranslate);
    // This also does the first fill, since retranslate() ends with refresh(). It has to come after
    // all widgets are created, because both methods use them without checking.
    retranslate();
}

bool FolderTabView::showsList() const
{
    return m_pages->currentWidget() == m_list;
}

void FolderTabView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The name was shortened for the old width, so it is worked out again from the full name.
    updateFolderName();
}

void FolderTabView::refresh()
{
    FolderTabPresenter* presenter = m_sidebar->folder();
    const FolderTabPresenter::DisplayState state = presenter->displayState();
    const bool hasFolder = state != FolderTabPresenter::DisplayState::noFolder;
    // Depends on the view model's own answer and not on hasFolder, as a chosen folder may have no
    // parent that can be shown.
    m_parent->setVisible(presenter->canNavigateToParentFolder());
    m_folderSymbol->setVisible(hasFolder);
    m_refresh->setVisible(hasFolder);
    m_sortBar->setVisible(hasFolder);
    m_bottomDivider->setVisible(hasFolder);
    m_bottomBar->setVisible(hasFolder);
    updateFolderName();

    QList<LibraryListRow> rows;
    const QList<QUrl> subfolders = presenter->subfolders();
    // A section's header is added only when the section has rows, so an empty one leaves no
    // heading behind.
    if (!subfolders.isEmpty()) {
        rows.append(LibraryListRow::header(LocalizedText::folderCount(subfolders.size()), QUrl(QStringLiteral("section:folders"))));
        for (const QUrl& url : subfolders) {
            LibraryListRow link;
            link.kind = LibraryListRow::Kind::link;
            link.url = url;
            link.symbol = QStringLiteral("folder.fill");
            link.symbolTint = SidebarTint::orange;
            QString path = url.path();
            // Same rule as for the header's folder name: "/media/shows/" is cut to "/media/shows"
            // and titled "shows".
            while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
                path.chop(1);
            link.title = path.section(QLatin1Char('/'), -1);
            link.chevron = true;
            rows.append(link);
        }
    }
    // The presenter's rows are already sorted, so they are appended in the order in which they
    // would be played.
    const QList<DirectoryFileRow> files = presenter->rows();
    if (!files.isEmpty()) {
        rows.append(LibraryListRow::header(LocalizedText::fileCount(files.size()), QUrl(QStringLiteral("section:files"))));
        for (const DirectoryFileRow& file : files) {
            LibraryListRow look;
            look.id = file.item.id;
            look.symbol = file.symbol();
            look.symbolTint = file.isCurrentFile ? SidebarTint::accent : SidebarTint::secondary;
            look.title = file.item.title;
            look.bold = file.isCurrentFile;
            look.star = file.isFavorite;
            look.badge = file.sizeText();
            rows.append(look);
        }
    }
    m_list->listModel()->setRows(rows);
    // Comes after setRows(), so the selection is applied to the new rows and not to the ones just
    // replaced.
    m_list->showSelection(m_sidebar->selectedDirectoryItemIDs());
    if (state == FolderTabPresenter::DisplayState::entries) {
        m_pages->setCurrentWidget(m_list);
    } else {
        // The placeholder's symbol and text are set on each pass, because the same page serves
        // both the missing folder and the empty one, and its text must follow the language.
        m_pages->setCurrentWidget(m_placeholder);
        const bool none = state == FolderTabPresenter::DisplayState::noFolder;
        m_placeholder->setSymbol(none ? QStringLiteral("folder") : QStringLiteral("doc.questionmark"));
        m_placeholder->setText(none ? tr3(QStringLiteral("Select a folder to\ndisplay playable files"),
                                          QStringLiteral("폴더를 선택하면\n재생 가능한 파일을 표시합니다"),
                                          QStringLiteral("フォルダを選択すると\n再生可能なファイルを表示します"))
                                    : tr3(QStringLiteral("No playable files found"),
                                          QStringLiteral("재생 가능한 파일이 없습니다"),
                                          QStringLiteral("再生可能なファイルがありません")));
    }
    updateBar();
}

void FolderTabView::updateBar()
{
    // The selection menu and the add-all button take turns: with 0 rows selected only the latter
    // shows, with 1 or more only the former.
    const qsizetype selected = m_sidebar->selectedDirectoryItemIDs().size();
    m_selectionActions->setVisible(selected > 0);
    m_selectionActions->setText(SelectionActionsMenu::title(selected));
    m_addAll->setVisible(selected == 0);
    // In a folder with subfolders but no files the button stays visible but is disabled, as there
    // is nothing to queue.
    m_addAll->setEnabled(!m_sidebar->vm()->directoryFiles().isEmpty());
}

void FolderTabView::updateFolderName()
{
    const QString name = m_sidebar->folder()->folderName();
    const bool hasFolder = m_sidebar->vm()->selectedDirectoryURL().has_value();
    QPalette palette = m_folderName->palette();
    // The hint shown without a folder uses the secondary colour, to set it apart from a real name.
    palette.setColor(QPalette::WindowText,
                     SidebarStyle::color(hasFolder ? SidebarTint::primary : SidebarTint::secondary, this));
    m_folderName->setPalette(palette);
    const QString text = hasFolder ? name
                                   : tr3(QStringLiteral("Select a folder"), QStringLiteral("폴더를 선택하세요"),
                                         QStringLiteral("フォルダを選択してください"));
    // A long folder name is shortened in the middle.
    const int width = qMax(20, m_folderName->width());
    // The width has a floor of 20, matching the label's minimum, so a label not yet laid out still
    // gets a usable value. The hint is not shortened.
    m_folderName->setText(hasFolder ? m_folderName->fontMetrics().elidedText(text, Qt::ElideMiddle, width) : text);
    // The tooltip holds the full name, which may be cut in the label.
    m_folderName->setToolTip(hasFolder ? name : QString());
}

void FolderTabView::retranslate()
{
    m_parent->setToolTip(tr3(QStringLiteral("Parent Folder"), QStringLiteral("상위 폴더"), QStringLiteral("親フォルダ")));
    m_refresh->setToolTip(tr3(QStringLiteral("Refresh"), QStringLiteral("새로 고침"), QStringLiteral("更新")));
    m_selectFolder->setToolTip(tr3(QStringLiteral("Select Folder"), QStringLiteral("폴더 선택"), QStringLiteral("フォルダ選択")));
    m_deselect->setToolTip(tr3(QStringLiteral("Deselect Folder"), QStringLiteral("폴더 선택 해제"),
                               QStringLiteral("フォルダ選択を解除")));
    m_sortCaption->setText(tr3(QStringLiteral("Sort"), QStringLiteral("정렬"), QStringLiteral("並び替え")));
    m_addAll->setText(tr3(QStringLiteral("Add All to Playlist"), QStringLiteral("전체 재생목록에 추가"),
                          QStringLiteral("すべてプレイリストに追加")));
    // Titles are added in the order of allSorts(), which the click handler and setCurrentIndex()
    // also rely on. Another order here would make a segment choose a different sort than its title
    // says.
    QStringList sorts;
    for (LibrarySidebarModel::DirectorySort sort : LibrarySidebarModel::allSorts())
        sorts.append(LibrarySidebarModel::title(sort));
    m_sort->setTitles(sorts);
    // Set again after the titles are replaced, so the marked segment matches the stored sort.
    m_sort->setCurrentIndex(int(LibrarySidebarModel::allSorts().indexOf(m_sidebar->directorySort())));
    // Section headers, the folder hint and the placeholder contain translated text too, and they
    // are built in refresh().
    refresh();
}
