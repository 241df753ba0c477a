/*
 * Shows the findings of a scan as a list that can be narrowed to one depth. New findings or
 * another depth go through a full rebuild: the depth buttons are made again, the matching findings
 * are counted and the first of them copied, and rows are then built from that copy in passes
 * spread over the event loop. A generation number ties each pass to the list it was started for,
 * so a pass left over from an earlier list does nothing. A change of the scan state or the
 * language alone only rewrites texts and leaves the rows in place.
 */
#include "ui/browser/DeepScanSheet.h"

#include "browser/PageAddress.h"
#include "core/LocalizationManager.h"
#include "core/LocalizedText.h"
#include "ui/browser/BrowserSheetParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

// Every widget that `rebuild` and `retranslate` use must exist before the call at the end, which
// makes the "All" button and sets the first texts.
DeepScanSheet::DeepScanSheet(PlayMedia onPlayMedia, QWidget* parent) : QDialog(parent), m_onPlayMedia(std::move(onPlayMedia))
{
    setObjectName(QStringLiteral("deepScanSheet"));
    setWindowModality(Qt::WindowModal);
    resize(560, 420);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    m_depths = new QHBoxLayout;
    m_depths->setSpacing(4);
    auto* host = new QWidget;
    m_list = new QVBoxLayout(host);
    // This stretch stays the last item of the list for the sheet's whole life: it keeps a short
    // list at the top, and rows are inserted before it.
    m_list->addStretch(1);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setWidget(host);
    m_close = new QPushButton(this);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_status);
    layout->addLayout(m_depths);
    layout->addWidget(scroll, 1);
    layout->addWidget(m_close, 0, Qt::AlignRight);
    connect(&LocalizationManager::shared(), &LocalizationManager::currentLanguageChanged, this, &DeepScanSheet::retranslate);
    rebuild();
}

void DeepScanSheet::setFilterDepth(std::optional<int> depth)
{
    // Without this check, pressing the depth already chosen would throw all rows away and build
    // them again.
    if (m_filterDepth == depth)
        return;
    m_filterDepth = depth;
    rebuild();
}

QPushButton* DeepScanSheet::depthButton(std::optional<int> depth) const
{
    // "All" is stored as an invalid QVariant, which equals the invalid value that its button's
    // property gives back. Depth 0 is a valid value, so the two are not confused.
    const QVariant wanted = depth ? QVariant(*depth) : QVariant();
    for (QPushButton* button : m_depthButtons) {
        if (button->property("depth") == wanted)
            return button;
    }
    return nullptr;
}

void DeepScanSheet::retranslate()
{
    setWindowTitle(tr3(QStringLiteral("Deep Scan"), QStringLiteral("딥 스캔"), QStringLiteral("ディープスキャン")));
    m_close->setText(tr3(QStringLiteral("Close"), QStringLiteral("닫기"), QStringLiteral("閉じる")));
    // The count covers all findings, also while a depth is chosen; only the suffix below speaks of
    // the chosen depth.
    QString status = m_isScanning ? tr3(QStringLiteral("Scanning..."), QStringLiteral("스캔 중..."), QStringLiteral("スキャン中..."))
                                  : LocalizedText::foundCount(m_results.size());
    // With 620 matching findings the status adds that the first 500 of 620 are shown; with exactly
    // 500 nothing is left out and nothing is added.
    if (!m_isScanning && m_matching > kMaxRows) {
        const QString shown = QString::number(kMaxRows);
        const QString matching = QString::number(m_matching);
        status += tr3(QStringLiteral(" · the first %1 of %2 shown").arg(shown, matching),
                      QStringLiteral(" · %2개 중 처음 %1개 표시").arg(shown, matching),
                      QStringLiteral(" · %2件中最初の%1件を表示").arg(shown, matching));
    }
    m_status->setText(status);
    for (QPushButton* button : std::as_const(m_depthButtons)) {
        // The label comes from the stored property, so a language change needs no new buttons.
        const QVariant depth = button->property("depth");
        button->setText(depth.isValid() ? tr3(QStringLiteral("Depth %1"), QStringLiteral("깊이 %1"), QStringLiteral("深さ %1"))
                                              .arg(QString::number(depth.toInt()))
                                        : tr3(QStringLiteral("All"), QStringLiteral("전체"), QStringLiteral("すべて")));
    }
}

QList<QWidget*> DeepScanSheet::rows() const
{
    QList<QWidget*> out;
    // The list holds blocks of rows, not rows, so the result is flattened here. The cast relies on
    // `appendRows` giving each block a QVBoxLayout.
    for (QWidget* block : BrowserSheetParts::rowsOf(m_list))
        out += BrowserSheetParts::rowsOf(static_cast<QVBoxLayout*>(block->layout()));
    return out;
}

void DeepScanSheet::setResults(const QList<DeepScanItem>& results, bool isScanning)
{
    // Compared before the assignment below, which would make the two lists equal. With equal
    // findings the rows stay, and passes still waiting go on, as the generation does not change.
    const bool sameFindings = results == m_results;
    m_results = results;
    m_isScanning = isScanning;
    if (sameFindings)
        retranslate();
    else
        rebuild();
}

