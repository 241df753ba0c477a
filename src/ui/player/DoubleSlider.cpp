#include "ui/player/DoubleSlider.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kGrooveHeight = 4;
constexpr double kThumbDiameter = 14;

}  // namespace

DoubleSlider::DoubleSlider(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
}

void DoubleSlider::setRange(double minimum, double maximum)
{
    if (std::isnan(minimum) || std::isnan(maximum))
        return;
    if (minimum == m_minimum && maximum == m_maximum)
        return;
    m_minimum = minimum;
    m_maximum = maximum;
    const double clamped = std::clamp(m_value, m_minimum, std::max(m_minimum, m_maximum));
    if (clamped != m_value) {
        m_value = clamped;
        emit valueChanged(m_value);
    }
    update();
}

void DoubleSlider::setValue(double value)
{
    if (std::isnan(value))
        return;
    const double clamped = std::clamp(value, m_minimum, std::max(m_minimum, m_maximum));
    if (clamped == m_value)
        return;
    m_value = clamped;
    update();
    emit valueChanged(m_value);
}

double DoubleSlider::valueAt(double x) const
{
    const double span = std::max(0.0, m_maximum - m_minimum);
    if (width() <= 0)
        return m_minimum;
    const double fraction = std::clamp(x / width(), 0.0, 1.0);
    return m_minimum + span * fraction;
}

double DoubleSlider::positionOf(double value) const
{
    const double span = m_maximum - m_minimum;
    if (span <= 0)
        return 0;
    return width() * (std::clamp(value, m_minimum, m_maximum) - m_minimum) / span;
}

QSize DoubleSlider::sizeHint() const
{
    return {160, int(kThumbDiameter) + 4};
}

QSize DoubleSlider::minimumSizeHint() const
{
    return {int(kThumbDiameter) * 2, int(kThumbDiameter) + 4};
}

void DoubleSlider::moveTo(double x)
{
    setValue(valueAt(x));
    emit sliderMoved(m_value);
}

void DoubleSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || m_down) {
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
    if (event->button() != Qt::LeftButton || !m_down) {
        event->ignore();
        return;
    }
    m_down = false;
    emit sliderReleased();
    event->accept();
}

void DoubleSlider::changeEvent(QEvent* event)
{
    // A slider disabled in the middle of a drag still owes its listeners the end of it.
    if (event->type() == QEvent::EnabledChange && !isEnabled() && m_down) {
        m_down = false;
        emit sliderReleased();
    }
    QWidget::changeEvent(event);
}

void DoubleSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.4);

    const double radius = kThumbDiameter / 2;
    const double centreY = height() / 2.0;
    const QRectF groove(0, centreY - kGrooveHeight / 2, width(), kGrooveHeight);
    const QColor base = palette().color(QPalette::WindowText);
    QColor grooveColour = base;
    grooveColour.setAlphaF(0.2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(grooveColour);
    painter.drawRoundedRect(groove, kGrooveHeight / 2, kGrooveHeight / 2);

    const double x = positionOf(m_value);
    painter.setBrush(palette().color(QPalette::Highlight));
    painter.drawRoundedRect(QRectF(0, groove.top(), x, kGrooveHeight), kGrooveHeight / 2, kGrooveHeight / 2);

    // The thumb stays whole inside the widget; its centre is the value's position otherwise.
    const double thumbX = std::clamp(x, radius, std::max(radius, width() - radius));
    painter.setPen(QPen(QColor(0, 0, 0, 60), 0.5));
    painter.setBrush(m_down ? QColor(235, 235, 235) : QColor(Qt::white));
    painter.drawEllipse(QPointF(thumbX, centreY), radius - 0.5, radius - 0.5);
}
