#pragma once

#include "core/SubtitleStylePreset.h"

#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <optional>

// One subtitle line over the picture: centred text in a style (outline of eight offset copies,
// a blurred shadow, a padded rounded background), placed by the style's vertical position inside
// the picture's rectangle and movable up and down by dragging.
//
// The widget lives in the area it is placed in (its parent) and takes only the block's own
// rectangle (plus room for the outline and shadow, within the parent), so clicks beside the
// line reach the widgets below. It follows the parent's size by itself.
//
// A block is never taller than its placement area: text beyond that height is cut off at the
// bottom of the block, so no text, however long, makes the widget or its drawing larger than
// the screen it is on. The styled text (outline and shadow) is drawn once into an image for
// each change of text, style, scale or size; a paint only copies it.
//
// The drag offset belongs to the caller (the player model persists it): the view shows the
// values it is given and reports the new pair through `dragEnded` when a drag ends.
class SubtitleOverlayView : public QWidget {
    Q_OBJECT
public:
    // Smallest pointer movement, in pixels, that starts a drag.
    static constexpr double kMinimumDragDistance = 5.0;

    explicit SubtitleOverlayView(QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    const SubtitleStylePreset& style() const { return m_style; }
    void setStyle(const SubtitleStylePreset& style);
    // The picture's rectangle in the parent's coordinates; the all-zero rectangle means the
    // whole parent.
    QRectF videoFrame() const { return m_videoFrame; }
    void setVideoFrame(const QRectF& frame);
    double fontScale() const { return m_fontScale; }
    void setFontScale(double scale);
    double dragOffsetY() const { return m_dragOffsetY; }
    bool isDragActive() const { return m_isDragActive; }
    void setDragOffset(double offsetY, bool active);
    // The vertical distance of the drag in progress (0 between drags).
    double currentDragTranslation() const { return m_currentDragTranslation; }

    // The text's font: the application font at fontSize × fontScale pixels, in the style's weight.
    QFont textFont() const;
    // The block (background rectangle) in the parent's coordinates.
    QRectF blockRect() const { return m_blockRect; }

    // The area the line is placed in: `videoFrame`, or the whole view for the zero rectangle.
    static QRectF placementArea(const QSizeF& viewSize, const QRectF& videoFrame);
    // The block's centre: (area centre x, area top + (percent [+ offset]) × max(1, height) + drag).
    static QPointF blockCentre(const QSizeF& viewSize, const QRectF& videoFrame, double verticalPositionPercent,
                               bool isDragActive, double dragOffsetY, double dragTranslation);
    // The offset pair after a drag of `translation` pixels ended, kept so that the line's
    // resting centre stays within 5 % … 95 % of the area.
    struct DragResult {
        double offsetY;
        bool isActive;
        bool operator==(const DragResult&) const = default;
    };
    static DragResult endDrag(double translation, double areaHeight, double verticalPositionPercent,
                              bool isDragActive, double dragOffsetY);
    // The eight outline offsets for a stroke width and font scale, in drawing order; none when
    // the scaled width is not above 0.
    static QList<QPointF> outlineOffsets(double strokeWidth, double fontScale);

    // Places the block again (after the parent's size or a field changed).
    void relayout();

signals:
    // A drag ended: the new offset and active flag (already clamped).
    void dragEnded(double dragOffsetY, bool isDragActive);
    void blockGeometryChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int textFlags() const;
    double margin() const;
    void watchParent();
    void renderLayer(qreal dpr);

    // What the cached layer was drawn from.
    struct LayerKey {
        QString text;
        SubtitleStylePreset style;
        double fontScale = 0;
        QSize size;
        QRectF textRect;
        bool textCut = false;
        qreal devicePixelRatio = 0;
        bool operator==(const LayerKey&) const = default;
    };

    QString m_text;
    SubtitleStylePreset m_style;
    QRectF m_videoFrame;
    double m_fontScale = 1.0;
    double m_dragOffsetY = 0;
    bool m_isDragActive = false;
    double m_currentDragTranslation = 0;

    QRectF m_blockRect;   // parent coordinates
    QRectF m_textRect;    // widget coordinates
    bool m_textCut = false;  // the text is taller than the block
    QImage m_layer;       // shadow, outline and text, as last drawn
    std::optional<LayerKey> m_layerKey;
    QObject* m_watchedParent = nullptr;
    bool m_pressed = false;
    bool m_dragging = false;
    QPointF m_pressGlobal;
};
