/*
 * Shows the model's downloads as a scrolling column of row widgets, or a centred text when there
 * are none. Changes to the list go through rebuild(), which matches rows to items by id; a change
 * to one item, to the download folder or to the language only refreshes existing rows. m_rows
 * finds a row by id, while the order on screen is held by the layout m_list alone. Closing runs
 * through done(), which reports back to the model.
 */
#include "ui/downloads/DownloadManagerView.h"

#include "core/LocalizationManager.h"
#include "downloads/DownloadManagerViewModel.h"
#include "ui/downloads/DownloadRowView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

DownloadManagerView::DownloadManagerView(DownloadManagerViewModel* model, QWidget* parent)
    : QDialog(parent), m_model(model)
{
    setObjectName(QStringLiteral("downloadManagerView"));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(480, 320);

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("header"));
    QFont font = m_title->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.3);
    m_title->setFont(font);

    m_empty = new QLabel(this);
    m_empty->setObjectName(QStringLiteral("emptyState"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setForegroundRole(QPalette::PlaceholderText);

    auto* content = new QWidget;
    m_list = new QVBoxLayout(content);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(8);
    // The stretch stays the last item, since rebuild() inserts rows from index 0; it takes the
    // spare height, so a few rows stay at the top at their own height.
    m_list->addStretch(1);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("rows"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidget(content);

    m_close = new QPushButton(this);
    m_close->setObjectName(QStringLiteral("close"));
    m_close->setDefault(true);
    // reject() leads to done(), so the button takes the same path as Escape.
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(m_title);
    layout->addWidget(m_empty, 1);
    layout->addWidget(m_scroll, 1);
    layout->addLayout(bottom);

    connect(m_model, &DownloadManagerViewModel::downloadsChanged, this, &DownloadManagerView::rebuild);
    // An id without a row gives null and is ignored; the row appears with the next rebuild().
    connect(m_model, &DownloadManagerViewModel::downloadChanged, this, [this](const QUuid& id) {
        if (DownloadRowView* row = m_rows.value(id))
            row->refresh();
    });
    connect(m_model, &DownloadManagerViewModel::downloadDirectoryChanged, this, [this] {
        for (DownloadRowView* row : std::as_const(m_rows))
            row->refresh();
    });
    connect(&LocalizationManager::shared(), &LocalizationManager::currentLanguageChanged, this,
            &DownloadManagerView::retranslate);
    rebuild();
    retranslate();
}

// Walks the layout because m_rows is a hash without order. The cast skips the trailing stretch,
// whose widget is null.
QList<DownloadRowView*> DownloadManagerView::rows() const
{
    QList<DownloadRowView*> ordered;
    for (int i = 0; i < m_list->count(); ++i) {
        if (auto* row = qobject_cast<DownloadRowView*>(m_list->itemAt(i)->widget()))
            ordered.append(row);
    }
    return ordered;
}

void DownloadManagerView::rebuild()
{
    // Rows are kept for items that stay, so their speed meters keep their history.
    QHash<QUuid, DownloadRowView*> kept;
    for (const DownloadItem& item : m_model->downloads()) {
        // Taking each row out leaves in m_rows just those whose items the model no longer has.
        DownloadRowView* row = m_rows.take(item.id);
        if (!row)
            row = new DownloadRowView(m_model, item.id);
        kept.insert(item.id, row);
    }
    for (DownloadRowView* gone : std::as_const(m_rows))
        delete gone;
    m_rows = kept;
    int index = 0;
    // Inserting a row that is already in the layout moves it, so this pass also puts kept rows in
    // the model's order. With A, B, C shown and the model now at B, C, D, the rows land at 0, 1
    // and 2 and the stretch at 3.
    for (const DownloadItem& item : m_model->downloads())
        m_list->insertWidget(index++, m_rows.value(item.id));
    // The two widgets share the same place in the layout, so exactly one is visible at a time.
    const bool empty = m_rows.isEmpty();
    m_empty->setVisible(empty);
    m_scroll->setVisible(!empty);
}

void DownloadManagerView::retranslate()
{
    setWindowTitle(tr3(QStringLiteral("Downloads"), QStringLiteral("다운로드"), QStringLiteral("ダウンロード")));
    m_title->setText(windowTitle());
    m_empty->setText(tr3(QStringLiteral("No downloads yet."), QStringLiteral("다운로드 항목이 없습니다."),
                         QStringLiteral("ダウンロードはまだありません。")));
    m_close->setText(tr3(QStringLiteral("Close"), QStringLiteral("닫기"), QStringLiteral("閉じる")));
    // The rows set their own translated texts in refresh().
    for (DownloadRowView* row : std::as_const(m_rows))
        row->refresh();
}

// The base class hides the sheet and emits its signals first, so this sheet is already down when
// the model's flag changes.
void DownloadManagerView::done(int result)
{
    QDialog::done(result);
    m_model->setWindowVisible(false);
}
