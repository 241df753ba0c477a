#include "ui/browser/DomainRuleManagerSheet.h"

#include "browser/WebBrowserViewModel.h"
#include "core/LocalizationManager.h"
#include "ui/browser/DomainRuleEditorSheet.h"

#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

DomainRuleManagerSheet::DomainRuleManagerSheet(WebBrowserViewModel* browser, QWidget* parent)
    : QDialog(parent), m_browser(browser)
{
    setObjectName(QStringLiteral("domainRuleManagerSheet"));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(520, 360);

    m_heading = new QLabel(this);
    QFont headline = m_heading->font();
    headline.setBold(true);
    m_heading->setFont(headline);
    m_addCurrent = new QPushButton(this);
    m_addCurrent->setObjectName(QStringLiteral("addCurrentDomain"));
    m_addCurrent->setAutoDefault(false);
    m_close = new QPushButton(this);
    m_close->setObjectName(QStringLiteral("close"));
    m_close->setAutoDefault(false);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 16, 16, 16);
    header->addWidget(m_heading);
    header->addStretch(1);
    header->addWidget(m_addCurrent);
    header->addWidget(m_close);

    auto* content = new QWidget;
    auto* sections = new QVBoxLayout(content);
    m_allowedTitle = new QLabel(content);
    m_allowedTitle->setFont(headline);
    m_allowedEmpty = new QLabel(content);
    m_allowedEmpty->setObjectName(QStringLiteral("allowedEmpty"));
    m_allowedEmpty->setForegroundRole(QPalette::PlaceholderText);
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
    sections->addStretch(1);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(header);
    column->addWidget(divider);
    column->addWidget(scroll, 1);

    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_addCurrent, &QPushButton::clicked, this, [this] {
        const BrowserTab* tab = m_browser->activeTab();
        const auto host = WebBrowserViewModel::normalizedHost(tab ? tab->currentURL() : std::nullopt);
        if (host)
            openEditor(new DomainRuleEditorSheet(m_browser, DomainRuleEditorMode::newRule(*host), this));
    });
    connect(m_browser, &WebBrowserViewModel::settingsChanged, this, &DomainRuleManagerSheet::rebuild);
    connect(m_browser, &WebBrowserViewModel::activeTabChanged, this, &DomainRuleManagerSheet::updateAddCurrentDomain);
    connect(m_browser, &WebBrowserViewModel::tabChanged, this, &DomainRuleManagerSheet::updateAddCurrentDomain);
    connect(&LocalizationManager::shared(), &LocalizationManager::currentLanguageChanged, this, &DomainRuleManagerSheet::retranslate);
    retranslate();
}

void DomainRuleManagerSheet::openEditor(QWidget* editor)
{
    m_editor = static_cast<DomainRuleEditorSheet*>(editor);
    m_editor->setAttribute(Qt::WA_DeleteOnClose);
    m_editor->open();
}

static QList<QWidget*> rowsOf(QVBoxLayout* layout)
{
    QList<QWidget*> out;
    for (int i = 0; i < layout->count(); ++i) {
        if (QWidget* row = layout->itemAt(i)->widget())
            out.append(row);
    }
    return out;
}

QList<QWidget*> DomainRuleManagerSheet::allowedRows() const { return rowsOf(m_allowed); }
QList<QWidget*> DomainRuleManagerSheet::blockedRows() const { return rowsOf(m_blocked); }

void DomainRuleManagerSheet::updateAddCurrentDomain()
{
    const BrowserTab* tab = m_browser->activeTab();
    // Present only while the open page has a host.
    m_addCurrent->setVisible(tab && tab->currentURL() && !tab->currentURL()->host().isEmpty());
}

void DomainRuleManagerSheet::retranslate()
{
    m_heading->setText(QStringLiteral("🛡 ") + tr3(QStringLiteral("Allow/Block List"), QStringLiteral("허용/차단 목록"), QStringLiteral("許可/ブロックリスト")));
    setWindowTitle(tr3(QStringLiteral("Allow/Block List"), QStringLiteral("허용/차단 목록"), QStringLiteral("許可/ブロックリスト")));
    m_addCurrent->setText(tr3(QStringLiteral("Add Current Domain"), QStringLiteral("현재 도메인 추가"), QStringLiteral("現在のドメインを追加")));
    m_close->setText(tr3(QStringLiteral("Close"), QStringLiteral("닫기"), QStringLiteral("閉じる")));
    m_allowedTitle->setText(tr3(QStringLiteral("Allowed Domains"), QStringLiteral("허용 도메인"), QStringLiteral("許可ドメイン")));
    m_blockedTitle->setText(tr3(QStringLiteral("Blocked Domains"), QStringLiteral("차단 도메인"), QStringLiteral("ブロックドメイン")));
    m_allowedEmpty->setText(tr3(QStringLiteral("No allowed domains registered"), QStringLiteral("등록된 허용 도메인이 없습니다"),
                                QStringLiteral("登録された許可ドメインはありません")));
    m_blockedEmpty->setText(tr3(QStringLiteral("No blocked domains registered"), QStringLiteral("등록된 차단 도메인이 없습니다"),
                                QStringLiteral("登録されたブロックドメインはありません")));
    rebuild();
}

void DomainRuleManagerSheet::fillSection(QVBoxLayout* section, const QStringList& domains, bool allowed)
{
    while (section->count() > 0) {
        QLayoutItem* item = section->takeAt(0);
        if (QWidget* old = item->widget()) {
            old->hide();
            old->deleteLater();  // this may run inside a click of the row's own button
        }
        delete item;
    }
    for (const QString& domain : domains) {
        auto* row = new QFrame;
        row->setObjectName(QStringLiteral("domainRow"));
        row->setAutoFillBackground(true);
        QPalette tint = row->palette();
        tint.setColor(QPalette::Window, allowed ? QColor(52, 199, 89, 15) : QColor(255, 59, 48, 15));
        row->setPalette(tint);
        auto* label = new QLabel(domain, row);
        label->setObjectName(QStringLiteral("domain"));
        label->setTextFormat(Qt::PlainText);
        label->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        auto* edit = new QPushButton(tr3(QStringLiteral("Edit"), QStringLiteral("수정"), QStringLiteral("編集")), row);
        edit->setObjectName(QStringLiteral("edit"));
        auto* remove = new QPushButton(tr3(QStringLiteral("Delete"), QStringLiteral("삭제"), QStringLiteral("削除")), row);
        remove->setObjectName(QStringLiteral("delete"));
        remove->setFlat(true);
        edit->setAutoDefault(false);
        remove->setAutoDefault(false);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(8, 2, 8, 2);
        line->addWidget(label, 1);
        line->addWidget(edit);
        line->addWidget(remove);
        connect(edit, &QPushButton::clicked, this, [this, domain, allowed] {
            openEditor(new DomainRuleEditorSheet(m_browser, allowed ? DomainRuleEditorMode::editAllowed(domain)
                                                                    : DomainRuleEditorMode::editBlocked(domain), this));
        });
        connect(remove, &QPushButton::clicked, this, [this, domain, allowed] {
            if (allowed)
                m_browser->removeAllowedDomain(domain);
            else
                m_browser->removeBlockedDomain(domain);
        });
        section->addWidget(row);
    }
}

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
