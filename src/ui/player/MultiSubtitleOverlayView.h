#pragma once

#include "core/SubtitleStylePreset.h"
#include "core/SubtitleTrack.h"

#include <QHash>
#include <QList>
#include <QRectF>
#include <QUuid>
#include <QWidget>

class SubtitleOverlayView;

// One subtitle line per track over the player screen. The first track is drawn in the primary
// style, scale and offset; every later one in the secondary ones, sharing the secondary offset
// (dragging any of them moves them all). Later tracks are drawn above earlier ones.
//
// The parent keeps the view at its own size (the view takes it when placed); only the lines themselves take the pointer (the view's mask is
// the union of its lines), so clicks elsewhere reach the widgets below. Drag offsets are owned
// by the caller: a finished drag is reported through the two signals, and the caller hands the
// stored values back through the setters.
class MultiSubtitleOverlayView : public QWidget {
    Q_OBJECT
public:
    explicit MultiSubtitleOverlayView(QWidget* parent = nullptr);

    // The tracks to draw, in drawing order; each line is the track's `currentText`. A line's
    // view is kept for as long as its track id stays in the list.
    void setTracks(const QList<SubtitleTrack>& tracks);
    QList<SubtitleTrack> tracks() const { return m_tracks; }
    void setPrimaryStyle(const SubtitleStylePreset& style);
    void setSecondaryStyle(const SubtitleStylePreset& style);
    // The picture's rectangle in the parent's (and so this view's) coordinates.
    void setVideoFrame(const QRectF& frame);
    void setPrimaryFontScale(double scale);
    void setSecondaryFontScale(double scale);
    void setPrimaryDragOffset(double offsetY, bool active);
    void setSecondaryDragOffset(double offsetY, bool active);

    // The line views in drawing order (one per track).
    QList<SubtitleOverlayView*> overlays() const;

signals:
    void primaryDragEnded(double dragOffsetY, bool isDragActive);
    void secondaryDragEnded(double dragOffsetY, bool isDragActive);

protected:
    bool event(QEvent* event) override;

private:
    void apply();
    void updateMask();

    QList<SubtitleTrack> m_tracks;
    QHash<QUuid, SubtitleOverlayView*> m_views;
    SubtitleStylePreset m_primaryStyle;
    SubtitleStylePreset m_secondaryStyle;
    QRectF m_videoFrame;
    double m_primaryScale = 1.0;
    double m_secondaryScale = 1.0;
    double m_primaryOffset = 0;
    bool m_primaryActive = false;
    double m_secondaryOffset = 0;
    bool m_secondaryActive = false;
};
