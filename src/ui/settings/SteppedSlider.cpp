/*
 * Maps a range of doubles to the whole ticks of a QSlider and back.
 */
#include "ui/settings/SteppedSlider.h"

#include <QSignalBlocker>

#include <cmath>

SteppedSlider::SteppedSlider(double minimum, double maximum, double step, QWidget* parent)
    : QSlider(Qt::Horizontal, parent), m_minimum(minimum), m_step(step)
{
    // Rounded so that floating-point error cannot lose the last tick: 0.05 to 0.95 by 0.01 gives
    // 90.
    setRange(0, int(std::lround((maximum - minimum) / step)));
    setSingleStep(1);
    setPageStep(1);
    connect(this, &QSlider::valueChanged, this, [this](int tick) { emit edited(valueOfTick(tick)); });
}

int SteppedSlider::tickOf(double value) const
{
    // Infinities go to their own end; NaN fails the comparison and gives the minimum.
    if (!std::isfinite(value))
        return value > 0 ? maximum() : minimum();
    const double ticks = std::round((value - m_minimum) / m_step);
    return int(std::clamp(ticks, double(minimum()), double(maximum())));
}

void SteppedSlider::setValueQuietly(double value)
{
    const QSignalBlocker blocker(this);
    setValue(tickOf(value));
}
