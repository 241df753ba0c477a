#include "platform/VideoSurface.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QHash>
#include <QMetaObject>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLTextureBlitter>

#include <mpv/client.h>
#include <mpv/render_gl.h>

#include <algorithm>
#include <atomic>

namespace {

void* getProcAddress(void* /*context*/, const char* name)
{
    QOpenGLContext* gl = QOpenGLContext::currentContext();
    return gl ? reinterpret_cast<void*>(gl->getProcAddress(name)) : nullptr;
}

// The largest rectangle of `aspect` (width ÷ height) inside `box`.
QSizeF fitted(double aspect, const QSizeF& box)
{
    if (aspect <= 0 || box.isEmpty())
        return box;
    return box.width() / box.height() > aspect ? QSizeF(box.height() * aspect, box.height())
                                               : QSizeF(box.width(), box.width() / aspect);
}

// The main thread draws mpv's frames, each a good while on a software renderer. A frame waits
// behind the events already queued (the window's repaint of the frame before among them, which
// Qt queues at low priority too), and at most one of mpv's updates waits at a time: otherwise
// the frames mpv announced meanwhile were drawn one after another before the window showed any,
// and the first picture reached the screen two or three frames late.
const QEvent::Type kMpvUpdateEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type kRenderEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
constexpr int kFramePriority = Qt::LowEventPriority;

}  // namespace

// The one render context of an mpv handle, drawing into a texture that every surface of that
// handle shows. Made by the first surface of a handle and gone with the last.
class VideoFrameSource : public QObject {
public:
    static std::shared_ptr<VideoFrameSource> acquire(mpv_handle* handle);
    ~VideoFrameSource() override;

    void addViewer(VideoSurface* viewer);
    void removeViewer(VideoSurface* viewer);

    bool isRendering() const { return m_render != nullptr; }
    // Makes the GL context and mpv's render context on first use; false while neither the
    // application's shared context nor `viewerContext` exists yet, or when making them failed.
    bool ensureRenderContext(QOpenGLContext* viewerContext);
    // Whether a viewer drawing with `context` can read the texture.
    bool sharesWith(QOpenGLContext* context) const
    {
        return context && m_context.isValid() && QOpenGLContext::areSharing(context, const_cast<QOpenGLContext*>(&m_context));
    }
    // The frame's texture in the shared GL namespace, 0 before the first frame.
    GLuint texture() const { return m_fbo ? m_fbo->texture() : 0; }
    QSize textureSize() const { return m_fbo ? m_fbo->size() : QSize(); }
    // Counts the frames drawn, so that each viewer reports a new frame once.
    quint64 frameSerial() const { return m_frameSerial; }

    // Draws the current frame again soon (a viewer grew, or a first viewer appeared).
    void requestRender();

protected:
    bool event(QEvent* event) override;

private:
    explicit VideoFrameSource(mpv_handle* handle);
    static QHash<mpv_handle*, std::weak_ptr<VideoFrameSource>>& registry();
    static void updateCallback(void* context);
    static void sizeWakeup(void* context);
    void onMpvUpdate();
    void onSizeEvents();
    void render();
    // Draws mpv's current frame into `fbo`, made anew when it has another size than `size`;
    // the GL context is current.
    void drawFrame(std::unique_ptr<QOpenGLFramebufferObject>& fbo, const QSize& size);
    QSize targetSize() const;

    mpv_handle* m_handle;
    // The video's display size, observed through a client of its own: asking the player's
    // handle for it while rendering blocks on the core, which is busy starting the file just
    // when the first frames are drawn (mpv warns that client calls from the render thread stall).
    mpv_handle* m_sizeClient = nullptr;
    qint64 m_videoWidth = 0;
    qint64 m_videoHeight = 0;
    QOffscreenSurface m_surface;
    QOpenGLContext m_context;
    mpv_render_context* m_render = nullptr;
    std::unique_ptr<QOpenGLFramebufferObject> m_fbo;
    // Where frames go while no viewer shows them (see VideoSurface::holdRendering).
    std::unique_ptr<QOpenGLFramebufferObject> m_takenFbo;
    QList<VideoSurface*> m_viewers;
    quint64 m_frameSerial = 0;
    bool m_renderQueued = false;
    bool m_contextTried = false;
    // An update of mpv's is queued; another one came while it was (set on mpv's threads).
    std::atomic<bool> m_updatePosted{false};
    std::atomic<bool> m_updateMissed{false};
};

