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
    QScrollArea* messageArea() const { return m_scroll; }

    // The width the card may take (the screen's, less a margin); the message area is as wide
    // as that allows, up to 400 px, and only as high as its text, up to 180 px.
    void setAvailableWidth(int width);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void sizeMessageArea();

    PlayerViewModel* m_vm;
    QWidget* m_spinner = nullptr;
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_text = nullptr;
    QScrollArea* m_scroll = nullptr;
    QLabel* m_message = nullptr;
    QPushButton* m_close = nullptr;
    int m_availableWidth = 400 + 2 * 24;
};
