#pragma once

#include <QObject>

class QWidget;

// Keeps the mouse wheel from editing a settings pane by accident: over a slider, a picker or a
// spin box that does not have keyboard focus the wheel scrolls the pane (the event goes on to
// the controls' parents as if they ignored it); a control with focus takes the wheel as usual.
// The wheel no longer gives a control focus either, or the first turn over a picker would give
// it focus and change it at once.
//
// Installed on the application, it watches only the descendants of `area` (a scroll area), so
// controls added to the pane later are covered too, and it ends with `area`.
class SettingsWheelGuard : public QObject {
    Q_OBJECT
public:
    explicit SettingsWheelGuard(QWidget* area);
    ~SettingsWheelGuard() override;

    // The controls the wheel would edit: sliders (not scroll bars), pickers, spin boxes.
    static bool isWheelEditable(const QObject* object);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_area;
};
