/*
 * Builds one line of labels and buttons for a domain and keeps it in step with the summary it is
 * handed. The constructor creates the widgets first and then calls setSummary, which stores the
 * summary, picks the visible buttons and lets retranslate fill in the badge, counts and captions.
 * A language change runs retranslate alone, on the stored summary. A button press only calls the
 * browser model; the row itself looks different once a new summary reaches setSummary.
 */
#include "ui/settings/BrowserDomainRow.h"

#include "core/LocalizationManager.h"
#include "core/LocalizedText.h"
#include "ui/settings/CapsuleFrame.h"
#include "ui/settings/SettingsStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using Status = DomainRules::Status;

namespace {

QFont smallControlFont()
{
    return SettingsStyle::caption();
}

}  // namespace

BrowserDomainRow::BrowserDomainRow(const Summary& domain, WebBrowserViewModel* browserVM, QWidget* parent)
    : QWidget(parent), m_domain(domain), m_browserVM(browserVM)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);

    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(4);
    auto* nameLine = new QHBoxLayout;
    nameLine->setContentsMargins(0, 0, 0, 0);
    nameLine->setSpacing(8);
    QFont mono = SettingsStyle::body();
    mono.setFamily(u"monospace"_s);
    mono.setStyleHint(QFont::TypeWriter);
    m_name = SettingsStyle::label(mono, false, this);
    nameLine->addWidget(m_name, 0, Qt::AlignVCenter);
    m_badgeFrame = new CapsuleFrame(QColor(), 0.14, this);
    auto* badgeLayout = new QHBoxLayout(m_badgeFrame);
    badgeLayout->setContentsMargins(6, 2, 6, 2);
    QFont badgeFont = SettingsStyle::caption2();
    badgeFont.setWeight(QFont::DemiBold);
    m_badge = SettingsStyle::label(badgeFont, false, m_badgeFrame);
    badgeLayout->addWidget(m_badge);
    nameLine->addWidget(m_badgeFrame, 0, Qt::AlignVCenter);
    nameLine->addStretch(1);
    texts->addLayout(nameLine);
    m_counts = SettingsStyle::label(SettingsStyle::caption(), true, this);
    texts->addWidget(m_counts);
    // The text column takes the spare width, which pushes the buttons to the right edge.
    row->addLayout(texts, 1);

    m_allow = new QPushButton(this);
    m_block = new QPushButton(this);
    m_remove = new QPushButton(this);
    m_remove->setFlat(true);
    for (QPushButton* button : {m_allow, m_block, m_remove}) {
        button->setFont(smallControlFont());
        // Inside a dialog a push button is auto-default unless told otherwise, and Enter could
        // then press it and change a domain rule.
        button->setAutoDefault(false);
        row->addWidget(button, 0, Qt::AlignVCenter);
    }
    // Each acts with the domain the row shows when it is pressed.
    // (A copy: the model's change hands the row its next summary while the call runs.)
    connect(m_allow, &QPushButton::clicked, this, [this] {
        const QString domain = m_domain.domain;
        m_browserVM->allowDomain(domain);
    });
    connect(m_block, &QPushButton::clicked, this, [this] {
        const QString domain = m_domain.domain;
        m_browserVM->blockDomain(domain);
    });
    connect(m_remove, &QPushButton::clicked, this, [this] {
        const QString domain = m_domain.domain;
        // Removal is asked of both lists, so the handler needn't know which one holds the domain.
        m_browserVM->removeAllowedDomain(domain);
        m_browserVM->removeBlockedDomain(domain);
    });
    connect(&LocalizationManager::shared(), &LocalizationManager::currentLanguageChanged, this,
            &BrowserDomainRow::retranslate);
    setSummary(domain);
}

void BrowserDomainRow::setSummary(const Summary& domain)
{
    m_domain = domain;
    m_name->setText(domain.domain);
    // Each status leaves two buttons: a blocked domain shows Allow and Remove, a neutral one Allow
    // and Block.
    m_allow->setVisible(domain.status != Status::allowed);
    m_block->setVisible(domain.status != Status::blocked);
    m_remove->setVisible(domain.status != Status::neutral);
    retranslate();
}

QString BrowserDomainRow::badgeText(const Summary& domain)
{
    // The active tab's domain gets this badge even when it is allowed or blocked; the buttons
    // still follow its status.
    if (domain.isActiveTabDomain)
        return tr3(u"Current Tab"_s, u"현재 탭"_s, u"現在のタブ"_s);
    switch (domain.status) {
    case Status::allowed: return tr3(u"Allow"_s, u"허용"_s, u"許可"_s);
    case Status::blocked: return tr3(u"Block"_s, u"차단"_s, u"ブロック"_s);
    case Status::neutral: break;
    }
    return tr3(u"Unclassified"_s, u"미분류"_s, u"未分類"_s);
}

QColor BrowserDomainRow::badgeColor(const Summary& domain, const QWidget* widget)
{
    // The tests run in the same order as in badgeText, so that text and colour describe the same
    // case.
    if (domain.isActiveTabDomain)
        return QColor(0, 122, 255);
    switch (domain.status) {
    case Status::allowed: return QColor(52, 199, 89);
    case Status::blocked: return QColor(255, 59, 48);
    case Status::neutral: break;
    }
    return SettingsStyle::secondaryText(widget);
}

void BrowserDomainRow::retranslate()
{
    m_badge->setText(badgeText(m_domain));
    const QColor color = badgeColor(m_domain, this);
    // A copy of the badge's palette is changed and set back, so its other colour roles stay as
    // they were.
    QPalette palette = m_badge->palette();
    palette.setColor(QPalette::WindowText, color);
    m_badge->setPalette(palette);
    m_badgeFrame->setTint(color);
    m_counts->setText(LocalizedText::tabsDetectedSummary(m_domain.tabCount, m_domain.mediaCount));
    m_allow->setText(tr3(u"Allow"_s, u"허용"_s, u"許可"_s));
    m_block->setText(tr3(u"Block"_s, u"차단"_s, u"ブロック"_s));
    m_remove->setText(tr3(u"Remove"_s, u"해제"_s, u"解除"_s));
}
