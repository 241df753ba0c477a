/*
 * Builds the widgets a row of its kind needs in the constructor and leaves the other pointers
 * null; `update` then tests those pointers instead of the kind to decide what to write. Both
 * halves must agree: a part made for a kind needs its line in `update`, or it stays blank. The
 * last content is kept, so that a repeated update costs one comparison.
 */
#include "ui/jobs/ChunkRow.h"

#include "core/PlaybackTimeFormat.h"
#include "ui/jobs/ElidedLabel.h"
#include "ui/jobs/JobSheetParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <cmath>

using namespace JobSheetParts;

namespace {

ElidedLabel* smallText(const QString& name, QWidget* parent)
{
    auto* l = new ElidedLabel({}, parent);
    l->setObjectName(name);
    QFont font = l->font();
    font.setPointSizeF(scaledPoints(11));
    l->setFont(font);
    return l;
}

}  // namespace

// The layout takes widgets from left to right in the order of the calls, so the mark comes first,
// then number, range and the parts of the kind. Marks are made without a parent and get this row
// as theirs when the layout adds them.
ChunkRow::ChunkRow(Kind kind, int spacing, int verticalPadding, std::function<void()> onRetry, QWidget* parent)
    : QWidget(parent), m_kind(kind)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, verticalPadding, 0, verticalPadding);
    layout->setSpacing(spacing);
    switch (kind) {
    case Kind::processing:
        setObjectName(QStringLiteral("processingRow"));
        break;
    case Kind::failed:
        setObjectName(QStringLiteral("failedRow"));
        layout->addWidget(symbolLabel(QStringLiteral("●"), kRed));
        break;
    case Kind::completed:
        setObjectName(QStringLiteral("completedRow"));
        layout->addWidget(symbolLabel(QStringLiteral("✔"), kGreen));
        break;
    }
    m_number = monoLabel({}, 11, this);
    m_number->setObjectName(QStringLiteral("chunkNumber"));
    setSecondary(m_number);
    layout->addWidget(m_number);
    // A failed row has no time range, so `m_range` stays null there and `update` passes over it.
    if (kind != Kind::failed) {
        m_range = monoLabel({}, 11, this);
        m_range->setObjectName(QStringLiteral("chunkTimeRange"));
        setSecondary(m_range);
        layout->addWidget(m_range);
    }
    switch (kind) {
    case Kind::processing:
        m_bar = new QProgressBar(this);
        m_bar->setObjectName(QStringLiteral("chunkProgress"));
        // Thousandths, so that the bar moves in steps finer than the whole percents beside it.
        m_bar->setRange(0, 1000);
        m_bar->setTextVisible(false);
        m_bar->setMaximumWidth(120);
        m_bar->setFixedHeight(6);
        // The bar takes the spare width up to its maximum of 120; the stretch after the percent
        // absorbs the rest.
        layout->addWidget(m_bar, 1);
        m_percent = monoLabel({}, 11, this);
        m_percent->setObjectName(QStringLiteral("chunkPercent"));
        setSecondary(m_percent);
        layout->addWidget(m_percent);
        layout->addStretch();
        break;
    case Kind::failed:
        m_text = smallText(QStringLiteral("chunkError"), this);
        setColour(m_text, kRed);
        layout->addWidget(m_text, 1);
        m_retry = new QPushButton(this);
        m_retry->setObjectName(QStringLiteral("retryButton"));
        // Inside a dialog a push button is otherwise an auto-default one, which Enter could press.
        m_retry->setAutoDefault(false);
        {
            QFont small = m_retry->font();
            small.setPointSizeF(small.pointSizeF() * 0.85);
            m_retry->setFont(small);
        }
        // An empty function would throw when called, so without a handler the button is left
        // unconnected.
        if (onRetry)
            connect(m_retry, &QPushButton::clicked, this, std::move(onRetry));
        layout->addWidget(m_retry);
        break;
    case Kind::completed:
        m_text = smallText(QStringLiteral("firstCueText"), this);
        setSecondary(m_text);
        layout->addWidget(m_text, 1);
        layout->addStretch();
        break;
    }
}

void ChunkRow::update(const Content& content)
{
    // `m_shown` matters for a first content equal to the default one, such as index 0 with no
    // range: comparison alone would skip it and leave the number blank.
    if (m_shown && content == m_content)
        return;
    const bool first = !m_shown;
    m_shown = true;
    const Content previous = std::exchange(m_content, content);
    if (first || content.index != previous.index)
        m_number->setText(chunkNumber(content.index));
    // On the first call a missing range equals the default, yet the empty label must still be
    // hidden, hence `first`.
    if (m_range && (first || content.timeRange != previous.timeRange)) {
        m_range->setVisible(content.timeRange.has_value());
        if (content.timeRange)
            m_range->setText(formatPlaybackTime(content.timeRange->first) + u'~' +
                             formatPlaybackTime(content.timeRange->second));
    }
    if (m_bar) {
        // The bar rounds and the percent truncates: 0.4567 sets the bar to 457 and the text to
        // 45%.
        m_bar->setValue(int(std::lround(std::clamp(content.progress, 0.0, 1.0) * 1000)));
        m_percent->setText(percentText(content.progress));
    }
    if (m_text) {
        m_text->setFullText(content.text);
        // A completed chunk without cues shows its mark, number and range only.
        m_text->setVisible(m_kind == Kind::failed || !content.text.isEmpty());
    }
    if (m_retry)
        m_retry->setText(content.retryTitle);
}
