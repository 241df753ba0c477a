/*
 * A number stepper that keeps its value within a fixed range. The buttons and the Up and Down keys
 * go through stepBy, which emits `stepped` only when the value really changes, while setValue
 * stays silent so that a model can push its value without an echo. refresh derives the label and
 * the button states from m_value and must run after each change to the value or the format.
 */
#include "ui/settings/SettingsStepper.h"

#include "ui/settings/SettingsStyle.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

// A maximum below the minimum is raised to it: 5 to 3 becomes 5 to 5, with both buttons disabled.
SettingsStepper::SettingsStepper(int minimum, int maximum, QWidget* parent)
    : QWidget(parent), m_minimum(minimum), m_maximum(qMax(minimum, maximum)), m_value(minimum)
{
    setFocusPolicy(Qt::StrongFocus);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_label = SettingsStyle::label(SettingsStyle::body(), false, this);
    row->addWidget(m_label);

    auto* arrows = new QVBoxLayout;
    arrows->setContentsMargins(0, 0, 0, 0);
    arrows->setSpacing(0);
    m_up = new QToolButton(this);
    m_down = new QToolButton(this);
    for (auto [button, arrow] : {std::pair{m_up, Qt::UpArrow}, std::pair{m_down, Qt::DownArrow}}) {
        button->setArrowType(arrow);
        button->setFixedSize(18, 11);
        // The stepper itself takes the focus, so the arrow keys keep working after a click on a
        // button.
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoRepeat(true);
        arrows->addWidget(button);
    }
    row->addLayout(arrows);
    row->addStretch(1);
    connect(m_up, &QToolButton::clicked, this, [this] { stepBy(1); });
    connect(m_down, &QToolButton::clicked, this, [this] { stepBy(-1); });
    refresh();
}

void SettingsStepper::setValue(int value)
{
    m_value = qBound(m_minimum, value, m_maximum);
    refresh();
}

void SettingsStepper::setLabelFormat(std::function<QString(int)> format)
{
    m_format = std::move(format);
    refresh();
}

void SettingsStepper::stepBy(int steps)
{
    // In a range of 0 to 10, stepBy(3) from 9 gives 10 and one signal; a further call returns
    // early.
    const int next = qBound(m_minimum, m_value + steps, m_maximum);
    if (next == m_value)
        return;
    m_value = next;
    refresh();
    emit stepped(m_value);
}

void SettingsStepper::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Up)
        stepBy(1);
    else if (event->key() == Qt::Key_Down)
        stepBy(-1);
    else
        QWidget::keyPressEvent(event);
}

void SettingsStepper::refresh()
{
    m_label->setText(m_format ? m_format(m_value) : QString::number(m_value));
    m_up->setEnabled(m_value < m_maximum);
    m_down->setEnabled(m_value > m_minimum);
}
