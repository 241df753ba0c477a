/*
 * Maps pointer positions to values in a range and paints the value back as a thumb position.
 * Press, drag and release all go through moveTo, which converts x with valueAt, stores the result
 * through setValue and then emits sliderMoved. setRange also ends in setValue, so clamping and
 * valueChanged are handled in one place.
 */
#include "ui/player/DoubleSlider.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr double thumbRadius = 7.0;
constexpr double trackHeight = 4.0;

}  // namespace

DoubleSlider::DoubleSlider(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

void DoubleSlider::setValue(double value)
{
    // std::clamp would pass a NaN through, and since NaN equals nothing, the test below would then
    // let it be stored.
    const double clamped = std::isnan(value) ? m_minimum : std::clamp(value, m_minimum, m_maximum);
    if (clamped == m_value)
        return;
    m_value = clamped;
    update();
    emit valueChanged(m_value);
}

void DoubleSlider::setRange(double minimum, double maximum)
{
    m_minimum = minimum;
    m_maximum = std::max(minimum, maximum);
    update();
    // The new bounds must be stored first, as setValue clamps against them; valueChanged follows
    // only if the old value falls outside.
    setValue(m_value);
}

void DoubleSlider::setTint(const QColor& tint)
{
    m_tint = tint;
    update();
}

QSize DoubleSlider::sizeHint() const
{
    return QSize(120, int(thumbRadius * 2 + 4));
}

QSize DoubleSlider::minimumSizeHint() const
{
    return QSize(int(thumbRadius * 4), int(thumbRadius * 2 + 4));
}

double DoubleSlider::valueAt(double x) const
{
    const double span = width() - 2 * thumbRadius;
    if (span <= 0 || m_maximum <= m_minimum)
        return m_minimum;
    // The thumb's centre travels between insets of one radius. At width 134 the span is 120, so x
    // = 37 gives 30 / 120 = 0.25; positions beyond the ends clamp to 0 or 1.
    const double fraction = std::clamp((x - thumbRadius) / span, 0.0, 1.0);
    return m_minimum + fraction * (m_maximum - m_minimum);
}

void DoubleSlider::moveTo(double x)
{
    setValue(valueAt(x));
    emit sliderMoved(m_value);
}

void DoubleSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double span = width() - 2 * thumbRadius;
    // An empty range would divide by zero, so the thumb rests at the left end.
    const double fraction = m_maximum > m_minimum ? (m_value - m_minimum) / (m_maximum - m_minimum) : 0.0;
    const double thumbX = thumbRadius + std::max(0.0, span) * fraction;
    const double centreY = height() / 2.0;

    const QRectF track(thumbRadius, centreY - trackHeight / 2, std::max(0.0, span), trackHeight);
    QColor rest = m_tint;
    rest.setAlphaF(m_tint.alphaF() * 0.3);
    painter.setPen(Qt::NoPen);
    painter.setBrush(rest);
    painter.drawRoundedRect(track, trackHeight / 2, trackHeight / 2);
    painter.setBrush(m_tint);
    painter.drawRoundedRect(QRectF(track.left(), track.top(), thumbX - track.left(), trackHeight), trackHeight / 2,
                            trackHeight / 2);
    painter.setBrush(isEnabled() ? QColor(Qt::white) : QColor(160, 160, 160));
    painter.setPen(QPen(QColor(0, 0, 0, 60), 0.5));
    painter.drawEllipse(QPointF(thumbX, centreY), thumbRadius, thumbRadius);
}

void DoubleSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_down = true;
    emit sliderPressed();
    moveTo(event->position().x());
    event->accept();
}

void DoubleSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_down) {
        event->ignore();
        return;
    }
    moveTo(event->position().x());
    event->accept();
}

void DoubleSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_down || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    moveTo(event->position().x());
    // Cleared after the last move, so sliderMoved handlers still see isSliderDown() as true, while
    // sliderReleased handlers see false.
    m_down = false;
    emit sliderReleased();
    event->accept();
}
