/*
 * Builds a dialog with two text fields that serves two modes, fixed by the mode passed at
 * construction. The fields are filled when the dialog is shown, and save() hands their text as
 * typed to the browser model, whose boolean answer decides between closing and showing the error
 * line. Deleting also goes through the model, by the stored id. The fixed texts are set in
 * retranslate(), once at the end of construction and again at each language change.
 */
#include "ui/browser/BookmarkEditorSheet.h"

#include "browser/WebBrowserViewModel.h"
#include "core/LocalizationManager.h"
#include "ui/browser/BrowserSheetParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

BookmarkEditorSheet::BookmarkEditorSheet(WebBrowserViewModel* browser, BookmarkEditorMode mode, QWidget* parent)
    : QDialog(parent), m_browser(browser), m_mode(std::move(mode))
{
    setObjectName(QStringLiteral("bookmarkEditorSheet"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(420);

    m_heading = BrowserSheetParts::heading(this);
    m_title = new QLineEdit(this);
    m_title->setObjectName(QStringLiteral("name"));
    m_url = new QLineEdit(this);
    m_url->setObjectName(QStringLiteral("url"));
    m_error = BrowserSheetParts::errorLine(this);

    m_buttons = BrowserSheetParts::editorButtons(this);
    // The button exists in both modes and is only hidden when adding, since there is no stored
    // entry to delete yet.
    m_buttons.remove->setVisible(m_mode.kind == BookmarkEditorMode::Kind::edit);
    QVBoxLayout* column = BrowserSheetParts::editorColumn(this);
    column->addWidget(m_heading);
    column->addWidget(m_title);
    column->addWidget(m_url);
    column->addWidget(m_error);
    column->addLayout(m_buttons.layout);

    connect(m_buttons.save, &QPushButton::clicked, this, &BookmarkEditorSheet::save);
    connect(m_buttons.remove, &QPushButton::clicked, this, [this] {
        // Uses the id from the mode, so whatever has been typed into the fields has no bearing on
        // what is deleted.
        m_browser->deleteBookmark(m_mode.bookmark.id);
        accept();
    });
    connect(&LocalizationManager::shared(), &LocalizationManager::currentLanguageChanged, this, &BookmarkEditorSheet::retranslate);
    // Has to follow the creation of the widgets, because it writes to the heading, both fields and
    // the buttons.
    retranslate();
}

void BookmarkEditorSheet::retranslate()
{
    const bool editing = m_mode.kind == BookmarkEditorMode::Kind::edit;
    m_heading->setText(editing ? tr3(QStringLiteral("Edit Favorite"), QStringLiteral("즐겨찾기 수정"), QStringLiteral("お気に入り編集"))
                               : tr3(QStringLiteral("Add Favorite"), QStringLiteral("즐겨찾기 추가"), QStringLiteral("お気に入り追加")));
    setWindowTitle(m_heading->text());
    m_title->setPlaceholderText(tr3(QStringLiteral("Name"), QStringLiteral("이름"), QStringLiteral("名前")));
    m_url->setPlaceholderText(QStringLiteral("URL"));
    BrowserSheetParts::setEditorButtonTexts(m_buttons);
    // Set after the shared button texts, so that the mode's own label is the one that stays.
    m_buttons.save->setText(editing ? tr3(QStringLiteral("Save"), QStringLiteral("저장"), QStringLiteral("保存"))
                            : tr3(QStringLiteral("Register"), QStringLiteral("등록"), QStringLiteral("登録")));
}

void BookmarkEditorSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    loadInitialValues();
}

void BookmarkEditorSheet::loadInitialValues()
{
    if (m_mode.kind == BookmarkEditorMode::Kind::edit) {
        m_title->setText(m_mode.bookmark.title);
        m_url->setText(m_mode.bookmark.url.toString(QUrl::FullyEncoded));
        return;
    }
    // Without a tab the name starts empty. Without a page address the URL field falls back to the
    // model's address text, so a half-typed "example.com" in the address bar is offered as it
    // stands.
    const BrowserTab* tab = m_browser->activeTab();
    m_title->setText(tab ? tab->title() : QString());
    if (tab && tab->currentURL())
        m_url->setText(tab->currentURL()->toString(QUrl::FullyEncoded));
    else
        m_url->setText(m_browser->urlString());
}

void BookmarkEditorSheet::save()
{
    const bool saved = m_mode.kind == BookmarkEditorMode::Kind::edit
        ? m_browser->updateBookmark(m_mode.bookmark.id, m_title->text(), m_url->text())
        : m_browser->addBookmark(m_title->text(), m_url->text());
    if (saved) {
        accept();
        return;
    }
    // The text keeps the language it was set in.
    m_error->setText(tr3(QStringLiteral("Please enter a valid URL."), QStringLiteral("유효한 URL을 입력하세요."),
                         QStringLiteral("有効なURLを入力してください。")));
    m_error->show();
}
