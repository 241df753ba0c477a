#pragma once

#include <QPointer>
#include <QWidget>

class QAbstractAnimation;
class QLabel;

// One numbered stage of a job's pipeline: a circle (checkmark when done, ringed and pulsing while
// running, an exclamation mark in the failure red at the step where a job stopped) with the stage
// title under it. The owner keeps one node per position and updates its
// flags, so a running pulse survives redraws that do not change `isActive`.
class StageNodeView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double pulseScale READ pulseScale WRITE setPulseScale)

public:
    StageNodeView(int number, const QString& title, bool isCompleted, bool isActive, QWidget* parent = nullptr);

    void setNumber(int number);
    void setTitle(const QString& title);
    void setCompleted(bool completed);
    void setActive(bool active);
    void setFailed(bool failed);

    int number() const { return m_number; }
    bool isCompleted() const { return m_isCompleted; }
    bool isActive() const { return m_isActive; }
    bool isFailed() const { return m_isFailed; }
    // Completed and running stages wear the accent; a failed one is marked in red instead.
    bool isHighlighted() const { return !m_isFailed && (m_isCompleted || m_isActive); }
    // True while the ring's scale animation runs.
    bool isPulsing() const;
    double pulseScale() const { return m_pulseScale; }
    void setPulseScale(double scale);
    double ringWidth() const { return m_isActive ? 3.0 : 1.0; }
    double ringOpacity() const { return m_isActive ? 0.55 : 1.0; }
    QLabel* titleLabel() const { return m_title; }

    static constexpr int circleSize = 32;
    static constexpr int titleWidth = 58;
    static constexpr double pulsePeak = 1.14;
    static constexpr int pulseMilliseconds = 900;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void startPulseIfActive();
    void updateTitleColour();

    int m_number;
    bool m_isCompleted;
    bool m_isActive;
    bool m_isFailed = false;
    double m_pulseScale = 1.0;
    QLabel* m_title;
    QPointer<QAbstractAnimation> m_pulse;
};
