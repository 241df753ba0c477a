#pragma once

#include <QWidget>

// A horizontal slider over a closed range of doubles (QSlider knows only integers). It draws
// its own groove, the filled part up to the value, and a round thumb.
//
// The value maps linearly onto the widget's full width, so a point at x lies at
// minimum + (maximum − minimum)·x / width(); overlays drawn over the slider (bands, marks) use
// the same mapping. A press anywhere moves the thumb under the pointer at once.
//
// Signals: `sliderPressed` at the press (before the first `sliderMoved`), `sliderMoved` with
// every value the pointer produces while the button is held (the press included), and
// `sliderReleased` at the release. `valueChanged` follows every change of the value, from the
// pointer or from `setValue`. A disabled slider is drawn dimmed and takes no pointer input.
// Main thread only.
class DoubleSlider : public QWidget {
    Q_OBJECT
public:
    explicit DoubleSlider(QWidget* parent = nullptr);

    double minimum() const { return m_minimum; }
    double maximum() const { return m_maximum; }
    // A reversed pair is stored as given but read as an empty range at `minimum`.
    void setRange(double minimum, double maximum);
    double value() const { return m_value; }
    // Stores the value clamped into the range; NaN is ignored.
    void setValue(double value);
    bool isSliderDown() const { return m_down; }

    // The value at x (clamped into the range) and the x of a value, on the full width.
    double valueAt(double x) const;
    double positionOf(double value) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void sliderPressed();
    void sliderMoved(double value);
    void sliderReleased();
    void valueChanged(double value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void moveTo(double x);

    double m_minimum = 0;
    double m_maximum = 1;
    double m_value = 0;
    bool m_down = false;
};
