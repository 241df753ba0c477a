#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;

// A whole-number stepper: a label (the value in words the caller chooses) and a pair of small
// up and down buttons. Each press, or Up/Down while it has focus, moves the value one step
// within the range and reports it (`stepped`); a button is disabled at its end of the range.
// `setValue` follows a model without reporting.
class SettingsStepper : public QWidget {
    Q_OBJECT
public:
    SettingsStepper(int minimum, int maximum, QWidget* parent = nullptr);

    int value() const { return m_value; }
    int minimum() const { return m_minimum; }
    int maximum() const { return m_maximum; }
    void setValue(int value);
    // The label's text for a value; the plain number by default.
    void setLabelFormat(std::function<QString(int)> format);
    void stepBy(int steps);

    QLabel* label() const { return m_label; }
    QToolButton* upButton() const { return m_up; }
    QToolButton* downButton() const { return m_down; }

signals:
    void stepped(int value);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refresh();

    int m_minimum;
    int m_maximum;
    int m_value;
    std::function<QString(int)> m_format;
    QLabel* m_label = nullptr;
    QToolButton* m_up = nullptr;
    QToolButton* m_down = nullptr;
};
