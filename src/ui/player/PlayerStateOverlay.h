#pragma once

#include "playback/PlayerViewModel.h"

#include <QFrame>

class QLabel;
class QPushButton;
class QScrollArea;
class QTimer;

// The loading, buffering and error card over the video. It shows the model's loading state and
// hides itself for idle and ready; the error card's button closes the media.
class PlayerStateOverlay : public QFrame {
    Q_OBJECT
public:
    explicit PlayerStateOverlay(PlayerViewModel* vm, QWidget* parent = nullptr);

    QLabel* textLabel() const { return m_text; }
    QLabel* messageLabel() const { return m_message; }
    QPushButton* closeButton() const { return m_close; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    PlayerViewModel* m_vm;
    QWidget* m_spinner = nullptr;
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_text = nullptr;
    QScrollArea* m_scroll = nullptr;
    QLabel* m_message = nullptr;
    QPushButton* m_close = nullptr;
};
