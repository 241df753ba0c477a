/*
 * Lists the variants as lines of text and gives back the one picked. List row and index in
 * m_variants are the same number, which is how selectedVariant() maps the selection to a variant,
 * so neither may be sorted or filtered alone. Each way out ends in `finished`: done() emits it
 * through QDialog, and the destructor emits it when done() never ran.
 */
#include "ui/downloads/DownloadQualitySheet.h"

#include "core/LocalizationManager.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

DownloadQualitySheet::DownloadQualitySheet(const QString& title, const QList<StreamVariant>& variants, QWidget* parent)
    : DownloadQualitySheet(title, variants, {}, parent)
{
}

DownloadQualitySheet::DownloadQualitySheet(const QString& title, const QList<StreamVariant>& variants,
                                           const QList<MediaRendition>& renditions, QWidget* parent)
    : QDialog(parent), m_variants(variants)
{
    setObjectName(QStringLiteral("downloadQualitySheet"));
    setWindowModality(Qt::WindowModal);
    setWindowTitle(tr3(QStringLiteral("Choose Quality"), QStringLiteral("화질 선택"), QStringLiteral("画質を選択")));

    m_heading = new QLabel(this);
    m_heading->setObjectName(QStringLiteral("heading"));
    // Markup in a title is shown as typed, not interpreted.
    m_heading->setTextFormat(Qt::PlainText);
    m_heading->setWordWrap(true);
    m_heading->setText(title.isEmpty()
                           ? tr3(QStringLiteral("Choose the quality to download."), QStringLiteral("다운로드할 화질을 선택하세요."),
                                 QStringLiteral("ダウンロードする画質を選択してください。"))
                           : title);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("variants"));
    for (const StreamVariant& variant : m_variants)
        m_list->addItem(describe(variant, renditions));
    // Without variants no row is current, and selectedVariant() gives none.
    if (!m_variants.isEmpty())
        m_list->setCurrentRow(0);  // highest bandwidth first

    m_download = new QPushButton(tr3(QStringLiteral("Download"), QStringLiteral("다운로드"), QStringLiteral("ダウンロード")), this);
    m_download->setObjectName(QStringLiteral("download"));
    m_download->setDefault(true);
    m_cancel = new QPushButton(tr3(QStringLiteral("Cancel"), QStringLiteral("취소"), QStringLiteral("キャンセル")), this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    connect(m_download, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    // The row is -1 when nothing is current, and there is then nothing to download.
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) { m_download->setEnabled(row >= 0); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_download);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_heading);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    resize(420, 300);
}

// Emitted here in the body, while the members and child widgets still exist and connections to
// this object still hold. The flag keeps a sheet that was already answered from reporting a second
// result.
DownloadQualitySheet::~DownloadQualitySheet()
{
    if (!m_answered)
        emit finished(QDialog::Rejected);
}

void DownloadQualitySheet::done(int result)
{
    // Set before the base call, which emits `finished`: the destructor must see the answer as
    // given however soon the sheet is deleted afterwards.
    m_answered = true;
    QDialog::done(result);
}

std::optional<StreamVariant> DownloadQualitySheet::selectedVariant() const
{
    const int row = m_list->currentRow();
    if (row < 0 || row >= m_variants.size())
        return std::nullopt;
    return m_variants.at(row);
}

QString DownloadQualitySheet::describe(const StreamVariant& variant)
{
    QStringList parts;
    if (variant.resolution && !variant.resolution->isEmpty())
        parts << *variant.resolution;
    if (variant.bandwidth > 0) {
        // Units are decimal: 2500000 gives "2.5 Mbps", while 800000 is 0.8, below 1, and gives
        // "800 kbps". A bandwidth of 0 or less is left out.
        const double mbps = double(variant.bandwidth) / 1e6;
        parts << (mbps >= 1.0 ? QString::number(mbps, 'f', 1) + QStringLiteral(" Mbps")
                              : QString::number(double(variant.bandwidth) / 1e3, 'f', 0) + QStringLiteral(" kbps"));
    }
    if (variant.name && !variant.name->isEmpty())
        parts << *variant.name;
    // A variant with no resolution, bandwidth or name is told apart by the last part of its URL's
    // path.
    if (parts.isEmpty())
        parts << variant.url.fileName();
    return parts.join(QStringLiteral(" · "));
}

QString DownloadQualitySheet::describe(const StreamVariant& variant, const QList<MediaRendition>& renditions)
{
    const QString text = describe(variant);
    if (!variant.audioGroup)
        return text;
    // Built only to ask audioRendition() which rendition of the group applies, so the choice is
    // not repeated here. A group with no match leaves the plain text.
    MasterPlaylist master;
    master.renditions = renditions;
    const std::optional<MediaRendition> audio = master.audioRendition(*variant.audioGroup);
    if (!audio)
        return text;
    // A rendition without a name is shown by its group's id.
    const QString name = audio->name.isEmpty() ? audio->groupID : audio->name;
    return text + QStringLiteral(" · ") + tr3(QStringLiteral("Audio: "), QStringLiteral("오디오: "), QStringLiteral("音声: ")) + name;
}