QHash<mpv_handle*, std::weak_ptr<VideoFrameSource>>& VideoFrameSource::registry()
{
    static QHash<mpv_handle*, std::weak_ptr<VideoFrameSource>> sources;
    return sources;
}

std::shared_ptr<VideoFrameSource> VideoFrameSource::acquire(mpv_handle* handle)
{
    if (std::shared_ptr<VideoFrameSource> existing = registry().value(handle).lock())
        return existing;
    std::shared_ptr<VideoFrameSource> source(new VideoFrameSource(handle));
    registry().insert(handle, source);
    return source;
}

VideoFrameSource::VideoFrameSource(mpv_handle* handle) : m_handle(handle)
{
    m_sizeClient = mpv_create_weak_client(handle, "video-surface");
    if (m_sizeClient) {
        mpv_observe_property(m_sizeClient, 0, "dwidth", MPV_FORMAT_INT64);
        mpv_observe_property(m_sizeClient, 1, "dheight", MPV_FORMAT_INT64);
        mpv_set_wakeup_callback(m_sizeClient, &VideoFrameSource::sizeWakeup, this);
    }
}

void VideoFrameSource::sizeWakeup(void* context)
{
    // An mpv thread: hand over to the source's thread, like the update callback.
    auto* source = static_cast<VideoFrameSource*>(context);
    QMetaObject::invokeMethod(source, [source] { source->onSizeEvents(); }, Qt::QueuedConnection);
}

void VideoFrameSource::onSizeEvents()
{
    if (!m_sizeClient)
        return;
    bool changed = false;
    while (true) {
        const mpv_event* event = mpv_wait_event(m_sizeClient, 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        if (event->event_id == MPV_EVENT_SHUTDOWN)
            break;
        if (event->event_id != MPV_EVENT_PROPERTY_CHANGE)
            continue;
        const auto* property = static_cast<const mpv_event_property*>(event->data);
        const qint64 value = property->format == MPV_FORMAT_INT64 && property->data
            ? *static_cast<const int64_t*>(property->data)
            : 0;
        qint64& field = event->reply_userdata == 0 ? m_videoWidth : m_videoHeight;
        changed = changed || field != value;
        field = value;
    }
    // The frame is drawn in the video's shape once that is known.
    if (changed)
        requestRender();
}

bool VideoFrameSource::ensureRenderContext(QOpenGLContext* viewerContext)
{
    if (m_contextTried)
        return m_render != nullptr;
    // Every widget context shares with the global one when the application asks for it;
    // otherwise only the first viewer's window can show the texture.
    QOpenGLContext* shared = QOpenGLContext::globalShareContext();
    if (!shared)
        shared = viewerContext;
    if (!shared)
        return false;
    m_contextTried = true;
    m_context.setShareContext(shared);
    m_context.setFormat(shared->format());
    m_surface.setFormat(shared->format());
    m_surface.create();
    // A widget's paint may be under way: its context is current again afterwards.
    QOpenGLContext* previous = QOpenGLContext::currentContext();
    QSurface* previousSurface = previous ? previous->surface() : nullptr;
    if (!m_context.create() || !m_context.makeCurrent(&m_surface)) {
        qWarning("VideoSurface: could not make the OpenGL context for the picture");
        return false;
    }
    mpv_opengl_init_params glInit{&getProcAddress, nullptr};
    int advancedControl = 1;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &glInit},
        {MPV_RENDER_PARAM_ADVANCED_CONTROL, &advancedControl},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (mpv_render_context_create(&m_render, m_handle, params) < 0) {
        m_render = nullptr;
        qWarning("VideoSurface: mpv could not create its OpenGL render context");
    } else {
        mpv_render_context_set_update_callback(m_render, &VideoFrameSource::updateCallback, this);
    }
    m_context.doneCurrent();
    if (previous && previousSurface)
        previous->makeCurrent(previousSurface);
    requestRender();
    return m_render != nullptr;
}

