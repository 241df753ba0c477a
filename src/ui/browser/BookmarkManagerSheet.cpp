/*
 * Shows the model's bookmarks as a scrolling list of rows, or a placeholder label when there are
 * none. Rows hold no state of their own: a button calls the model or opens an editor, the model
 * answers with bookmarksChanged, and rebuild() throws the rows away and makes new ones. A language
 * change takes the same road through retranslate(), because the row buttons carry translated
 * texts.
 */
#include "ui/browser/BookmarkManagerSheet.h"

#include "browser/WebBrowserViewModel.h"
#include "core/LocalizationManager.h"
#include "ui/browser/BookmarkEditorSheet.h"
#include "ui/browser/BrowserSheetParts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

BookmarkManagerSheet::BookmarkManagerSheet(WebBrowserViewModel* browser, QWidget* parent)
    : QDialog(parent), m_browser(browser)
{
    setObjectName(QStringLiteral("bookmarkManagerSheet"));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(540, 360);

    m_header = BrowserSheetParts::managerHeader(this, QStringLiteral("addCurrentPage"));

    m_empty = new QLabel(this);
    m_empty->setObjectName(QStringLiteral("emptyState"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setForegroundRole(QPalette::PlaceholderText);
    m_listHost = new QWidget;
    m_list = new QVBoxLayout(m_listHost);
    // This stretch stays for the life of the list and keeps the rows at the top. rebuild() counts
    // on it being the last item.
    m_list->addStretch(1);
    QScrollArea* scroll = BrowserSheetParts::scrollArea(this, m_listHost);
    BrowserSheetParts::layOutManager(this, m_header.layout, {m_empty, scroll});
    // The scroll area has no member of its own, so it is kept as a property on its content widget.
    // It is stored as QObject*, and rebuild() must read it back as that same type.
    m_listHost->setProperty("scroll", QVariant::fromValue<QObject*>(scroll));

    connect(m_header.action, &QPushButton::clicked, this, [this] {
        m_editor = new BookmarkEditorSheet(m_browser, BookmarkEditorMode::newCurrentPage(), this);
        // The editor frees itself on closing, and m_editor, a QPointer, then becomes null without
        // further work. open() returns at once, so nothing after it may expect a result.
        m_editor->setAttribute(Qt::WA_DeleteOnClose);
        m_editor->open();
    });
    connect(m_browser, &WebBrowserViewModel::bookmarksChanged, this, &BookmarkManagerSheet::rebuild);
    // The add button depends on the active tab, on that tab's address and on the address text, so
    // a change in any of the three has to re-evaluate it.
    connect(m_browser, &WebBrowserViewModel::activeTabChanged, this, &BookmarkManagerSheet::updateAddCurrentPage);
    connect(m_browser, &WebBrowserViewModel::tabChanged, this, &BookmarkManagerSheet::updateAddCurrentPage);
    connect(m_browser, &WebBrowserViewModel::urlStringChanged, this, &BookmarkManagerSheet::updateAddCurrentPage);
    connect(&LocalizationManager::shared(), &LocalizationManager::currentLanguageChanged, this, &BookmarkManagerSheet::retranslate);
    retranslate();
}

QList<QWidget*> BookmarkManagerSheet::rows() const
{
    return BrowserSheetParts::rowsOf(m_list);
}

void BookmarkManagerSheet::updateAddCurrentPage()
{
    const BrowserTab* tab = m_browser->activeTab();
    const bool hasPage = tab && tab->currentURL();
    // Matches what the editor can prefill: the page's address, or else the address text. With
    // neither, there is nothing to add and the button is disabled.
    m_header.action->setEnabled(hasPage || !m_browser->urlString().isEmpty());
}

void BookmarkManagerSheet::retranslate()
{
    BrowserSheetParts::setHeaderTexts(this, m_header, QStringLiteral("★"),
                                      tr3(QStringLiteral("Favorites"), QStringLiteral("즐겨찾기"), QStringLiteral("お気に入り")),
                                      tr3(QStringLiteral("Add Current Page"), QStringLiteral("현재 페이지 추가"), QStringLiteral("現在のページを追加")));
    m_empty->setText(QStringLiteral("★\n") + tr3(QStringLiteral("No favorites registered"), QStringLiteral("등록된 즐겨찾기가 없습니다"),
                                                QStringLiteral("登録されたお気に入りはありません")));
    rebuild();
}

void BookmarkManagerSheet::rebuild()
{
    // The last item is the list's stretch.
    BrowserSheetParts::clearRows(m_list, 1);
    const QList<BrowserBookmark> bookmarks = m_browser->bookmarks();
    int index = 0;
    for (const BrowserBookmark& bookmark : bookmarks) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("bookmarkRow"));
        auto* title = new QLabel(bookmark.title, row);
        title->setObjectName(QStringLiteral("title"));
        // Titles can come from web pages. As plain text, a title such as "<b>News</b>" shows its
        // characters instead of being rendered as markup.
        title->setTextFormat(Qt::PlainText);
        auto* url = new QLabel(bookmark.url.toString(QUrl::FullyEncoded), row);
        url->setObjectName(QStringLiteral("address"));
        url->setTextFormat(Qt::PlainText);
        url->setForegroundRole(QPalette::PlaceholderText);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(4);
        texts->addWidget(title);
        texts->addWidget(url);
        auto* open = new QPushButton(tr3(QStringLiteral("Open"), QStringLiteral("열기"), QStringLiteral("開く")), row);
        open->setObjectName(QStringLiteral("open"));
        // Push buttons in a dialog are auto-default, so without this the Enter key could trigger a
        // row's Open.
        open->setAutoDefault(false);
        const BrowserSheetParts::RowButtons rowButtons = BrowserSheetParts::rowButtons(row);
        QPushButton* edit = rowButtons.edit;
        QPushButton* remove = rowButtons.remove;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(16, 4, 16, 4);
        line->addLayout(texts, 1);
        line->addWidget(open);
        line->addWidget(edit);
        line->addWidget(remove);
        // The handlers run long after this loop has ended, so they capture copies and not
        // references to the loop variable.
        const QUuid id = bookmark.id;
        const QUrl address = bookmark.url;
        connect(open, &QPushButton::clicked, this, [this, address] {
            m_browser->navigate(address);
            accept();
        });
        connect(edit, &QPushButton::clicked, this, [this, bookmark] {
            m_editor = new BookmarkEditorSheet(m_browser, BookmarkEditorMode::edit(bookmark), this);
            m_editor->setAttribute(Qt::WA_DeleteOnClose);
            m_editor->open();
        });
        connect(remove, &QPushButton::clicked, this, [this, id] { m_browser->deleteBookmark(id); });
        // Rows go in ahead of the stretch: with three bookmarks they take positions 0, 1 and 2,
        // and the stretch ends up at 3.
        m_list->insertWidget(index++, row);
    }
    const bool empty = bookmarks.isEmpty();
    m_empty->setVisible(empty);
    qobject_cast<QWidget*>(m_listHost->property("scroll").value<QObject*>())->setVisible(!empty);
    updateAddCurrentPage();
}
