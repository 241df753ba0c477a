#pragma once

#include "browser/DomainRules.h"
#include "ui/browser/BrowserEditorModes.h"
#include "ui/browser/BrowserSheetParts.h"

#include <QDialog>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class WebBrowserViewModel;

// The domain-rule editor: one domain with its list (allow or block), to add a rule, rename it
// within its list, move it to the other list, or delete it. Every change goes through the
// browser model's rule operations; a refused save shows one red line and keeps the sheet open.
class DomainRuleEditorSheet : public QDialog {
    Q_OBJECT
public:
    DomainRuleEditorSheet(WebBrowserViewModel* browser, DomainRuleEditorMode mode, QWidget* parent = nullptr);

    QLineEdit* domainField() const { return m_domain; }
    // The two segments of the category picker.
    QToolButton* allowOption() const { return m_allow; }
    QToolButton* blockOption() const { return m_block; }
    QLabel* errorLabel() const { return m_error; }
    QPushButton* saveButton() const { return m_buttons.save; }
    QPushButton* deleteButton() const { return m_buttons.remove; }
    DomainRules::Status ruleType() const;

    void loadInitialValues();
    // True when the sheet closed.
    bool save();

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool saveNew(const QString& text, DomainRules::Status type);
    void refuse();
    void retranslate();

    WebBrowserViewModel* m_browser;
    DomainRuleEditorMode m_mode;
    QLabel* m_heading = nullptr;
    QLabel* m_categoryLabel = nullptr;
    QToolButton* m_allow = nullptr;
    QToolButton* m_block = nullptr;
    QLineEdit* m_domain = nullptr;
    QLabel* m_error = nullptr;
    BrowserSheetParts::EditorButtons m_buttons;
};