VideoFrameSource::~VideoFrameSource()
{
    if (m_sizeClient) {
        // No wakeup after this; calls already queued go with this object.
        mpv_set_wakeup_callback(m_sizeClient, nullptr, nullptr);
        mpv_destroy(m_sizeClient);
        m_sizeClient = nullptr;
    }
    auto& sources = registry();
    if (auto found = sources.find(m_handle); found != sources.end() && found->expired())
        sources.erase(found);
    if (!m_context.isValid())
        return;
    m_context.makeCurrent(&m_surface);
    if (m_render) {
        // mpv's output thread waits for a frame it has handed over to be drawn (for up to
        // 200 ms), and freeing the context waits for that thread to end: draw a waiting frame
        // first, so that closing the last viewer or quitting during playback does not stall.
        if (mpv_render_context_update(m_render) & MPV_RENDER_UPDATE_FRAME)
            drawFrame(m_takenFbo, QSize(1, 1));
        // After this returns mpv calls the update callback no more; calls already queued go
        // with this object.
        mpv_render_context_free(m_render);
    }
    m_fbo.reset();
    m_takenFbo.reset();
    m_context.doneCurrent();
}

void VideoFrameSource::addViewer(VideoSurface* viewer)
{
    if (!m_viewers.contains(viewer))
        m_viewers.append(viewer);
    requestRender();
}

void VideoFrameSource::removeViewer(VideoSurface* viewer)
{
    m_viewers.removeAll(viewer);
}

void VideoFrameSource::updateCallback(void* context)
{
    // An mpv thread: nothing here but a hand-over to the main thread. Events still queued when
    // the source goes are dropped with it (it frees the render context first, after which mpv
    // calls no more).
    auto* source = static_cast<VideoFrameSource*>(context);
    if (source->m_updatePosted.exchange(true))
        source->m_updateMissed.store(true);
    else
        QCoreApplication::postEvent(source, new QEvent(kMpvUpdateEvent), kFramePriority);
}

bool VideoFrameSource::event(QEvent* event)
{
    if (event->type() == kMpvUpdateEvent) {
        onMpvUpdate();
        // Updates announced while this one was handled come after what it queued (the
        // viewers' repaints).
        m_updatePosted.store(false);
        if (m_updateMissed.exchange(false) && !m_updatePosted.exchange(true))
            QCoreApplication::postEvent(this, new QEvent(kMpvUpdateEvent), kFramePriority);
        return true;
    }
    if (event->type() == kRenderEvent) {
        m_renderQueued = false;
        render();
        return true;
    }
    return QObject::event(event);
}

void VideoFrameSource::onMpvUpdate()
{
    if (m_render && (mpv_render_context_update(m_render) & MPV_RENDER_UPDATE_FRAME))
        render();
}

void VideoFrameSource::requestRender()
{
    if (m_renderQueued || !m_render)
        return;
    m_renderQueued = true;
    QCoreApplication::postEvent(this, new QEvent(kRenderEvent), kFramePriority);
}

void VideoFrameSource::drawFrame(std::unique_ptr<QOpenGLFramebufferObject>& target, const QSize& size)
{
    if (!target || target->size() != size)
        target = std::make_unique<QOpenGLFramebufferObject>(size);
    mpv_opengl_fbo fbo{static_cast<int>(target->handle()), size.width(), size.height(), 0};
    int flipY = 0;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
        {MPV_RENDER_PARAM_FLIP_Y, &flipY},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    mpv_render_context_render(m_render, params);
}

QSize VideoFrameSource::targetSize() const
{
    // The frame is drawn once, at the largest size a viewer shows it (in the video's own shape,
    // so each viewer only scales it); before the video's size is known, at the largest viewer.
    double aspect = 0;
    if (m_videoWidth > 0 && m_videoHeight > 0)
        aspect = double(m_videoWidth) / double(m_videoHeight);
    QSizeF best;
    for (const VideoSurface* viewer : m_viewers) {
        const QSizeF size = fitted(aspect, QSizeF(viewer->pixelSize()));
        if (size.width() * size.height() > best.width() * best.height())
            best = size;
    }
    return QSize(std::max(1, qRound(best.width())), std::max(1, qRound(best.height())));
}

