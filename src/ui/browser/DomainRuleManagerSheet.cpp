/*
 * Shows the allow and block lists as two sections of rows and refreshes them from the browser
 * model. The row buttons and the header button don't touch the widgets themselves: they call the
 * model or open an editor on it, and the sheet redraws when the model emits settingsChanged. A
 * language change takes a longer path, since retranslate() sets the fixed texts and then ends in
 * the same rebuild(). The header button follows the active tab through its own, lighter update,
 * which leaves the rows alone.
 */
#include "ui/browser/DomainRuleManagerSheet.h"

#include "browser/WebBrowserViewModel.h"
#include "core/LocalizationManager.h"
#include "ui/browser/BrowserSheetParts.h"
#include "ui/browser/DomainRuleEditorSheet.h"

#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

// The model pointer is kept as it is and used without a null check, so it has to be valid and stay
// alive as long as the sheet. Widgets are built without texts here; the retranslate() call at the
// end supplies them.
DomainRuleManagerSheet::DomainRuleManagerSheet(WebBrowserViewModel* browser, QWidget* parent)
    : QDialog(parent), m_browser(browser)
{
    setObjectName(QStringLiteral("domainRuleManagerSheet"));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(520, 360);

    m_header = BrowserSheetParts::managerHeader(this, QStringLiteral("addCurrentDomain"));
    // Copied from the header so that both section titles match its heading.
    const QFont headline = m_header.heading->font();

    auto* content = new QWidget;
    auto* sections = new QVBoxLayout(content);
    m_allowedTitle = new QLabel(content);
    m_allowedTitle->setFont(headline);
    m_allowedEmpty = new QLabel(content);
    m_allowedEmpty->setObjectName(QStringLiteral("allowedEmpty"));
    m_allowedEmpty->setForegroundRole(QPalette::PlaceholderText);
    // This layout has no parent until addLayout() below puts it into the content widget; only
    // after that do rows added to it get a parent widget.
    m_allowed = new QVBoxLayout;
    m_blockedTitle = new QLabel(content);
    m_blockedTitle->setFont(headline);
    m_blockedEmpty = new QLabel(content);
    m_blockedEmpty->setObjectName(QStringLiteral("blockedEmpty"));
    m_blockedEmpty->setForegroundRole(QPalette::PlaceholderText);
    m_blocked = new QVBoxLayout;
    sections->addWidget(m_allowedTitle);
    sections->addWidget(m_allowedEmpty);
    sections->addLayout(m_allowed);
    sections->addSpacing(12);
    sections->addWidget(m_blockedTitle);
    sections->addWidget(m_blockedEmpty);
    sections->addLayout(m_blocked);
    // Takes up the spare height, so short lists stay at the top instead of spreading out.
    sections->addStretch(1);
    BrowserSheetParts::layOutManager(this, m_header.layout, {BrowserSheetParts::scrollArea(this, content)});

    // The host is worked out again at the click rather than remembered from when the button was
    // shown, because the page may have moved on since. With no tab, no address or no usable host,
    // nothing opens.
    connect(m_header.action, &QPushButton::clicked, this, [this] {
        const BrowserTab* tab = m_browser->activeTab();
        const auto host = WebBrowserViewModel::normalizedHost(tab ? tab->currentURL() : std::nullopt);
        if (host)
            openEditor(new DomainRuleEditorSheet(m_browser, DomainRuleEditorMode::newRule(*host), this));
    });
    // Rows follow the model through this connection, including after a change made by the Delete
    // button or in the editor, as neither of them calls rebuild().
    connect(m_browser, &WebBrowserViewModel::settingsChanged, this, &DomainRuleManagerSheet::rebuild);
    connect(m_browser, &WebBrowserViewModel::activeTabChanged, this, &DomainRuleManagerSheet::updateAddCurrentDomain);
    // The active tab can load another page without a tab switch, so activeTabChanged alone would
    // leave the button's visibility stale.
    connect(m_browser, &WebBrowserViewModel::tabChanged, this, &DomainRuleManagerSheet::updateAddCurrentDomain);
    connect(&LocalizationManager::shared(), &LocalizationManager::currentLanguageChanged, this, &DomainRuleManagerSheet::retranslate);
    // Also does the first fill, because retranslate() finishes with rebuild(). It must come after
    // all the widgets above exist.
    retranslate();
}

// The cast is unchecked, so callers must pass a DomainRuleEditorSheet, as both do here. The editor
// deletes itself on closing, and the QPointer m_editor then becomes null, so editor() doesn't
// return a dangling pointer. open() returns at once without waiting for the user.
void DomainRuleManagerSheet::openEditor(QWidget* editor)
{
    m_editor = static_cast<DomainRuleEditorSheet*>(editor);
    m_editor->setAttribute(Qt::WA_DeleteOnClose);
    m_editor->open();
}

