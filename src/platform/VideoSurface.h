#pragma once

#include <QOpenGLWidget>

#include <memory>

class QOpenGLTextureBlitter;
class VideoFrameSource;
struct mpv_handle;

// The picture of one libmpv handle, drawn through mpv's OpenGL render API.
//
// libmpv allows one render context per handle, while every window of the application shows the
// same player. So mpv draws each frame once, into a texture in a GL context of its own that
// shares its objects with every widget context (the application sets
// Qt::AA_ShareOpenGLContexts before the QApplication exists; without it the context shares with
// the first surface's only, and surfaces in other windows stay black), and each surface of that
// handle draws the texture, letter-boxed, into itself. Closing one window leaves the others live.
//
// Contract:
// - Main thread only. The handle stays owned by its player (MediaPlayer::handle()); the surface
//   only borrows it and must be given nullptr (or be destroyed) before the player frees it. The
//   render context of a handle exists while at least one surface shows that handle (or a hold
//   of holdRendering() lives), and is freed with the last one.
// - mpv's update callback arrives on an mpv thread; it only posts an event (low priority, one at
//   a time). That event runs mpv_render_context_update() and draws only when mpv reports a new
//   frame; the surfaces then repaint at once, before the next frame is drawn. A surface that
//   grows asks for the current frame again at the larger size.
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
    // On X11, Qt's GL (the windows' and the picture's) goes through EGL, as mpv's own does there,
    // unless the user chose otherwise (QT_XCB_GL_INTEGRATION): Qt's default, GLX, starts a good
    // deal slower, which the first window waited for. Call it at the start of main, before the
    // QApplication and before any thread runs.
    static void prepareProcessEnvironment();
    // Makes the render context of `handle` now, before any surface shows the handle, and keeps
    // it while the returned hold lives (surfaces of the handle then share it as usual). mpv
    // starts a file's picture only with a render context there, so with a hold a file can be
    // opened while the first window is still being built. Frames that come while no surface
    // shows the handle are taken without being shown, so that mpv does not wait for them. An
    // empty hold where no context can be made (no GL, or no shared context: see above).
    static std::shared_ptr<void> holdRendering(mpv_handle* handle);
    // Whether the handle's render context exists (shared by every surface of the handle).
    bool isRendering() const;
    // Frames of mpv drawn into this widget so far (for the picture tests).
    quint64 renderedFrameCount() const { return m_renderedFrames; }

signals:
    // A frame from mpv was drawn into the widget.
    void frameRendered();

protected:
    void initializeGL() override;
    void resizeGL(int width, int height) override;
    void paintGL() override;

private:
    friend class VideoFrameSource;
    // The size in device pixels that this surface would like the frame drawn at.
    QSize pixelSize() const;
    void releaseGL();

    mpv_handle* m_handle = nullptr;
    std::shared_ptr<VideoFrameSource> m_source;
    std::unique_ptr<QOpenGLTextureBlitter> m_blitter;
    quint64 m_renderedFrames = 0;
    quint64 m_drawnFrameSerial = 0;
};
