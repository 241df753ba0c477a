#pragma once

#include <QSlider>

// A horizontal slider over a range of doubles in fixed steps, kept as whole ticks: the value is
// minimum + tick × step, so the lower end and every step from it are exact (no "-0.0" from
// accumulated rounding). Reports only the user's moves (`edited`); `setValueQuietly` follows a
// model without reporting.
class SteppedSlider : public QSlider {
    Q_OBJECT
public:
    SteppedSlider(double minimum, double maximum, double step, QWidget* parent = nullptr);

    double minimumValue() const { return m_minimum; }
    double step() const { return m_step; }
    double doubleValue() const { return valueOfTick(value()); }
    double valueOfTick(int tick) const { return m_minimum + tick * m_step; }
    // The nearest tick of a value, within the range; a value that is not a number is the lower end.
    int tickOf(double value) const;
    void setValueQuietly(double value);

signals:
    void edited(double value);

private:
    double m_minimum;
    double m_step;
};
