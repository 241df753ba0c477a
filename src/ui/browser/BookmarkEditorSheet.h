#pragma once

#include "ui/browser/BrowserEditorModes.h"
#include "ui/browser/BrowserSheetParts.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class WebBrowserViewModel;

// The favourite editor: the name and address of the open page (to add it) or of a stored
// favourite (to edit or delete it). Saving goes through the browser model, which validates;
// a refused address shows one red line and keeps the sheet open with the typed texts.
class BookmarkEditorSheet : public QDialog {
    Q_OBJECT
public:
    BookmarkEditorSheet(WebBrowserViewModel* browser, BookmarkEditorMode mode, QWidget* parent = nullptr);

    QLineEdit* titleField() const { return m_title; }
    QLineEdit* urlField() const { return m_url; }
    QLabel* errorLabel() const { return m_error; }
    QPushButton* saveButton() const { return m_buttons.save; }
    QPushButton* deleteButton() const { return m_buttons.remove; }
    QPushButton* cancelButton() const { return m_buttons.cancel; }

    // Fills both fields from the mode (run when the sheet is shown).
    void loadInitialValues();
    void save();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void retranslate();

    WebBrowserViewModel* m_browser;
    BookmarkEditorMode m_mode;
    bool m_hasError = false;
    QLabel* m_heading = nullptr;
    QLineEdit* m_title = nullptr;
    QLineEdit* m_url = nullptr;
    QLabel* m_error = nullptr;
    BrowserSheetParts::EditorButtons m_buttons;
};
