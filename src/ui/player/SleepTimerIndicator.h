#pragma once

#include <QWidget>

class PlayerViewModel;
class QLabel;

// The moon and the remaining time of a running sleep timer, in orange; hidden (taking no space)
// while no timer runs.
class SleepTimerIndicator : public QWidget {
    Q_OBJECT
public:
    explicit SleepTimerIndicator(PlayerViewModel* vm, QWidget* parent = nullptr);

    QLabel* timeLabel() const { return m_time; }

private:
    void refresh();
    void retranslate();

    PlayerViewModel* m_vm;
    QLabel* m_icon = nullptr;
    QLabel* m_time = nullptr;
};
