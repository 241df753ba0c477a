#pragma once

#include <QColor>
#include <QWidget>

// A horizontal slider over a range of doubles: a painted track, the part before the thumb in
// the tint, and a round thumb. A press anywhere on the track moves the thumb there and starts a
// drag; the drag follows the pointer until release.
//
// Signals: `sliderPressed` at the press (before the first move), `sliderMoved` for every
// position the user gives (the press included), `sliderReleased` at the release, and
// `valueChanged` for every change of the value, by the user or by `setValue`. Main thread only.
class DoubleSlider : public QWidget {
    Q_OBJECT
public:
    explicit DoubleSlider(QWidget* parent = nullptr);

    double value() const { return m_value; }
    // Clamped to the range; not a number gives the minimum.
    void setValue(double value);
    double minimum() const { return m_minimum; }
    double maximum() const { return m_maximum; }
    // A maximum below the minimum is taken as the minimum; the value is clamped again.
    void setRange(double minimum, double maximum);
    bool isSliderDown() const { return m_down; }

    QColor tint() const { return m_tint; }
    void setTint(const QColor& tint);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void valueChanged(double value);
    void sliderMoved(double value);
    void sliderPressed();
    void sliderReleased();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    double valueAt(double x) const;
    void moveTo(double x);

    double m_minimum = 0;
    double m_maximum = 1;
    double m_value = 0;
    bool m_down = false;
    QColor m_tint = Qt::white;
};
