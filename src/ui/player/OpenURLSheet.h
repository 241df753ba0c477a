#pragma once

#include <QDialog>

class PlayerViewModel;
class QLabel;
class QLineEdit;
class QPushButton;

// The Open URL sheet: a field for a media address bound both ways to the model's
// `urlInputString`, Cancel and Open. It keeps nothing of its own: text left in the field when
// the sheet closes by other means is there again next time.
//
// Keys: Return or Enter without modifiers opens (from the field always, as submitting; with
// the focus elsewhere only while Open is enabled); Escape without modifiers cancels. Open is
// disabled while the text trimmed of white space is empty.
//
// The window presents it (window-modal, open()) while `isURLInputPresented` is true; Cancel and
// Open clear that flag, and so does closing the sheet's window.
class OpenURLSheet : public QDialog {
    Q_OBJECT
public:
    explicit OpenURLSheet(PlayerViewModel* vm, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_title; }
    QLabel* hintLabel() const { return m_hint; }
    QLineEdit* field() const { return m_field; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* openButton() const { return m_open; }

    // Cancel: empties the text, then ends the sheet.
    void cancel();
    // Open: hands the text to the model, then ends the sheet whether or not it opened.
    void submit();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void syncFromModel();
    void updateOpenEnabled();
    void retranslate();

    PlayerViewModel* m_vm;
    QLabel* m_title = nullptr;
    QLabel* m_hint = nullptr;
    QLineEdit* m_field = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_open = nullptr;
};
