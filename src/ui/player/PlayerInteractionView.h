#pragma once

#include <QElapsedTimer>
#include <QPointF>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

class QKeyEvent;

// A transparent layer over the whole video area that turns clicks and keys into callbacks.
//
// - Clicks: the view counts clicks itself (presses within the double-click interval and the
//   drag distance of the previous one). A release that completes a double click reports
//   `onDoubleClick` at once; any other release (single, triple, …) reports `onPrimaryClick` one
//   interval later, unless another release comes first; `onPrimaryClickStarted` marks the
//   release itself. Clicks are reported whether or not
//   interaction is enabled.
// - Focus: while interaction is enabled, showing the view and every press or release ask for
//   the keyboard focus on a later turn of the event loop.
// - Keys: disabled, every key goes to the parent. Enabled, Space is consumed (reported through
//   `onSpaceKey` when set); other keys are offered to `onKeyEvent` and go to the parent unless
//   it answers true.
//
// Interaction is separate from QWidget::setEnabled, which would also swallow the clicks.
class PlayerInteractionView : public QWidget {
    Q_OBJECT
public:
    explicit PlayerInteractionView(QWidget* parent = nullptr);

    std::function<void()> onPrimaryClick;
    // Called at the release that starts the wait for `onPrimaryClick`, so that its user can judge
    // the click by the state at the click rather than at the report.
    std::function<void()> onPrimaryClickStarted;
    std::function<void()> onDoubleClick;
    std::function<void()> onSpaceKey;
    std::function<bool(QKeyEvent*)> onKeyEvent;

    bool isInteractionEnabled() const { return m_interactionEnabled; }
    void setInteractionEnabled(bool enabled);

    // The single-click delay and the click-counting window; the desktop's double-click
    // interval unless set (tests set a short one).
    int doubleClickInterval() const { return m_doubleClickInterval; }
    void setDoubleClickInterval(int milliseconds) { m_doubleClickInterval = milliseconds; }

    bool hasPendingSingleClick() const { return m_pendingSingleClick.isActive(); }

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void requestFocus();
    void countPress(const QPointF& position);

    bool m_interactionEnabled = false;
    int m_doubleClickInterval;
    int m_clickCount = 0;
    QPointF m_lastPressPosition;
    QElapsedTimer m_sinceLastPress;
    QTimer m_pendingSingleClick;
};
