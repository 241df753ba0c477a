/*
 * Turns a list of domains into removable chips and passes additions and removals out through two
 * callbacks. Neither callback path touches m_domains: the list changes only through setDomains, so
 * an added domain appears once the owner hands the new list back. A changed list rebuilds the
 * chips from scratch in list order, which keeps m_chips and m_domains matched index for index, as
 * removeButton needs. Texts that depend on the title or the language are set in retranslate, which
 * needs the widgets to exist.
 */
#include "ui/settings/DomainRuleEditor.h"

#include "core/LocalizationManager.h"
#include "core/LocalizedText.h"
#include "ui/settings/AdaptiveGridLayout.h"
#include "ui/settings/CapsuleFrame.h"
#include "ui/settings/SettingsStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

DomainRuleEditor::DomainRuleEditor(const QString& title, const QString& placeholder, const QStringList& domains,
                                   Action addAction, Action removeAction, const QColor& tint, QWidget* parent)
    : QWidget(parent), m_title(title), m_addAction(std::move(addAction)), m_removeAction(std::move(removeAction)),
      m_tint(tint)
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);

    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    m_input = new QLineEdit(this);
    m_input->setPlaceholderText(placeholder);
    m_input->setClearButtonEnabled(false);
    line->addWidget(m_input, 1, Qt::AlignVCenter);
    m_add = new QPushButton(this);
    m_add->setDefault(false);
    // In a dialog, Return in the field would also press an auto-default button and so run commit a
    // second time with the emptied text.
    m_add->setAutoDefault(false);
    QPalette prominent = m_add->palette();
    prominent.setColor(QPalette::Button, SettingsStyle::accent(this));
    // HighlightedText is the palette's colour for text on a filled highlight, so it suits the
    // accent background.
    prominent.setColor(QPalette::ButtonText, prominent.color(QPalette::HighlightedText));
    m_add->setPalette(prominent);
    line->addWidget(m_add, 0, Qt::AlignVCenter);
    stack->addLayout(line);

    m_empty = SettingsStyle::label(SettingsStyle::caption(), true, this);
    stack->addWidget(m_empty);
    m_grid = new QWidget(this);
    m_gridLayout = new AdaptiveGridLayout(180, 8, 8, m_grid);
    stack->addWidget(m_grid);

    connect(m_input, &QLineEdit::returnPressed, this, &DomainRuleEditor::commit);
    connect(m_add, &QPushButton::clicked, this, &DomainRuleEditor::commit);
    connect(&LocalizationManager::shared(), &LocalizationManager::currentLanguageChanged, this,
            &DomainRuleEditor::retranslate);
    // Assigned directly, because setDomains returns early when the list equals the initially empty
    // m_domains, and the visibility of the empty label and the grid would then stay unset.
    m_domains = domains;
    rebuildChips();
    retranslate();
}

void DomainRuleEditor::setTitle(const QString& title)
{
    m_title = title;
    retranslate();
}

void DomainRuleEditor::setDomains(const QStringList& domains)
{
    // The comparison includes the order; an equal list keeps the present chips, and with them the
    // keyboard focus on a remove button.
    if (domains == m_domains)
        return;
    m_domains = domains;
    rebuildChips();
    retranslate();
}

void DomainRuleEditor::commit()
{
    // Nothing is trimmed or filtered here, so committing an empty field calls the action with an
    // empty string.
    const QString typed = m_input->text();
    if (m_addAction)
        m_addAction(typed);
    m_input->clear();
}

QPushButton* DomainRuleEditor::removeButton(const QString& domain) const
{
    // For a domain listed twice this finds the first chip; a domain that is not listed gives null.
    const qsizetype index = m_domains.indexOf(domain);
    if (index < 0 || index >= m_chips.size())
        return nullptr;
    return m_chips[index]->findChild<QPushButton*>();
}

void DomainRuleEditor::rebuildChips()
{
    // The chip whose button was pressed may be the one going: it leaves the layout now and is
    // deleted once its click has returned.
    for (QWidget* chip : std::as_const(m_chips)) {
        m_gridLayout->removeWidget(chip);
        chip->hide();
        chip->deleteLater();
    }
    // The old chips remain hidden children of m_grid until they are deleted, so m_chips, not the
    // grid's children, tells which ones count.
    m_chips.clear();
    QFont mono = SettingsStyle::caption();
    mono.setFamily(u"monospace"_s);
    mono.setStyleHint(QFont::TypeWriter);
    for (const QString& domain : std::as_const(m_domains)) {
        auto* chip = new CapsuleFrame(m_tint, 0.12, m_grid);
        auto* layout = new QHBoxLayout(chip);
        layout->setContentsMargins(10, 6, 10, 6);
        layout->setSpacing(6);
        QLabel* text = SettingsStyle::label(mono, false, chip);
        text->setText(domain);
        layout->addWidget(text, 0, Qt::AlignVCenter);
        auto* remove = new QPushButton(chip);
        remove->setFlat(true);
        remove->setAutoDefault(false);
        remove->setFocusPolicy(Qt::TabFocus);
        const int side = QFontMetrics(SettingsStyle::caption()).height();
        remove->setIcon(SettingsStyle::icon(u"xmark.circle.fill"_s, SettingsStyle::secondaryText(this)));
        remove->setIconSize(QSize(side, side));
        remove->setFixedSize(side + 4, side + 4);
        remove->setStyleSheet(u"QPushButton { border: none; padding: 0; }"_s);
        layout->addWidget(remove, 0, Qt::AlignVCenter);
        // The connection holds its own copy of the domain. The action may call setDomains and
        // rebuild the chips during this click; the delayed deletion keeps the button and that copy
        // alive until it returns.
        connect(remove, &QPushButton::clicked, this, [this, domain] {
            if (m_removeAction)
                m_removeAction(domain);
        });
        m_gridLayout->addWidget(chip);
        chip->show();
        m_chips.append(chip);
    }
    m_empty->setVisible(m_domains.isEmpty());
    m_grid->setVisible(!m_domains.isEmpty());
    m_gridLayout->invalidate();
    updateGeometry();
}

void DomainRuleEditor::retranslate()
{
    // Here isEmpty is no test: it returns the sentence shown for an empty list with this title.
    m_empty->setText(LocalizedText::isEmpty(m_title));
    m_add->setText(tr3(u"Add"_s, u"추가"_s, u"追加"_s));
}
