#include "ui/browser/DeepScanSheet.h"

#include "browser/PageAddress.h"
#include "core/LocalizationManager.h"
#include "core/LocalizedText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

DeepScanSheet::DeepScanSheet(PlayMedia onPlayMedia, QWidget* parent) : QDialog(parent), m_onPlayMedia(std::move(onPlayMedia))
{
    setObjectName(QStringLiteral("deepScanSheet"));
    setWindowModality(Qt::WindowModal);
    setWindowTitle(tr3(QStringLiteral("Deep Scan"), QStringLiteral("딥 스캔"), QStringLiteral("ディープスキャン")));
    resize(560, 420);
    m_status = new QLabel(this);
    auto* host = new QWidget;
    m_list = new QVBoxLayout(host);
    m_list->addStretch(1);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setWidget(host);
    auto* close = new QPushButton(tr3(QStringLiteral("Close"), QStringLiteral("닫기"), QStringLiteral("閉じる")), this);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_status);
    layout->addWidget(scroll, 1);
    layout->addWidget(close, 0, Qt::AlignRight);
}

QList<QWidget*> DeepScanSheet::rows() const
{
    QList<QWidget*> out;
    for (int i = 0; i < m_list->count(); ++i) {
        if (QWidget* row = m_list->itemAt(i)->widget())
            out.append(row);
    }
    return out;
}

void DeepScanSheet::setResults(const QList<DeepScanItem>& results, bool isScanning)
{
    while (m_list->count() > 1) {
        QLayoutItem* item = m_list->takeAt(0);
        if (QWidget* old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    m_status->setText(isScanning ? tr3(QStringLiteral("Scanning..."), QStringLiteral("스캔 중..."), QStringLiteral("スキャン中..."))
                                 : LocalizedText::foundCount(results.size()));
    int index = 0;
    for (const DeepScanItem& result : results) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("deepScanRow"));
        auto* kind = new QLabel(DeepScanItem::label(result.sourceType) + QStringLiteral(" · ") + QString::number(result.depth), row);
        auto* url = new QLabel(result.url, row);
        url->setTextFormat(Qt::PlainText);
        url->setWordWrap(true);
        auto* line = new QHBoxLayout(row);
        auto* texts = new QVBoxLayout;
        texts->addWidget(kind);
        texts->addWidget(url);
        line->addLayout(texts, 1);
        const QUrl address(result.url, QUrl::StrictMode);
        // Only web addresses play: a page can list a file: or javascript: source too.
        if (result.sourceType != DeepScanItem::SourceType::iframeCrossOrigin && PageAddress::isWebAddress(address)) {
            auto* play = new QPushButton(QStringLiteral("▶"), row);
            play->setObjectName(QStringLiteral("play"));
            connect(play, &QPushButton::clicked, this, [this, address] {
                if (m_onPlayMedia)
                    m_onPlayMedia(address, std::nullopt);
            });
            line->addWidget(play);
        }
        m_list->insertWidget(index++, row);
    }
}