void VideoFrameSource::render()
{
    if (!m_render || !m_context.makeCurrent(&m_surface))
        return;
    if (m_viewers.isEmpty()) {
        // Held before any viewer exists: the frame is taken, at a token size and out of the
        // viewers' texture, so that mpv's output does not wait for it; the first viewer asks
        // for the current frame again at its own size.
        drawFrame(m_takenFbo, QSize(1, 1));
        m_context.doneCurrent();
        return;
    }
    m_takenFbo.reset();
    drawFrame(m_fbo, targetSize());
    // The viewers read the texture from their own contexts.
    m_context.functions()->glFlush();
    m_context.doneCurrent();
    ++m_frameSerial;
    // Shown now, before anything else queued runs: mpv's next frames are often queued already,
    // and drawing them first (each a good while on a software renderer) would keep this one
    // off the screen until they were done.
    for (VideoSurface* viewer : std::as_const(m_viewers))
        viewer->repaint();
}

VideoSurface::VideoSurface(QWidget* parent) : QOpenGLWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

VideoSurface::~VideoSurface()
{
    setMpvHandle(nullptr);
    if (QOpenGLContext* gl = context())
        disconnect(gl, nullptr, this, nullptr);
    releaseGL();
}

std::shared_ptr<void> VideoSurface::holdRendering(mpv_handle* handle)
{
    if (!handle || !platformSupportsRendering())
        return {};
    std::shared_ptr<VideoFrameSource> source = VideoFrameSource::acquire(handle);
    // Without the application's shared context there is none to make it from yet.
    if (!source->ensureRenderContext(nullptr))
        return {};
    return source;
}

void VideoSurface::prepareProcessEnvironment()
{
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "xcb_egl");
}

bool VideoSurface::platformSupportsRendering()
{
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

bool VideoSurface::isRendering() const
{
    return m_source && m_source->isRendering();
}

void VideoSurface::setMpvHandle(mpv_handle* handle)
{
    if (handle == m_handle)
        return;
    if (m_source)
        m_source->removeViewer(this);
    m_source.reset();
    m_handle = handle;
    m_drawnFrameSerial = 0;
    if (m_handle && platformSupportsRendering()) {
        m_source = VideoFrameSource::acquire(m_handle);
        m_source->addViewer(this);
        m_source->ensureRenderContext(context());
    }
    update();
}

QSize VideoSurface::pixelSize() const
{
    const qreal ratio = devicePixelRatioF();
    return QSize(qRound(width() * ratio), qRound(height() * ratio));
}

void VideoSurface::initializeGL()
{
    // Qt drops the GL context when the widget moves to another top-level window; the blitter's
    // GL objects go with it.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &VideoSurface::releaseGL, Qt::UniqueConnection);
    if (m_source)
        m_source->ensureRenderContext(context());
}

void VideoSurface::releaseGL()
{
    if (!m_blitter)
        return;
    const bool wasCurrent = QOpenGLContext::currentContext() == context();
    if (!wasCurrent)
        makeCurrent();
    m_blitter->destroy();
    m_blitter.reset();
    if (!wasCurrent)
        doneCurrent();
}

void VideoSurface::resizeGL(int, int)
{
    // A larger surface wants a sharper frame, also while paused.
    if (m_source)
        m_source->requestRender();
}

void VideoSurface::paintGL()
{
    QOpenGLFunctions* gl = context()->functions();
    gl->glClearColor(0, 0, 0, 1);
    gl->glClear(GL_COLOR_BUFFER_BIT);
    if (!m_source || !m_source->texture() || !m_source->sharesWith(context()))
        return;
    if (!m_blitter) {
        m_blitter = std::make_unique<QOpenGLTextureBlitter>();
        if (!m_blitter->create()) {
            m_blitter.reset();
            return;
        }
    }
    // Letter-boxed: the frame keeps its shape whatever the surface's.
    const QSize frame = m_source->textureSize();
    const QRect viewport(QPoint(0, 0), pixelSize());
    const QSizeF shown = fitted(double(frame.width()) / frame.height(), QSizeF(viewport.size()));
    const QRectF target((viewport.width() - shown.width()) / 2, (viewport.height() - shown.height()) / 2,
                        shown.width(), shown.height());
    gl->glDisable(GL_BLEND);
    m_blitter->bind();
    m_blitter->blit(m_source->texture(), QOpenGLTextureBlitter::targetTransform(target, viewport),
                    QOpenGLTextureBlitter::OriginTopLeft);
    m_blitter->release();
    if (m_source->frameSerial() != m_drawnFrameSerial) {
        m_drawnFrameSerial = m_source->frameSerial();
        ++m_renderedFrames;
        emit frameRendered();
    }
}
