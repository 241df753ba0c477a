#pragma once

#include "ui/browser/BrowserSheetParts.h"

#include <QDialog>
#include <QPointer>

class DomainRuleEditorSheet;
class QLabel;
class QPushButton;
class QVBoxLayout;
class WebBrowserViewModel;

// The allow/block manager: both lists in two sections, each domain with Edit and Delete,
// "Add Current Domain" while the open page has a host, and the editor presented over it.
class DomainRuleManagerSheet : public QDialog {
    Q_OBJECT
public:
    explicit DomainRuleManagerSheet(WebBrowserViewModel* browser, QWidget* parent = nullptr);

    QPushButton* addCurrentDomainButton() const { return m_header.action; }
    QPushButton* closeButton() const { return m_header.close; }
    // The rows of one section (object name "domainRow", label "domain", buttons "edit", "delete").
    QList<QWidget*> allowedRows() const;
    QList<QWidget*> blockedRows() const;
    QLabel* allowedEmptyLine() const { return m_allowedEmpty; }
    QLabel* blockedEmptyLine() const { return m_blockedEmpty; }
    DomainRuleEditorSheet* editor() const { return m_editor; }

private:
    void rebuild();
    void retranslate();
    void updateAddCurrentDomain();
    void fillSection(QVBoxLayout* section, const QStringList& domains, bool allowed);
    void openEditor(QWidget* editor);

    WebBrowserViewModel* m_browser;
    BrowserSheetParts::ManagerHeader m_header;
    QLabel* m_allowedTitle = nullptr;
    QLabel* m_blockedTitle = nullptr;
    QLabel* m_allowedEmpty = nullptr;
    QLabel* m_blockedEmpty = nullptr;
    QVBoxLayout* m_allowed = nullptr;
    QVBoxLayout* m_blocked = nullptr;
    QPointer<DomainRuleEditorSheet> m_editor;
};
