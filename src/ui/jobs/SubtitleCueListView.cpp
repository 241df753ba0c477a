/*
 * Lists subtitle cues through Qt's model/view classes: the model holds the cues, the delegate
 * measures and paints rows, and the view connects the two and turns a click into a signal carrying
 * the cue. Measuring, painting and displayedLines all break text with the same helper, font size
 * and width formula. They have to stay in step, or rows would be sized for a different number of
 * lines than they draw.
 */
#include "ui/jobs/SubtitleCueListView.h"

#include "jobs/SubtitleTextWriter.h"
#include "ui/jobs/JobSheetParts.h"

#include <QFontDatabase>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

QFont timeFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(JobSheetParts::scaledPoints(10));
    return font;
}

QFont textFont(const QFont& base)
{
    QFont font = base;
    font.setPointSizeF(JobSheetParts::scaledPoints(11));
    return font;
}

// Lines ready to draw, without trailing blanks, and one height shared by them all, so a text
// block's height is the line count times lineHeight.
struct RowText {
    QStringList lines;
    // The tallest line as laid out (fallback fonts for other scripts can be taller).
    int lineHeight = 0;
};

// The text broken to `width` as the row shows it: two lines at most, the second ending in an
// ellipsis when more would follow.
RowText twoLines(const QString& text, const QFont& font, int width)
{
    QString laid = text;
    // QTextLayout breaks at the line separator, not at a newline character. The swap is one
    // character for one, so line positions still index into `laid`.
    laid.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(laid, font);
    layout.beginLayout();
    QList<QTextLine> lines;
    // The third line is never shown; it only tells whether text remains after the second. Stopping
    // there also bounds the work for a very long cue.
    while (lines.size() < 3) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        lines.append(line);
    }
    layout.endLayout();
    auto lineText = [&](const QTextLine& line) {
        QString part = laid.mid(line.textStart(), line.textLength());
        // A line's range includes the separator or spaces it was broken at. They are dropped so
        // they are not drawn and the ellipsis follows the last word directly.
        while (!part.isEmpty() && (part.back() == QChar::LineSeparator || part.back().isSpace()))
            part.chop(1);
        return part;
    };
    RowText result;
    result.lineHeight = QFontMetrics(font).lineSpacing();
    for (int i = 0; i < std::min<qsizetype>(lines.size(), 2); ++i) {
        result.lines.append(lineText(lines[i]));
        result.lineHeight = std::max(result.lineHeight, int(std::ceil(lines[i].height())));
    }
    if (lines.size() > 2) {
        const QFontMetrics metrics(font);
        // Elided by the metrics when the mark does not fit after the line; either way it ends in one.
        result.lines[1] = metrics.elidedText(result.lines[1] + QChar(0x2026), Qt::ElideRight, width);
    }
    return result;
}

class CueRowDelegate : public QStyledItemDelegate {
public:
    // The view is kept besides being the parent because sizeHint needs its viewport width.
    explicit CueRowDelegate(QAbstractItemView* view) : QStyledItemDelegate(view), m_view(view) {}

