#pragma once

#include <QOpenGLWidget>

struct mpv_handle;
struct mpv_render_context;

// The picture of one libmpv handle, drawn through mpv's OpenGL render API.
//
// Contract:
// - Main thread only. The handle stays owned by its player (MediaPlayer::handle()); the surface
//   only borrows it and must be given nullptr (or be destroyed) before the player frees it.
// - The render context is made in initializeGL, when a GL context exists, and freed between
//   makeCurrent and doneCurrent: on a new handle, when Qt is about to drop the widget's GL
//   context (re-parenting, a new top-level window), and in the destructor.
// - mpv's update callback arrives on an mpv thread; it only posts a queued call. That call runs
//   mpv_render_context_update() and repaints only when mpv reports a new frame.
// - Platforms without OpenGL (the offscreen platform of the tests) never get a render context:
//   `isRendering()` stays false. Qt cannot show any GL widget there, so users put a plain
//   black widget in its place on such platforms (see platformSupportsRendering()). mpv must run with
//   vo=libmpv for the render API to have frames to give.
class VideoSurface : public QOpenGLWidget {
    Q_OBJECT
public:
    explicit VideoSurface(QWidget* parent = nullptr);
    ~VideoSurface() override;

    // Swaps the picture to another player's handle without recreating the widget; nullptr
    // shows black.
    void setMpvHandle(mpv_handle* handle);
    mpv_handle* mpvHandle() const { return m_handle; }

    // Whether the platform can create GL contexts at all (false on "offscreen" and "minimal").
    static bool platformSupportsRendering();
    // Whether a render context currently exists.
    bool isRendering() const { return m_renderContext != nullptr; }
    // Frames drawn by mpv so far (for the picture tests).
    quint64 renderedFrameCount() const { return m_renderedFrames; }

signals:
    // A frame from mpv was drawn into the widget.
    void frameRendered();

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    void createRenderContext();
    void freeRenderContext();
    Q_INVOKABLE void onMpvUpdate();
    static void updateCallback(void* context);

    mpv_handle* m_handle = nullptr;
    mpv_render_context* m_renderContext = nullptr;
    quint64 m_renderedFrames = 0;
};
