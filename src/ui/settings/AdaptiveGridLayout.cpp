/*
 * Places items in a wrapping grid and answers Qt's height-for-width questions from the same code.
 * The row loop in arrange either only measures, for heightForWidth and sizeHint, or also moves the
 * items, for setGeometry, so the height asked for and the positions given can't drift apart. Items
 * join through addItem and stay in the layout's own list until takeAt hands one back to the
 * caller.
 */
#include "ui/settings/AdaptiveGridLayout.h"

#include <QWidget>

AdaptiveGridLayout::AdaptiveGridLayout(int minimumColumnWidth, int horizontalSpacing, int verticalSpacing, QWidget* parent)
    : QLayout(parent), m_minimumColumnWidth(qMax(1, minimumColumnWidth)), m_horizontalSpacing(horizontalSpacing),
      m_verticalSpacing(verticalSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

AdaptiveGridLayout::~AdaptiveGridLayout()
{
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

int AdaptiveGridLayout::columnCount(int width) const
{
    // n columns need n widths but only n - 1 gaps, so one gap is added to both sides of the
    // division: with 80 and 8, a width of 344 gives 352 / 88 = 4 columns, and 343 gives 3.
    return qMax(1, (width + m_horizontalSpacing) / (m_minimumColumnWidth + m_horizontalSpacing));
}

void AdaptiveGridLayout::addItem(QLayoutItem* item) { m_items.append(item); }

QLayoutItem* AdaptiveGridLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

int AdaptiveGridLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize AdaptiveGridLayout::minimumSize() const
{
    // One column, as narrow as the widest item allows.
    int width = m_minimumColumnWidth;
    for (QLayoutItem* item : m_items)
        width = qMax(width, item->minimumSize().width());
    return {width, 0};
}

QSize AdaptiveGridLayout::sizeHint() const
{
    const int width = 4 * m_minimumColumnWidth + 3 * m_horizontalSpacing;
    return {width, heightForWidth(width)};
}

void AdaptiveGridLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int AdaptiveGridLayout::arrange(const QRect& rect, bool apply) const
{
    QList<QLayoutItem*> visible;
    // Items of hidden widgets count as empty and leave no hole in the grid.
    for (QLayoutItem* item : m_items)
        if (!item->isEmpty())
            visible.append(item);
    if (visible.isEmpty())
        return 0;
    const int columns = columnCount(rect.width());
    const int cellWidth = qMax(1, (rect.width() - (columns - 1) * m_horizontalSpacing) / columns);
    int y = rect.y();
    for (int start = 0; start < visible.size(); start += columns) {
        int rowHeight = 0;
        for (int i = start; i < qMin(start + columns, int(visible.size())); ++i) {
            QLayoutItem* item = visible[i];
            const QSize hint = item->sizeHint();
            const int width = qMin(hint.width(), cellWidth);
            const int height = item->hasHeightForWidth() ? item->heightForWidth(width) : hint.height();
            rowHeight = qMax(rowHeight, height);
            if (apply) {
                const int x = rect.x() + (i - start) * (cellWidth + m_horizontalSpacing);
                item->setGeometry(QRect(x, y, width, height));
            }
        }
        y += rowHeight + m_verticalSpacing;
    }
    // Each row added a gap below itself; the one after the last row is taken off.
    return y - m_verticalSpacing - rect.y();
}
