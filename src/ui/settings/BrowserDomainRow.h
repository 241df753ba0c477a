#pragma once

#include "browser/WebBrowserViewModel.h"

#include <QColor>
#include <QWidget>

class CapsuleFrame;
class QLabel;
class QPushButton;

// One domain the browser has in play (a page host of an open tab or the host of a detected
// medium): the domain, a badge (the first that applies: "Current Tab", "Allow", "Block",
// "Unclassified"), the tab and detection counts, and at the right edge the buttons its status
// offers: Allow unless allowed, Block unless blocked, Remove unless unclassified. The buttons
// act on the browser model with the row's exact domain; the pane hands a new summary in after
// every change (`setSummary`), so the row keeps no state of its own.
class BrowserDomainRow : public QWidget {
    Q_OBJECT
public:
    using Summary = WebBrowserViewModel::DomainSummary;

    BrowserDomainRow(const Summary& domain, WebBrowserViewModel* browserVM, QWidget* parent = nullptr);

    const Summary& summary() const { return m_domain; }
    void setSummary(const Summary& domain);

    // The badge's text and colour for a summary, in the current language.
    static QString badgeText(const Summary& domain);
    static QColor badgeColor(const Summary& domain, const QWidget* widget);

    QLabel* domainLabel() const { return m_name; }
    QLabel* badge() const { return m_badge; }
    QLabel* countsLabel() const { return m_counts; }
    QPushButton* allowButton() const { return m_allow; }
    QPushButton* blockButton() const { return m_block; }
    QPushButton* removeButton() const { return m_remove; }

    void retranslate();

private:
    Summary m_domain;
    WebBrowserViewModel* m_browserVM;
    QLabel* m_name = nullptr;
    CapsuleFrame* m_badgeFrame = nullptr;
    QLabel* m_badge = nullptr;
    QLabel* m_counts = nullptr;
    QPushButton* m_allow = nullptr;
    QPushButton* m_block = nullptr;
    QPushButton* m_remove = nullptr;
};
