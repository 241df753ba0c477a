#pragma once

#include "ui/browser/BrowserSheetParts.h"

#include <QDialog>
#include <QPointer>

class BookmarkEditorSheet;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;
class WebBrowserViewModel;

// The favourites manager: every favourite with Open, Edit and Delete, "Add Current Page", and
// the editor presented over it. It follows the model's list as it changes.
class BookmarkManagerSheet : public QDialog {
    Q_OBJECT
public:
    explicit BookmarkManagerSheet(WebBrowserViewModel* browser, QWidget* parent = nullptr);

    QPushButton* addCurrentPageButton() const { return m_header.action; }
    QPushButton* closeButton() const { return m_header.close; }
    QLabel* emptyState() const { return m_empty; }
    // The rows, in the model's order (object name "bookmarkRow"; buttons "open", "edit", "delete").
    QList<QWidget*> rows() const;
    // The nested editor while it is shown.
    BookmarkEditorSheet* editor() const { return m_editor; }

private:
    void rebuild();
    void retranslate();
    void updateAddCurrentPage();

    WebBrowserViewModel* m_browser;
    BrowserSheetParts::ManagerHeader m_header;
    QLabel* m_empty = nullptr;
    QWidget* m_listHost = nullptr;
    QVBoxLayout* m_list = nullptr;
    QPointer<BookmarkEditorSheet> m_editor;
};
