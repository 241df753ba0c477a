/*
 * Paints a round button by hand on a square widget of fixed size. QAbstractButton tracks the
 * presses and emits the clicks; hitButton tells it which points count, and paintEvent darkens the
 * disc while it is down.
 */
#include "ui/player/CircleButton.h"

#include "ui/player/PlayerIcons.h"

#include <QPainter>

CircleButton::CircleButton(int diameter, int symbolSize, QWidget* parent)
    : QAbstractButton(parent), m_diameter(diameter), m_symbolSize(symbolSize)
{
    setFixedSize(diameter, diameter);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

void CircleButton::setSymbol(const QString& symbol, double xOffset)
{
    m_symbol = symbol;
    m_xOffset = xOffset;
    update();
}

QSize CircleButton::sizeHint() const
{
    return {m_diameter, m_diameter};
}

bool CircleButton::hitButton(const QPoint& pos) const
{
    const QPointF d = QPointF(pos) - QRectF(rect()).center();
    // Compares squared distances, the edge included. For a diameter of 40 the limit is 400: an
    // offset of (12, 16) gives 400 and hits, (15, 15) gives 450 and misses.
    return d.x() * d.x() + d.y() * d.y() <= (m_diameter / 2.0) * (m_diameter / 2.0);
}

void CircleButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(0, 0, 0, isDown() ? 0.8 : 0.68));
    painter.drawEllipse(QRectF(rect()));
    const QPixmap symbol = PlayerIcons::pixmap(m_symbol, QSize(m_symbolSize, m_symbolSize), Qt::white,
                                               devicePixelRatioF());
    // A positive offset moves the symbol right: with size 20 and offset 2 it starts 8 left of the
    // centre, not 10.
    const QPointF topLeft = QRectF(rect()).center() - QPointF(m_symbolSize / 2.0 - m_xOffset, m_symbolSize / 2.0);
    painter.drawPixmap(topLeft, symbol);
}
