/*
 * Advances an angle from a timer tied to visibility; the angle wraps at 360 and is kept while
 * hidden, so turning resumes where it stopped.
 */
#include "ui/player/TurningIndicator.h"

TurningIndicator::TurningIndicator(int side, int intervalMs, int stepDegrees, QWidget* parent) : QWidget(parent)
{
    setFixedSize(side, side);
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, [this, stepDegrees] {
        m_angle = (m_angle + stepDegrees) % 360;
        update();
    });
}

void TurningIndicator::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_timer.start();
}

void TurningIndicator::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_timer.stop();
}
