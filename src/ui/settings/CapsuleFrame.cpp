/*
 * Paints a translucent pill behind whatever the caller lays out inside it; a changed tint only
 * schedules a repaint.
 */
#include "ui/settings/CapsuleFrame.h"

#include <QPainter>
#include <QPainterPath>

CapsuleFrame::CapsuleFrame(const QColor& tint, double opacity, QWidget* parent)
    : QWidget(parent), m_tint(tint), m_opacity(opacity)
{
}

QColor CapsuleFrame::fill() const
{
    QColor color = m_tint;
    // The tint's own alpha is scaled, not replaced: at opacity 0.14 an opaque tint gives 0.14, a
    // half-transparent one 0.07.
    color.setAlphaF(m_tint.alphaF() * m_opacity);
    return color;
}

void CapsuleFrame::setTint(const QColor& tint)
{
    if (tint == m_tint)
        return;
    m_tint = tint;
    update();
}

void CapsuleFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(rect());
    const double radius = area.height() / 2;
    QPainterPath path;
    path.addRoundedRect(area, radius, radius);
    painter.fillPath(path, fill());
}