void DeepScanSheet::rebuild()
{
    // The depth choices: every depth among the findings, and the chosen one even when the
    // latest findings have none of it (so it can be seen and left).
    while (QLayoutItem* old = m_depths->takeAt(0)) {
        // The closing stretch is taken out too; it has no widget, and a new one is added after the
        // buttons.
        if (QWidget* button = old->widget()) {
            button->hide();
            button->deleteLater();  // may run inside that button's click
        }
        delete old;
    }
    m_depthButtons.clear();
    QList<int> depths;
    for (const DeepScanItem& result : std::as_const(m_results)) {
        if (!depths.contains(result.depth))
            depths.append(result.depth);
    }
    // Findings at depths 2, 0 and 2 with depth 3 chosen give 0, 2 and 3 after sorting, so the
    // buttons read All, 0, 2, 3.
    if (m_filterDepth && !depths.contains(*m_filterDepth))
        depths.append(*m_filterDepth);
    std::sort(depths.begin(), depths.end());
    QList<std::optional<int>> choices{std::nullopt};
    for (int depth : depths)
        choices.append(depth);
    for (const std::optional<int>& choice : choices) {
        auto* button = new QPushButton(this);
        button->setObjectName(QStringLiteral("depthChoice"));
        button->setCheckable(true);
        button->setChecked(choice == m_filterDepth);
        button->setAutoDefault(false);
        button->setFocusPolicy(Qt::NoFocus);
        button->setProperty("depth", choice ? QVariant(*choice) : QVariant());
        connect(button, &QPushButton::clicked, this, [this, choice] {
            setFilterDepth(choice);
            // Choosing the current one again keeps it checked.
            if (QPushButton* current = depthButton(m_filterDepth))
                current->setChecked(true);
        });
        m_depths->addWidget(button);
        m_depthButtons.append(button);
    }
    m_depths->addStretch(1);
    // The rows come before the texts, because the status line reads the `m_matching` that is
    // counted here.
    rebuildRows();
    retranslate();
}

void DeepScanSheet::rebuildRows()
{
    m_rowResults.clear();
    m_matching = 0;
    for (const DeepScanItem& result : std::as_const(m_results)) {
        if (!m_filterDepth || result.depth == *m_filterDepth) {
            // Counting goes on past the limit while copying stops: 620 matches leave `m_matching`
            // at 620 and 500 entries in `m_rowResults`.
            if (++m_matching <= kMaxRows)
                m_rowResults.append(result);
        }
    }
    // Leaves only the closing stretch. Deleting a block deletes its rows and their buttons with
    // it.
    while (m_list->count() > 1) {
        QLayoutItem* item = m_list->takeAt(0);
        if (QWidget* old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    m_builtRows = 0;
    // Must change before the first pass starts, so that a pass still queued for the old list finds
    // another number and stops. The first pass runs at once, so up to 25 rows exist on return.
    ++m_rowsGeneration;
    appendRows(m_rowsGeneration);
}

void DeepScanSheet::appendRows(quint64 generation)
{
    // Rows of an earlier list are not added to a newer one.
    if (generation != m_rowsGeneration || m_builtRows >= m_rowResults.size())
        return;
    // A few rows a pass, in a block of their own that is built before it is shown: hundreds of
    // rows made at once, or each shown into the list by itself (which lays the whole list out
    // again), would hold the main thread.
    auto* block = new QWidget;
    block->setObjectName(QStringLiteral("deepScanRows"));
    auto* rows = new QVBoxLayout(block);
    rows->setContentsMargins(0, 0, 0, 0);
    // Rows inside a block are spaced like the blocks themselves, so the seams between passes do
    // not show.
    rows->setSpacing(m_list->spacing());
    // For 60 findings the passes end at 25, 50 and 60.
    const qsizetype end = std::min(m_rowResults.size(), m_builtRows + kRowsPerPass);
    for (qsizetype index = m_builtRows; index < end; ++index) {
        const DeepScanItem& result = m_rowResults.at(index);
        auto* row = new QWidget(block);
        row->setObjectName(QStringLiteral("deepScanRow"));
        auto* kind = new QLabel(DeepScanItem::label(result.sourceType) + QStringLiteral(" · ") + QString::number(result.depth), row);
        auto* url = new QLabel(result.url, row);
        // A label guesses the format by default and could render an address that looks like markup
        // instead of showing its characters.
        url->setTextFormat(Qt::PlainText);
        url->setWordWrap(true);
        auto* line = new QHBoxLayout(row);
        auto* texts = new QVBoxLayout;
        texts->addWidget(kind);
        texts->addWidget(url);
        line->addLayout(texts, 1);
        // Strict parsing gives an invalid URL for a malformed address instead of trying to correct
        // it.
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
        rows->addWidget(row);
    }
    m_builtRows = end;
    // The last item is the stretch, so this places the block after the earlier blocks and before
    // the stretch.
    m_list->insertWidget(m_list->count() - 1, block);
    // A zero timer lets the event loop handle input and painting between passes. With the sheet as
    // context, a waiting pass is dropped when the sheet is destroyed.
    if (m_builtRows < m_rowResults.size())
        QTimer::singleShot(0, this, [this, generation] { appendRows(generation); });
}
