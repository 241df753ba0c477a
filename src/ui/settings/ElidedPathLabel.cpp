/*
 * Breaks a path into lines by measured text width and gives the label the result joined with
 * newlines. The full text is kept apart from the shown one, so every new width starts from the
 * original and not from an already shortened text.
 */
#include "ui/settings/ElidedPathLabel.h"

#include <QFontMetrics>
#include <QResizeEvent>

ElidedPathLabel::ElidedPathLabel(int maximumLines, QWidget* parent) : QLabel(parent), m_maximumLines(qMax(1, maximumLines))
{
    setTextFormat(Qt::PlainText);
    // The shown text depends on the width, so the width must not depend on the text; Ignored lets
    // the layout choose it freely.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedPathLabel::setFullText(const QString& text)
{
    m_fullText = text;
    setToolTip(text);
    relayout();
}

QStringList ElidedPathLabel::layoutLines(const QString& text, const QFontMetrics& metrics, int width, int maximumLines)
{
    QStringList lines;
    if (width <= 0 || text.isEmpty())
        return {text};
    // The longest prefix of `rest` that fits on one line (at least one character).
    const auto fitting = [&](const QString& rest) {
        qsizetype n = rest.size();
        // Stopping at one character, even one wider than the line, makes sure the loop below
        // always consumes something and ends.
        while (n > 1 && metrics.horizontalAdvance(rest.left(n)) > width)
            --n;
        return n;
    };
    QString rest = text;
    // Fills all lines but the last. With two lines of 280 pixels and 100 characters of 7 pixels
    // each, the first line takes 40 and the remaining 60 are elided below.
    while (!rest.isEmpty() && lines.size() < maximumLines - 1 && metrics.horizontalAdvance(rest) > width) {
        const qsizetype n = fitting(rest);
        lines.append(rest.left(n));
        rest = rest.mid(n);
    }
    if (metrics.horizontalAdvance(rest) <= width) {
        lines.append(rest);
        return lines;
    }
    // The last line keeps the path's end and gives up the middle.
    lines.append(metrics.elidedText(rest, Qt::ElideMiddle, width));
    return lines;
}

void ElidedPathLabel::relayout()
{
    setText(layoutLines(m_fullText, fontMetrics(), contentsRect().width(), m_maximumLines).join(QLatin1Char('\n')));
}

QSize ElidedPathLabel::minimumSizeHint() const
{
    return {0, fontMetrics().lineSpacing()};
}

QSize ElidedPathLabel::sizeHint() const
{
    const int lines = qMax<qsizetype>(1, text().count(QLatin1Char('\n')) + 1);
    return {fontMetrics().horizontalAdvance(m_fullText.left(40)), lines * fontMetrics().lineSpacing()};
}

void ElidedPathLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    // The breaks depend on the width alone. Ignoring height changes also keeps the updateGeometry
    // call, which may alter the height, from triggering itself.
    if (event->size().width() != event->oldSize().width()) {
        relayout();
        updateGeometry();
    }
}
