#include "ui/browser/MediaInfoSheet.h"

#include "core/LocalizationManager.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLabel* valueLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setMinimumWidth(1);
    return label;
}

}  // namespace

MediaInfoSheet::MediaInfoSheet(const DetectedMediaItem& item, QWidget* parent) : QDialog(parent), m_item(item)
{
    setObjectName(QStringLiteral("mediaInfoSheet"));
    setWindowModality(Qt::WindowModal);
    setMinimumWidth(420);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    QFont headline = m_title->font();
    headline.setBold(true);
    headline.setPointSizeF(headline.pointSizeF() * 1.15);
    m_title->setFont(headline);
    m_form = new QFormLayout;
    m_form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_form->setRowWrapPolicy(QFormLayout::DontWrapRows);
    // Address, host, type, detected by, found at, poster (only when there is one).
    const int rows = m_item.posterURL ? 6 : 5;
    for (int i = 0; i < rows; ++i) {
        auto* name = new QLabel(this);
        name->setForegroundRole(QPalette::PlaceholderText);
        QLabel* value = valueLabel(this);
        m_form->addRow(name, value);
        if (i == 3)
            m_source = value;
    }
    m_close = new QPushButton(this);
    m_close->setObjectName(QStringLiteral("close"));
    m_close->setDefault(true);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_title);
    layout->addLayout(m_form);
    layout->addStretch(1);
    layout->addWidget(m_close, 0, Qt::AlignRight);
    connect(&LocalizationManager::shared(), &LocalizationManager::currentLanguageChanged, this, &MediaInfoSheet::retranslate);
    retranslate();
}

QList<QPair<QString, QString>> MediaInfoSheet::lines() const
{
    QList<QPair<QString, QString>> out;
    for (int row = 0; row < m_form->rowCount(); ++row) {
        auto* name = qobject_cast<QLabel*>(m_form->itemAt(row, QFormLayout::LabelRole)->widget());
        auto* value = qobject_cast<QLabel*>(m_form->itemAt(row, QFormLayout::FieldRole)->widget());
        out.append({name->text(), value->text()});
    }
    return out;
}

void MediaInfoSheet::retranslate()
{
    setWindowTitle(tr3(QStringLiteral("Media Information"), QStringLiteral("미디어 정보"), QStringLiteral("メディア情報")));
    const QString fileName = m_item.url.fileName();
    m_title->setText(fileName.isEmpty() ? m_item.url.toDisplayString() : fileName);
    const QString none = QStringLiteral("—");
    const QString host = m_item.url.host();
    const QList<QPair<QString, QString>> content{
        {tr3(QStringLiteral("Address"), QStringLiteral("주소"), QStringLiteral("アドレス")), m_item.url.toString()},
        {tr3(QStringLiteral("Host"), QStringLiteral("호스트"), QStringLiteral("ホスト")), host.isEmpty() ? none : host},
        {tr3(QStringLiteral("Type"), QStringLiteral("유형"), QStringLiteral("タイプ")), m_item.type.isEmpty() ? none : m_item.type},
        {tr3(QStringLiteral("Detected by"), QStringLiteral("감지 방식"), QStringLiteral("検出方法")), DetectedMediaItem::displayName(m_item.source)},
        // Digits and separators the same in every language, in the user's time zone.
        {tr3(QStringLiteral("Found at"), QStringLiteral("발견 시각"), QStringLiteral("検出日時")),
         m_item.detectedAt.isValid() ? m_item.detectedAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : none},
        {tr3(QStringLiteral("Poster"), QStringLiteral("포스터"), QStringLiteral("ポスター")),
         m_item.posterURL ? m_item.posterURL->toString() : none},
    };
    for (int row = 0; row < m_form->rowCount(); ++row) {
        static_cast<QLabel*>(m_form->itemAt(row, QFormLayout::LabelRole)->widget())->setText(content.at(row).first);
        static_cast<QLabel*>(m_form->itemAt(row, QFormLayout::FieldRole)->widget())->setText(content.at(row).second);
    }
    m_close->setText(tr3(QStringLiteral("Close"), QStringLiteral("닫기"), QStringLiteral("閉じる")));
}
