/*
 * Filters the events of the whole application, but acts on two kinds from the editable controls
 * inside one area: Show, to take wheel focus away, and Wheel, to turn the event down while the
 * control lacks focus.
 */
#include "ui/settings/SettingsWheelGuard.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QScrollBar>
#include <QWidget>

SettingsWheelGuard::SettingsWheelGuard(QWidget* area) : QObject(area), m_area(area)
{
    qApp->installEventFilter(this);
}

SettingsWheelGuard::~SettingsWheelGuard() { qApp->removeEventFilter(this); }

bool SettingsWheelGuard::isWheelEditable(const QObject* object)
{
    // Tested first because QScrollBar is itself a QAbstractSlider and would pass the next test.
    if (qobject_cast<const QScrollBar*>(object))
        return false;
    return qobject_cast<const QAbstractSlider*>(object) || qobject_cast<const QComboBox*>(object)
           || qobject_cast<const QAbstractSpinBox*>(object);
}

bool SettingsWheelGuard::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // The filter sees every widget's events, so the cheap type test comes before the casts.
    if (type != QEvent::Wheel && type != QEvent::Show)
        return false;
    if (!watched->isWidgetType() || !isWheelEditable(watched))
        return false;
    auto* control = static_cast<QWidget*>(watched);
    if (!m_area->isAncestorOf(control))
        return false;
    // Show is passed on, as just the focus policy changes here.
    if (type == QEvent::Show) {
        // Every control is shown before a wheel can reach it.
        if ((control->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus)
            control->setFocusPolicy(Qt::StrongFocus);
        return false;
    }
    if (control->hasFocus())
        return false;
    // Unhandled here, so the application passes the wheel on to the parents: the pane scrolls.
    event->ignore();
    return true;
}
