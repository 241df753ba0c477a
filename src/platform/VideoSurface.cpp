#include "platform/VideoSurface.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <mpv/render_gl.h>

namespace {

void* getProcAddress(void* /*context*/, const char* name)
{
    QOpenGLContext* gl = QOpenGLContext::currentContext();
    return gl ? reinterpret_cast<void*>(gl->getProcAddress(name)) : nullptr;
}

}  // namespace

VideoSurface::VideoSurface(QWidget* parent) : QOpenGLWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

VideoSurface::~VideoSurface()
{
    freeRenderContext();
    // QOpenGLWidget's own destructor destroys the GL context after this one has run; its
    // aboutToBeDestroyed must not call back into the part of the object that is already gone.
    if (QOpenGLContext* gl = context())
        disconnect(gl, nullptr, this, nullptr);
}

bool VideoSurface::platformSupportsRendering()
{
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

void VideoSurface::setMpvHandle(mpv_handle* handle)
{
    if (handle == m_handle)
        return;
    freeRenderContext();
    m_handle = handle;
    if (m_handle && context() && context()->isValid())
        createRenderContext();
    update();
}

void VideoSurface::initializeGL()
{
    // Qt drops the GL context when the widget moves to another top-level window; mpv's context
    // must go first, while the GL context can still be made current.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &VideoSurface::freeRenderContext,
            Qt::UniqueConnection);
    createRenderContext();
}

void VideoSurface::createRenderContext()
{
    if (m_renderContext || !m_handle || !platformSupportsRendering())
        return;
    // initializeGL runs with the context current and expects it to stay so.
    const bool wasCurrent = QOpenGLContext::currentContext() == context();
    if (!wasCurrent)
        makeCurrent();
    mpv_opengl_init_params glInit{&getProcAddress, nullptr};
    int advancedControl = 1;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &glInit},
        {MPV_RENDER_PARAM_ADVANCED_CONTROL, &advancedControl},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (mpv_render_context_create(&m_renderContext, m_handle, params) < 0) {
        m_renderContext = nullptr;
        qWarning("VideoSurface: mpv could not create its OpenGL render context");
    } else {
        mpv_render_context_set_update_callback(m_renderContext, &VideoSurface::updateCallback, this);
    }
    if (!wasCurrent)
        doneCurrent();
}

void VideoSurface::freeRenderContext()
{
    if (!m_renderContext)
        return;
    const bool wasCurrent = QOpenGLContext::currentContext() == context();
    if (!wasCurrent)
        makeCurrent();
    // After this returns mpv calls the update callback no more; queued calls already posted
    // find no context and do nothing.
    mpv_render_context_free(m_renderContext);
    m_renderContext = nullptr;
    if (!wasCurrent)
        doneCurrent();
}

void VideoSurface::updateCallback(void* context)
{
    // An mpv thread: nothing here but a hand-over to the widget's thread.
    QMetaObject::invokeMethod(static_cast<VideoSurface*>(context), "onMpvUpdate", Qt::QueuedConnection);
}

void VideoSurface::onMpvUpdate()
{
    if (!m_renderContext)
        return;
    if (mpv_render_context_update(m_renderContext) & MPV_RENDER_UPDATE_FRAME)
        update();
}

void VideoSurface::paintGL()
{
    if (!m_renderContext) {
        if (!context())
            return;
        QOpenGLFunctions* gl = context()->functions();
        gl->glClearColor(0, 0, 0, 1);
        gl->glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    const qreal ratio = devicePixelRatioF();
    mpv_opengl_fbo fbo{static_cast<int>(defaultFramebufferObject()), qRound(width() * ratio),
                       qRound(height() * ratio), 0};
    int flipY = 1;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
        {MPV_RENDER_PARAM_FLIP_Y, &flipY},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    mpv_render_context_render(m_renderContext, params);
    ++m_renderedFrames;
    emit frameRendered();
}
