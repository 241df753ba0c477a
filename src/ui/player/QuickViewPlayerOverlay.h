#pragma once

#include "playback/QuickViewPlayerState.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class DoubleSlider;
class QLabel;
class QToolButton;

class VideoSurface;

// The preview player laid over the browser's page: a darkened backdrop that swallows clicks, and
// a card with the title and close button, the video at 16:9, the time row with its seek slider
// and the control row (skip back and forward 10 s, play/pause, mute, volume, download, full
// screen). It owns no player: it shows and drives a QuickViewPlayerState that the browser window
// creates, loads and stops, and reports the user's three decisions through the callbacks.
//
// - Escape (no modifier) anywhere in the overlay's window calls `onClose` while it is shown.
// - Dragging the seek slider holds `isSeeking` and writes `currentTime`; the release makes one
//   seek to the released time.
// - The video is a VideoSurface over the state's player; where the platform has no OpenGL (the
//   offscreen tests) a black panel stands in its place. The surface lets go of the player's
//   handle when the state is destroyed.
// Main thread only.
class QuickViewPlayerOverlay : public QWidget {
    Q_OBJECT
public:
    QuickViewPlayerOverlay(QuickViewPlayerState* state, std::function<void()> onClose,
                           std::function<void()> onDownload, std::function<void()> onToggleFullScreen,
                           QWidget* parent = nullptr);
    ~QuickViewPlayerOverlay() override;

    QuickViewPlayerState* state() const { return m_state; }

    std::function<void()> onClose;
    std::function<void()> onDownload;
    std::function<void()> onToggleFullScreen;

    // The card's place within the overlay (for the browser window's animation and for tests).
    QRect cardGeometry() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void buildCard();
    void layoutCard();
    void retranslate();
    void showTimes();
    void showPlayState();
    void showVolume();

    QPointer<QuickViewPlayerState> m_state;
    QWidget* m_card = nullptr;
    QWidget* m_picture = nullptr;
    VideoSurface* m_surface = nullptr;
    QLabel* m_title = nullptr;
    QToolButton* m_close = nullptr;
    QLabel* m_currentTime = nullptr;
    DoubleSlider* m_seek = nullptr;
    QLabel* m_duration = nullptr;
    QToolButton* m_skipBack = nullptr;
    QToolButton* m_playPause = nullptr;
    QToolButton* m_skipForward = nullptr;
    QToolButton* m_mute = nullptr;
    DoubleSlider* m_volume = nullptr;
    QToolButton* m_download = nullptr;
    QToolButton* m_fullScreen = nullptr;
};
