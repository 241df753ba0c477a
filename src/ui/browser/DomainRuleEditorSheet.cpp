/*
 * Edits one domain rule, or adds a new one, in a small modal dialog. The mode given at
 * construction fixes which rule is meant and which list it came from; the field and the two
 * segments hold what the user wants now. Saving compares the two and adds, renames or moves the
 * rule through the browser model, which holds both lists. The dialog closes only when the save
 * counts as done; otherwise it stays open with the error line shown.
 */
#include "ui/browser/DomainRuleEditorSheet.h"

#include "browser/WebBrowserViewModel.h"
#include "core/LocalizationManager.h"
#include "ui/browser/BrowserSheetParts.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using Status = DomainRules::Status;

// The widgets are made first, then laid out and connected; texts and initial values come last
// because they write to nearly all of those widgets.
DomainRuleEditorSheet::DomainRuleEditorSheet(WebBrowserViewModel* browser, DomainRuleEditorMode mode, QWidget* parent)
    : QDialog(parent), m_browser(browser), m_mode(std::move(mode))
{
    setObjectName(QStringLiteral("domainRuleEditorSheet"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(380);

    m_heading = BrowserSheetParts::heading(this);
    m_categoryLabel = new QLabel(this);
    // The category as a segmented control: two joined segments, one chosen.
    m_allow = new QToolButton(this);
    m_allow->setObjectName(QStringLiteral("allow"));
    m_block = new QToolButton(this);
    m_block->setObjectName(QStringLiteral("block"));
    auto* group = new QButtonGroup(this);
    // Exclusive means that one segment is checked at a time and a click on the checked one does
    // not clear it, so `ruleType` needs to look at only one of them.
    group->setExclusive(true);
    for (QToolButton* segment : {m_allow, m_block}) {
        segment->setCheckable(true);
        segment->setToolButtonStyle(Qt::ToolButtonTextOnly);
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        group->addButton(segment);
    }
    // The left segment has no right border: the left border of its neighbour serves as the single
    // line between them.
    m_allow->setStyleSheet(QStringLiteral(
        "QToolButton { border: 1px solid palette(mid); border-right: none; border-top-left-radius: 5px;"
        " border-bottom-left-radius: 5px; padding: 2px 12px; background: palette(button); }"
        "QToolButton:checked { background: palette(highlight); color: palette(highlighted-text); }"));
    m_block->setStyleSheet(QStringLiteral(
        "QToolButton { border: 1px solid palette(mid); border-top-right-radius: 5px;"
        " border-bottom-right-radius: 5px; padding: 2px 12px; background: palette(button); }"
        "QToolButton:checked { background: palette(highlight); color: palette(highlighted-text); }"));
    m_allow->setChecked(true);
    m_domain = new QLineEdit(this);
    m_domain->setObjectName(QStringLiteral("domain"));
    m_domain->setPlaceholderText(QStringLiteral("example.com"));
    m_error = BrowserSheetParts::errorLine(this);
    m_buttons = BrowserSheetParts::editorButtons(this);
    // A new rule has nothing to delete. As the button is hidden then, the else branch of its click
    // handler stands for an edited blocked rule.
    m_buttons.remove->setVisible(m_mode.kind != DomainRuleEditorMode::Kind::newRule);

    auto* picker = new QHBoxLayout;
    picker->addWidget(m_categoryLabel);
    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    segments->addWidget(m_allow);
    segments->addWidget(m_block);
    picker->addLayout(segments, 1);
    QVBoxLayout* column = BrowserSheetParts::editorColumn(this);
    column->addWidget(m_heading);
    column->addLayout(picker);
    column->addWidget(m_domain);
    column->addWidget(m_error);
    column->addLayout(m_buttons.layout);

    connect(m_buttons.save, &QPushButton::clicked, this, &DomainRuleEditorSheet::save);
    connect(m_buttons.remove, &QPushButton::clicked, this, [this] {
        // The rule the sheet was opened for, whatever the field says now.
        if (m_mode.kind == DomainRuleEditorMode::Kind::editAllowed)
            m_browser->removeAllowedDomain(m_mode.domain);
        else
            m_browser->removeBlockedDomain(m_mode.domain);
        accept();
    });
    connect(&LocalizationManager::shared(), &LocalizationManager::currentLanguageChanged, this, &DomainRuleEditorSheet::retranslate);
    retranslate();
    // Also done on each show; doing it here as well gives the field and the segments their values
    // before the sheet is first shown.
    loadInitialValues();
}

void DomainRuleEditorSheet::retranslate()
{
    const bool isNew = m_mode.kind == DomainRuleEditorMode::Kind::newRule;
    m_heading->setText(isNew ? tr3(QStringLiteral("Add Domain Rule"), QStringLiteral("도메인 규칙 추가"), QStringLiteral("ドメインルール追加"))
                             : tr3(QStringLiteral("Edit Domain Rule"), QStringLiteral("도메인 규칙 수정"), QStringLiteral("ドメインルール編集")));
    // Taken from the heading, so it has to follow the heading's new text.
    setWindowTitle(m_heading->text());
    m_categoryLabel->setText(tr3(QStringLiteral("Category"), QStringLiteral("구분"), QStringLiteral("区分")));
    m_allow->setText(tr3(QStringLiteral("Allow"), QStringLiteral("허용"), QStringLiteral("許可")));
    m_block->setText(tr3(QStringLiteral("Block"), QStringLiteral("차단"), QStringLiteral("ブロック")));
    BrowserSheetParts::setEditorButtonTexts(m_buttons);
    m_buttons.save->setText(tr3(QStringLiteral("Save"), QStringLiteral("저장"), QStringLiteral("保存")));
}

void DomainRuleEditorSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A sheet that is closed and shown again starts from its mode's values, not from what was
    // typed before.
    loadInitialValues();
}

void DomainRuleEditorSheet::loadInitialValues()
{
    // Both kinds of edit start with the rule's own domain, and deleting or renaming later still
    // uses `m_mode.domain`, not this text.
    m_domain->setText(m_mode.domain);
    // A new rule falls into the else branch and so starts as Allow.
    if (m_mode.kind == DomainRuleEditorMode::Kind::editBlocked)
        m_block->setChecked(true);
    else
        m_allow->setChecked(true);
}

Status DomainRuleEditorSheet::ruleType() const { return m_block->isChecked() ? Status::blocked : Status::allowed; }

void DomainRuleEditorSheet::refuse()
{
    // The text is set at each refusal, in the language current at that moment.
    m_error->setText(tr3(QStringLiteral("Please enter a valid domain."), QStringLiteral("유효한 도메인을 입력하세요."),
                         QStringLiteral("有効なドメインを入力してください。")));
    m_error->show();
}

// Works out success from the effect on the model: the sizes of both lists are noted first and
// compared after the call. With 3 allowed and 1 blocked before, 4 and 1 afterwards mean that the
// rule was added.
bool DomainRuleEditorSheet::saveNew(const QString& text, Status type)
{
    const qsizetype allowedBefore = m_browser->allowedDomains().size();
    const qsizetype blockedBefore = m_browser->blockedDomains().size();
    if (type == Status::allowed)
        m_browser->allowDomain(text);
    else
        m_browser->blockDomain(text);
    if (text.trimmed().isEmpty())
        return false;
    // Both lists are compared, so a change in either one counts, whichever status was chosen.
    if (m_browser->allowedDomains().size() != allowedBefore || m_browser->blockedDomains().size() != blockedBefore)
        return true;
    // Nothing changed: fine when the typed domain already has the chosen status (judged by the
    // typed domain itself, not by whatever page happens to be open).
    const auto domain = WebBrowserViewModel::normalizeDomain(text);
    // Text that gives no domain cannot already have a rule, so it is refused.
    if (!domain || domain->isEmpty())
        return false;
    // Typing a domain that is already blocked with Block chosen counts as saved. If its status is
    // not the chosen one although no list changed size, the rule is refused.
    return m_browser->domainStatus(*domain) == type;
}

// Returns whether the sheet accepted the input. The Save button ignores the result; a direct
// caller can use it.
bool DomainRuleEditorSheet::save()
{
    const QString text = m_domain->text();
    const Status type = ruleType();
    // Stays false unless a branch below reports success, so an edit that moves a rule with a blank
    // field is refused and leaves the rule as it was.
    bool saved = false;
    switch (m_mode.kind) {
    case DomainRuleEditorMode::Kind::newRule:
        saved = saveNew(text, type);
        break;
    case DomainRuleEditorMode::Kind::editAllowed:
    case DomainRuleEditorMode::Kind::editBlocked: {
        const bool fromAllowed = m_mode.kind == DomainRuleEditorMode::Kind::editAllowed;
        // True when the chosen segment matches the list the rule came from. For a blocked rule
        // with Block chosen both sides are false, which are equal, so it is a rename; with Allow
        // chosen they differ, and the rule changes lists.
        const bool staying = (type == Status::allowed) == fromAllowed;
        if (staying) {
            // The model decides whether the new name is acceptable, and its answer becomes the
            // result of the save.
            saved = fromAllowed ? m_browser->renameAllowedDomain(m_mode.domain, text)
                                : m_browser->renameBlockedDomain(m_mode.domain, text);
        } else if (!text.trimmed().isEmpty()) {
            if (fromAllowed) {
                m_browser->removeAllowedDomain(m_mode.domain);
                m_browser->blockDomain(text);
            } else {
                m_browser->removeBlockedDomain(m_mode.domain);
                m_browser->allowDomain(text);
            }
            saved = true;
        }
        break;
    }
    }
    // A refusal returns before `accept`, so the sheet stays open with the typed text for
    // correction.
    if (!saved) {
        refuse();
        return false;
    }
    accept();
    return true;
}
