#pragma once

#include "playback/PlayerViewModel.h"

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <optional>

class CircleButton;
class MultiSubtitleOverlayView;
class PlayerInteractionView;
class PlayerStateOverlay;
class QLabel;
class VideoAdjustmentsPanel;
class VideoSurface;

// The video area of a main window. Over a black fill it stacks, bottom to top: the picture,
// the interaction view, the subtitle lines, the transport buttons, the A-B badge, the
// adjustments panel, the loading/error card, the welcome card and the drop border. Everything
// it shows is read from the shared model, and every action calls the model.
//
// Keys reach it through the interaction view while an item is loaded; keys it does not handle
// go on to the parent widgets (the window and its menu shortcuts).
//
// The picture is a VideoSurface over the model's player; on a platform without OpenGL (the
// tests' offscreen platform) a plain black widget takes its place, with the same geometry.
class PlayerContainerView : public QWidget {
    Q_OBJECT
public:
    explicit PlayerContainerView(PlayerViewModel* vm, QWidget* parent = nullptr);
    ~PlayerContainerView() override;

    // The welcome card shown while nothing is loaded (the window makes an EmptyStateView for
    // the same model); the screen takes ownership, centres it and keeps it above every layer
    // but the drop border.
    void setEmptyStateView(QWidget* view);

    // The rectangle the picture takes in a screen of `size`, centred, for the video's
    // width ÷ height ratio and the aspect mode (parts outside the screen are clipped).
    static QRectF pictureRect(const QSizeF& size, double videoAspectRatio, PlayerViewModel::AspectRatioMode mode);

    // What a key does over the video: a relative seek or a volume step. Arrow keys only, with
    // no modifier, Ctrl (the desktop's command key) or Shift alone; the keypad flag is ignored.
    struct KeyAction {
        enum class Kind { seek, volume };
        Kind kind;
        double delta;
        bool operator==(const KeyAction&) const = default;
    };
    static std::optional<KeyAction> keyAction(int key, Qt::KeyboardModifiers modifiers);

    // The picture's rectangle now (the subtitle lines are placed inside it).
    QRectF videoFrame() const { return m_videoFrame; }
    bool isDropTargeted() const { return m_isDropTargeted; }
    bool isPointerHoveringPlayer() const { return m_isPointerHoveringPlayer; }
    // Whether the transport buttons should show now.
    bool isTransportVisible() const;

    QWidget* pictureWidget() const { return m_picture; }
    VideoSurface* videoSurface() const { return m_surface; }
    PlayerInteractionView* interactionView() const { return m_interaction; }
    MultiSubtitleOverlayView* subtitleOverlay() const { return m_subtitles; }
    QWidget* transportRow() const { return m_transport; }
    CircleButton* backButton() const { return m_back; }
    CircleButton* playPauseButton() const { return m_playPause; }
    CircleButton* forwardButton() const { return m_forward; }
    QWidget* abRepeatBadge() const { return m_badge; }
    QLabel* abRepeatALabel() const { return m_badgeA; }
    QLabel* abRepeatBLabel() const { return m_badgeB; }
    VideoAdjustmentsPanel* adjustmentsPanel() const { return m_panel; }
    PlayerStateOverlay* stateOverlay() const { return m_state; }
    QWidget* emptyStateView() const { return m_emptyState; }

    QSize minimumSizeHint() const override { return {400, 280}; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildTransport();
    void buildBadge();
    void relayout();
    void updatePicture();
    void updateSubtitles();
    void updateTransport();
    void updateBadge();
    void updatePanel();
    void updateEmptyState();
    void applyEqualizer();
    void retranslate();
    bool handleKey(QKeyEvent* event);
    void toggleFullScreen();
    void seekBy(double delta);
    void setDropTargeted(bool targeted);
    void restack();

    PlayerViewModel* m_vm;
    QWidget* m_picture = nullptr;
    VideoSurface* m_surface = nullptr;
    PlayerInteractionView* m_interaction = nullptr;
    MultiSubtitleOverlayView* m_subtitles = nullptr;
    QWidget* m_transport = nullptr;
    CircleButton* m_back = nullptr;
    CircleButton* m_playPause = nullptr;
    CircleButton* m_forward = nullptr;
    QWidget* m_badge = nullptr;
    QLabel* m_badgeA = nullptr;
    QLabel* m_badgeB = nullptr;
    VideoAdjustmentsPanel* m_panel = nullptr;
    PlayerStateOverlay* m_state = nullptr;
    QPointer<QWidget> m_emptyState;
    QWidget* m_dropBorder = nullptr;

    QRectF m_videoFrame;
    bool m_isDropTargeted = false;
    bool m_isPointerHoveringPlayer = false;
    // Whether the single click waiting to be reported was made on a playing picture.
    bool m_clickPauses = false;
};
