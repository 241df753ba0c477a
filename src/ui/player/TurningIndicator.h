#pragma once

#include <QTimer>
#include <QWidget>

// A busy indicator that turns while it is shown: every `intervalMs` its angle moves on by
// `stepDegrees` and it is repainted; hidden, its timer stops, so an indicator nobody sees costs
// nothing. Subclasses paint it at `angle()`.
class TurningIndicator : public QWidget {
public:
    TurningIndicator(int side, int intervalMs, int stepDegrees, QWidget* parent);

protected:
    int angle() const { return m_angle; }
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer m_timer;
    int m_angle = 0;
};
