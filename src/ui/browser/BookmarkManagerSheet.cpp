#include "ui/browser/BookmarkManagerSheet.h"

#include "browser/WebBrowserViewModel.h"
#include "core/LocalizationManager.h"
#include "ui/browser/BookmarkEditorSheet.h"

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

    m_heading = new QLabel(this);
    QFont headline = m_heading->font();
    headline.setBold(true);
    m_heading->setFont(headline);
    m_addCurrent = new QPushButton(this);
    m_addCurrent->setObjectName(QStringLiteral("addCurrentPage"));
    m_addCurrent->setAutoDefault(false);
    m_close = new QPushButton(this);
    m_close->setObjectName(QStringLiteral("close"));
    m_close->setAutoDefault(false);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 16, 16, 16);
    header->addWidget(m_heading);
    header->addStretch(1);
    header->addWidget(m_addCurrent);
    header->addWidget(m_close);

    m_empty = new QLabel(this);
    m_empty->setObjectName(QStringLiteral("emptyState"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setForegroundRole(QPalette::PlaceholderText);
    m_listHost = new QWidget;
    m_list = new QVBoxLayout(m_listHost);
    m_list->addStretch(1);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(m_listHost);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(header);
    column->addWidget(divider);
    column->addWidget(m_empty, 1);
    column->addWidget(scroll, 1);
    m_listHost->setProperty("scroll", QVariant::fromValue<QObject*>(scroll));

    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_addCurrent, &QPushButton::clicked, this, [this] {
        m_editor = new BookmarkEditorSheet(m_browser, BookmarkEditorMode::newCurrentPage(), this);
        m_editor->setAttribute(Qt::WA_DeleteOnClose);
        m_editor->open();
    });
    connect(m_browser, &WebBrowserViewModel::bookmarksChanged, this, &BookmarkManagerSheet::rebuild);
    connect(m_browser, &WebBrowserViewModel::activeTabChanged, this, &BookmarkManagerSheet::updateAddCurrentPage);
    connect(m_browser, &WebBrowserViewModel::tabChanged, this, &BookmarkManagerSheet::updateAddCurrentPage);
    connect(m_browser, &WebBrowserViewModel::urlStringChanged, this, &BookmarkManagerSheet::updateAddCurrentPage);
    connect(&LocalizationManager::shared(), &LocalizationManager::currentLanguageChanged, this, &BookmarkManagerSheet::retranslate);
    retranslate();
}

QList<QWidget*> BookmarkManagerSheet::rows() const
{
    QList<QWidget*> out;
    for (int i = 0; i < m_list->count(); ++i) {
        if (QWidget* row = m_list->itemAt(i)->widget())
            out.append(row);
    }
    return out;
}

void BookmarkManagerSheet::updateAddCurrentPage()
{
    const BrowserTab* tab = m_browser->activeTab();
    const bool hasPage = tab && tab->currentURL();
    m_addCurrent->setEnabled(hasPage || !m_browser->urlString().isEmpty());
}

void BookmarkManagerSheet::retranslate()
{
    m_heading->setText(QStringLiteral("★ ") + tr3(QStringLiteral("Favorites"), QStringLiteral("즐겨찾기"), QStringLiteral("お気に入り")));
    setWindowTitle(tr3(QStringLiteral("Favorites"), QStringLiteral("즐겨찾기"), QStringLiteral("お気に入り")));
    m_addCurrent->setText(tr3(QStringLiteral("Add Current Page"), QStringLiteral("현재 페이지 추가"), QStringLiteral("現在のページを追加")));
    m_close->setText(tr3(QStringLiteral("Close"), QStringLiteral("닫기"), QStringLiteral("閉じる")));
    m_empty->setText(QStringLiteral("★\n") + tr3(QStringLiteral("No favorites registered"), QStringLiteral("등록된 즐겨찾기가 없습니다"),
                                                QStringLiteral("登録されたお気に入りはありません")));
    rebuild();
}

void BookmarkManagerSheet::rebuild()
{
    while (m_list->count() > 1) {
        QLayoutItem* item = m_list->takeAt(0);
        // Later: this may run inside a click of one of the row's own buttons.
        if (QWidget* old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    const QList<BrowserBookmark> bookmarks = m_browser->bookmarks();
    int index = 0;
    for (const BrowserBookmark& bookmark : bookmarks) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("bookmarkRow"));
        auto* title = new QLabel(bookmark.title, row);
        title->setObjectName(QStringLiteral("title"));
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
        auto* edit = new QPushButton(tr3(QStringLiteral("Edit"), QStringLiteral("수정"), QStringLiteral("編集")), row);
        edit->setObjectName(QStringLiteral("edit"));
        auto* remove = new QPushButton(tr3(QStringLiteral("Delete"), QStringLiteral("삭제"), QStringLiteral("削除")), row);
        remove->setObjectName(QStringLiteral("delete"));
        remove->setFlat(true);
        for (QPushButton* button : {open, edit, remove})
            button->setAutoDefault(false);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(16, 4, 16, 4);
        line->addLayout(texts, 1);
        line->addWidget(open);
        line->addWidget(edit);
        line->addWidget(remove);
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
        m_list->insertWidget(index++, row);
    }
    const bool empty = bookmarks.isEmpty();
    m_empty->setVisible(empty);
    qobject_cast<QWidget*>(m_listHost->property("scroll").value<QObject*>())->setVisible(!empty);
    updateAddCurrentPage();
}