QList<QWidget*> DomainRuleManagerSheet::allowedRows() const { return BrowserSheetParts::rowsOf(m_allowed); }
QList<QWidget*> DomainRuleManagerSheet::blockedRows() const { return BrowserSheetParts::rowsOf(m_blocked); }

void DomainRuleManagerSheet::updateAddCurrentDomain()
{
    const BrowserTab* tab = m_browser->activeTab();
    // Present only while the open page has a host.
    m_header.action->setVisible(tab && tab->currentURL() && !tab->currentURL()->host().isEmpty());
}

void DomainRuleManagerSheet::retranslate()
{
    BrowserSheetParts::setHeaderTexts(this, m_header, QStringLiteral("🛡"),
                                      tr3(QStringLiteral("Allow/Block List"), QStringLiteral("허용/차단 목록"), QStringLiteral("許可/ブロックリスト")),
                                      tr3(QStringLiteral("Add Current Domain"), QStringLiteral("현재 도메인 추가"), QStringLiteral("現在のドメインを追加")));
    m_allowedTitle->setText(tr3(QStringLiteral("Allowed Domains"), QStringLiteral("허용 도메인"), QStringLiteral("許可ドメイン")));
    m_blockedTitle->setText(tr3(QStringLiteral("Blocked Domains"), QStringLiteral("차단 도메인"), QStringLiteral("ブロックドメイン")));
    m_allowedEmpty->setText(tr3(QStringLiteral("No allowed domains registered"), QStringLiteral("등록된 허용 도메인이 없습니다"),
                                QStringLiteral("登録された許可ドメインはありません")));
    m_blockedEmpty->setText(tr3(QStringLiteral("No blocked domains registered"), QStringLiteral("등록된 차단 도메인이 없습니다"),
                                QStringLiteral("登録されたブロックドメインはありません")));
    // Domain rows are not relabelled one by one: they are thrown away and made again.
    rebuild();
}

// Replaces the whole content of one section. Rows keep the order of `domains`, and `allowed`
// selects both the tint and the model operations behind the buttons.
void DomainRuleManagerSheet::fillSection(QVBoxLayout* section, const QStringList& domains, bool allowed)
{
    // Old rows go first; without this each refresh would add the list once more below itself.
    BrowserSheetParts::clearRows(section);
    for (const QString& domain : domains) {
        auto* row = new QFrame;
        row->setObjectName(QStringLiteral("domainRow"));
        // The tint is the palette's Window colour, which a plain frame paints only when it fills
        // its own background.
        row->setAutoFillBackground(true);
        QPalette tint = row->palette();
        // Green for allowed, red for blocked. The alpha of 15 out of 255 is about 6 %, so the text
        // stays readable on light and dark themes.
        tint.setColor(QPalette::Window, allowed ? QColor(52, 199, 89, 15) : QColor(255, 59, 48, 15));
        row->setPalette(tint);
        auto* label = new QLabel(domain, row);
        label->setObjectName(QStringLiteral("domain"));
        // Keeps a domain text from being interpreted as rich text, which QLabel would otherwise
        // detect by itself.
        label->setTextFormat(Qt::PlainText);
        label->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        const BrowserSheetParts::RowButtons rowButtons = BrowserSheetParts::rowButtons(row);
        QPushButton* edit = rowButtons.edit;
        QPushButton* remove = rowButtons.remove;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(8, 2, 8, 2);
        line->addWidget(label, 1);
        line->addWidget(edit);
        line->addWidget(remove);
        // Captures the domain by value: `domains` is a reference to a local list of rebuild(),
        // gone long before a click.
        connect(edit, &QPushButton::clicked, this, [this, domain, allowed] {
            openEditor(new DomainRuleEditorSheet(m_browser, allowed ? DomainRuleEditorMode::editAllowed(domain)
                                                                    : DomainRuleEditorMode::editBlocked(domain), this));
        });
        // Asks the list this row came from to drop the domain. The row itself is left for the next
        // rebuild().
        connect(remove, &QPushButton::clicked, this, [this, domain, allowed] {
            if (allowed)
                m_browser->removeAllowedDomain(domain);
            else
                m_browser->removeBlockedDomain(domain);
        });
        section->addWidget(row);
    }
}

// Each list is read once, so the rows and the "nothing registered" line below are based on the
// same state. An empty list gives no rows and shows that line instead.
void DomainRuleManagerSheet::rebuild()
{
    const QStringList allowed = m_browser->allowedDomains();
    const QStringList blocked = m_browser->blockedDomains();
    fillSection(m_allowed, allowed, true);
    fillSection(m_blocked, blocked, false);
    m_allowedEmpty->setVisible(allowed.isEmpty());
    m_blockedEmpty->setVisible(blocked.isEmpty());
    updateAddCurrentDomain();
}