    // What is left for the text after both paddings, the time column and a gap of 6: a row of 400
    // gives 400 - 24 - 72 - 6 = 298. The floor of 20 keeps the width positive in a very narrow
    // list.
    static int textWidth(int rowWidth)
    {
        return std::max(20, rowWidth - 2 * SubtitleCueListView::horizontalPadding - SubtitleCueListView::timeColumnWidth - 6);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QFont font = textFont(option.font);
        // Rows are as wide as the list; the option carries no width while the list lays out.
        const int width = m_view->viewport()->width();
        const RowText text = twoLines(index.data().toString(), font, textWidth(width));
        // An empty line list still counts as one line, and the time's own height is the minimum
        // below. Two lines of 15 give 30, plus 2 × 3 padding makes a row of 36.
        const int textHeight = int(std::max<qsizetype>(1, text.lines.size())) * text.lineHeight;
        const int height = std::max(textHeight, QFontMetrics(timeFont()).height());
        return {width, height + 2 * SubtitleCueListView::verticalPadding};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        if (option.state & QStyle::State_MouseOver) {
            QColor hover = option.palette.color(QPalette::Highlight);
            hover.setAlphaF(0.12);
            painter->fillRect(option.rect, hover);
        }
        const QRect inner = option.rect.adjusted(SubtitleCueListView::horizontalPadding, SubtitleCueListView::verticalPadding,
                                                 -SubtitleCueListView::horizontalPadding, -SubtitleCueListView::verticalPadding);
        painter->setFont(timeFont());
        painter->setPen(JobSheetParts::kBlue);
        const QRect timeRect(inner.left(), inner.top(), SubtitleCueListView::timeColumnWidth, inner.height());
        painter->drawText(timeRect, Qt::AlignLeft | Qt::AlignTop, index.data(SubtitleCueListModel::TimeTextRole).toString());

        const QFont font = textFont(option.font);
        painter->setFont(font);
        painter->setPen(option.palette.color(QPalette::Text));
        // QRect::right() is left + width - 1, so the 1 restores the true edge; the 6 is the gap
        // textWidth already subtracts. In a row starting at x = 0 the text begins at 12 + 72 + 6 =
        // 90.
        const int left = timeRect.right() + 1 + 6;
        const int width = textWidth(option.rect.width());
        const RowText text = twoLines(index.data().toString(), font, width);
        int y = inner.top();
        for (const QString& line : text.lines) {
            painter->drawText(QRect(left, y, width, text.lineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += text.lineHeight;
        }
        painter->restore();
    }

private:
    QAbstractItemView* m_view;
};

}  // namespace

void SubtitleCueListModel::setCues(const QList<SubtitleCue>& cues)
{
    // A full reset makes the view drop what it knows about the old rows, so the view's own setCues
    // filters out unchanged lists before calling this.
    beginResetModel();
    m_cues = cues;
    endResetModel();
}

// The list is flat: a valid parent is itself a row and has no children.
int SubtitleCueListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_cues.size()); }

QVariant SubtitleCueListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_cues.size())
        return {};
    const SubtitleCue& cue = m_cues.at(index.row());
    // The delegate draws DisplayRole and TimeTextRole; StartTimeRole gives the unformatted number.
    switch (role) {
    case Qt::DisplayRole: return cue.text;
    case StartTimeRole: return cue.startTime;
    case TimeTextRole: return formatPreciseTime(cue.startTime);
    default: return {};
    }
}

SubtitleCueListView::SubtitleCueListView(QWidget* parent) : QListView(parent), m_model(new SubtitleCueListModel(this))
{
    setModel(m_model);
    setItemDelegate(new CueRowDelegate(this));
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Row heights depend on the width through line breaking, so a resize has to lay the rows out
    // again.
    setResizeMode(QListView::Adjust);
    // Rows are laid out 200 at a time with events handled in between, so a long list does not
    // block the interface.
    setLayoutMode(QListView::Batched);
    setBatchSize(200);
    setMouseTracking(true);
    viewport()->setCursor(Qt::PointingHandCursor);
    viewport()->setAutoFillBackground(false);
    connect(this, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid() && index.row() < m_model->cues().size())
            emit cueClicked(m_model->cues().at(index.row()));
    });
}

void SubtitleCueListView::setCues(const QList<SubtitleCue>& cues)
{
    // Compared by value, so an equal copy of the list also counts as unchanged.
    if (cues == m_model->cues())
        return;
    m_model->setCues(cues);
}

QSize SubtitleCueListView::sizeHint() const { return {QListView::sizeHint().width(), minimumHeight()}; }

QStringList SubtitleCueListView::displayedLines(int row) const
{
    const QModelIndex index = m_model->index(row);
    // A row outside the list yields an invalid index and so an empty result.
    if (!index.isValid())
        return {};
    return twoLines(index.data().toString(), textFont(font()), CueRowDelegate::textWidth(viewport()->width())).lines;
}
