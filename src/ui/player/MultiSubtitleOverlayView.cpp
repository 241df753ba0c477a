/*
 * Draws the subtitle lines as child views, one per track, and keeps them matched to the current
 * values. setTracks() reconciles the views with a new list by track id, while the other setters
 * store a value. Both then run apply(), which pushes the stored values into the line views and
 * ends in updateMask(), which shrinks the pointer area to the visible lines. A finished drag
 * leaves as a signal and changes no stored offset here.
 */
#include "ui/player/MultiSubtitleOverlayView.h"

#include "ui/player/SubtitleOverlayView.h"

#include <QEvent>
#include <QRegion>

MultiSubtitleOverlayView::MultiSubtitleOverlayView(QWidget* parent)
    : QWidget(parent),
      m_primaryStyle(SubtitleStylePreset::builtInPresets().value(0)),
      m_secondaryStyle(SubtitleStylePreset::secondaryDefault())
{
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    if (parent)
        setGeometry(parent->rect());
    // No line exists yet, so this sets the one-pixel mask outside the view; without it the bare
    // overlay would take clicks over the whole parent.
    updateMask();
}

bool MultiSubtitleOverlayView::event(QEvent* event)
{
    // Cover the parent whatever its size.
    if (event->type() == QEvent::ParentChange && parentWidget())
        setGeometry(parentWidget()->rect());
    return QWidget::event(event);
}

void MultiSubtitleOverlayView::setTracks(const QList<SubtitleTrack>& tracks)
{
    m_tracks = tracks;
    QHash<QUuid, SubtitleOverlayView*> kept;
    for (const SubtitleTrack& track : m_tracks) {
        // Views still wanted are taken out of m_views, so what remains there after the loop
        // belongs to removed tracks. With lines A and B and a new list B, C: B is kept, C is
        // created and A is deleted.
        SubtitleOverlayView* view = m_views.take(track.id);
        if (!view) {
            view = new SubtitleOverlayView(this);
            const QUuid id = track.id;
            // The lambda captures the id, not the position: a view survives reordering, so whether
            // it is the primary one is decided when the drag ends.
            connect(view, &SubtitleOverlayView::dragEnded, this, [this, id](double offset, bool active) {
                const bool primary = !m_tracks.isEmpty() && m_tracks.first().id == id;
                if (primary)
                    emit primaryDragEnded(offset, active);
                else
                    emit secondaryDragEnded(offset, active);
            });
            connect(view, &SubtitleOverlayView::blockGeometryChanged, this, &MultiSubtitleOverlayView::updateMask);
        }
        kept.insert(track.id, view);
    }
    qDeleteAll(m_views);
    m_views = kept;
    apply();
}

void MultiSubtitleOverlayView::setPrimaryStyle(const SubtitleStylePreset& style)
{
    m_primaryStyle = style;
    apply();
}

void MultiSubtitleOverlayView::setSecondaryStyle(const SubtitleStylePreset& style)
{
    m_secondaryStyle = style;
    apply();
}

void MultiSubtitleOverlayView::setVideoFrame(const QRectF& frame)
{
    m_videoFrame = frame;
    apply();
}

void MultiSubtitleOverlayView::setPrimaryFontScale(double scale)
{
    m_primaryScale = scale;
    apply();
}

void MultiSubtitleOverlayView::setSecondaryFontScale(double scale)
{
    m_secondaryScale = scale;
    apply();
}

void MultiSubtitleOverlayView::setPrimaryDragOffset(double offsetY, bool active)
{
    m_primaryOffset = offsetY;
    m_primaryActive = active;
    apply();
}

void MultiSubtitleOverlayView::setSecondaryDragOffset(double offsetY, bool active)
{
    m_secondaryOffset = offsetY;
    m_secondaryActive = active;
    apply();
}

QList<SubtitleOverlayView*> MultiSubtitleOverlayView::overlays() const
{
    QList<SubtitleOverlayView*> result;
    for (const SubtitleTrack& track : m_tracks)
        result.append(m_views.value(track.id));
    return result;
}

void MultiSubtitleOverlayView::apply()
{
    for (qsizetype i = 0; i < m_tracks.size(); ++i) {
        SubtitleOverlayView* view = m_views.value(m_tracks[i].id);
        const bool primary = i == 0;
        view->setStyle(primary ? m_primaryStyle : m_secondaryStyle);
        view->setFontScale(primary ? m_primaryScale : m_secondaryScale);
        view->setDragOffset(primary ? m_primaryOffset : m_secondaryOffset,
                            primary ? m_primaryActive : m_secondaryActive);
        view->setVideoFrame(m_videoFrame);
        view->setText(m_tracks[i].currentText);
        view->raise();
    }
    updateMask();
}

void MultiSubtitleOverlayView::updateMask()
{
    QRegion region;
    for (SubtitleOverlayView* view : std::as_const(m_views)) {
        // isVisibleTo(this) ignores whether the overlay itself is hidden, so the mask is already
        // right when the owner shows the overlay after setting the tracks.
        if (view->isVisibleTo(this))
            region += view->geometry();
    }
    // An empty mask would mean "no mask": keep a single pixel outside the view instead.
    setMask(region.isEmpty() ? QRegion(-1, -1, 1, 1) : region);
}
