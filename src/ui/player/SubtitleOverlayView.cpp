/*
 * Lays out, draws and drags one block of subtitle text above the video. The setters store a
 * changed value and call relayout(), which measures the text, derives the block, text and widget
 * rectangles, and shows or hides the widget. paintEvent() fills the background and copies a cached
 * layer, which renderLayer() redraws when its key differs. During a drag the mouse handlers feed a
 * pixel translation into the same relayout(); on release endDrag() turns it into a fraction of the
 * area's height, which is stored and reported.
 */
#include "ui/player/SubtitleOverlayView.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// A box blur of the alpha channel, three passes each way: close to a Gaussian of the radius.
void blurAlpha(QImage& image, int radius)
{
    if (radius <= 0)
        return;
    const int w = image.width();
    const int h = image.height();
    // Horizontal passes read src and write tmp, vertical passes do the reverse, so src holds the
    // result after each round.
    std::vector<int> src(size_t(w) * h), tmp(size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x)
            src[size_t(y) * w + x] = qAlpha(line[x]);
    }
    // Half the radius is used per pass, and at least 1: radius 4 gives r = 2 and a window of 5
    // pixels, radius 1 gives a window of 3.
    const int r = std::max(1, radius / 2);
    const int span = 2 * r + 1;
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y) {
            int sum = 0;
            // The first window is summed in full, with positions outside the row taking the edge
            // pixel's value.
            for (int x = -r; x <= r; ++x)
                sum += src[size_t(y) * w + std::clamp(x, 0, w - 1)];
            for (int x = 0; x < w; ++x) {
                // The window then slides: one pixel enters and one leaves, so the cost per pixel
                // does not grow with the radius. With r = 1, the row 0, 0, 255 has sums 0, 255 and
                // 510 and becomes 0, 85, 170.
                tmp[size_t(y) * w + x] = sum / span;
                sum += src[size_t(y) * w + std::min(x + r + 1, w - 1)] - src[size_t(y) * w + std::max(x - r, 0)];
            }
        }
        for (int x = 0; x < w; ++x) {
            int sum = 0;
            for (int y = -r; y <= r; ++y)
                sum += tmp[size_t(std::clamp(y, 0, h - 1)) * w + x];
            for (int y = 0; y < h; ++y) {
                src[size_t(y) * w + x] = sum / span;
                sum += tmp[size_t(std::min(y + r + 1, h - 1)) * w + x] - tmp[size_t(std::max(y - r, 0)) * w + x];
            }
        }
    }
    // Just the alpha is replaced, which needs straight, not premultiplied, pixels. The colours
    // left behind do not matter, since the caller tints the whole image afterwards.
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), src[size_t(y) * w + x]);
    }
}

}  // namespace

SubtitleOverlayView::SubtitleOverlayView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    // Without tracking, move events arrive while a button is held, which is all that dragging
    // needs.
    setMouseTracking(false);
    m_style = SubtitleStylePreset::builtInPresets().value(0);
    watchParent();
    hide();
}

void SubtitleOverlayView::watchParent()
{
    // relayout() calls this each time; the check keeps the filter from being installed again on
    // the same parent.
    if (m_watchedParent == parent())
        return;
    if (m_watchedParent)
        m_watchedParent->removeEventFilter(this);
    m_watchedParent = parent();
    if (m_watchedParent)
        m_watchedParent->installEventFilter(this);
}

bool SubtitleOverlayView::eventFilter(QObject* watched, QEvent* event)
{
    // By the time a resize event is delivered the parent already has its new size, so relayout()
    // can read it from there. The event itself is passed on.
    if (watched == m_watchedParent && event->type() == QEvent::Resize)
        relayout();
    return QWidget::eventFilter(watched, event);
}

void SubtitleOverlayView::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    relayout();
}

void SubtitleOverlayView::setStyle(const SubtitleStylePreset& style)
{
    if (style == m_style)
        return;
    m_style = style;
    relayout();
}

void SubtitleOverlayView::setVideoFrame(const QRectF& frame)
{
    if (frame == m_videoFrame)
        return;
    m_videoFrame = frame;
    relayout();
}

void SubtitleOverlayView::setFontScale(double scale)
{
    if (scale == m_fontScale)
        return;
    m_fontScale = scale;
    relayout();
}

void SubtitleOverlayView::setDragOffset(double offsetY, bool active)
{
    if (offsetY == m_dragOffsetY && active == m_isDragActive)
        return;
    m_dragOffsetY = offsetY;
    m_isDragActive = active;
    relayout();
}

QRectF SubtitleOverlayView::placementArea(const QSizeF& viewSize, const QRectF& videoFrame)
{
    // All four values must be zero. An empty rectangle elsewhere, such as one at x = 10, is
    // returned as it is.
    if (videoFrame.x() == 0 && videoFrame.y() == 0 && videoFrame.width() == 0 && videoFrame.height() == 0)
        return QRectF(QPointF(0, 0), viewSize);
    return videoFrame;
}

QPointF SubtitleOverlayView::blockCentre(const QSizeF& viewSize, const QRectF& videoFrame,
                                         double verticalPositionPercent, bool isDragActive, double dragOffsetY,
                                         double dragTranslation)
{
    const QRectF area = placementArea(viewSize, videoFrame);
    const double h = std::max(1.0, area.height());
    // The position and the stored offset are fractions of the height, the running translation is
    // in pixels. With top 100, height 400, position 0.9, active offset -0.1 and a drag of 20, y is
    // 100 + 360 - 40 + 20 = 440.
    double y = area.top() + verticalPositionPercent * h;
    if (isDragActive)
        y += dragOffsetY * h;
    y += dragTranslation;
    return {area.center().x(), y};
}

SubtitleOverlayView::DragResult SubtitleOverlayView::endDrag(double translation, double areaHeight,
                                                             double verticalPositionPercent, bool isDragActive,
                                                             double dragOffsetY)
{
    const double d = translation / std::max(1.0, areaHeight);
    // An inactive stored offset is ignored, so the drag then counts from the style's own position.
    double offset = isDragActive ? dragOffsetY + d : d;
    // For position 0.9 the offset may run from -0.85 to 0.05. A drag of 100 px in an area 400 high
    // asks for 0.25 and gets 0.05, which leaves the centre at 0.95.
    offset = std::max(0.05 - verticalPositionPercent, std::min(offset, 0.95 - verticalPositionPercent));
    return {offset, true};
}

QList<QPointF> SubtitleOverlayView::outlineOffsets(double strokeWidth, double fontScale)
{
    const double s = strokeWidth * fontScale;
    // Written as a negated comparison so that NaN also yields no outline.
    if (!(s > 0))
        return {};
    return {{-s, -s}, {0, -s}, {s, -s}, {-s, 0}, {s, 0}, {-s, s}, {0, s}, {s, s}};
}

QFont SubtitleOverlayView::textFont() const
{
    QFont font = QApplication::font();
    // Qt requires a pixel size above 0, hence the lower bound of 1.
    font.setPixelSize(std::max(1, int(std::lround(m_style.fontSize * m_fontScale))));
    font.setWeight(SubtitleFontWeights::fontWeight(m_style.fontWeight));
    return font;
}

// Measuring and drawing share these flags; if they differed, lines could wrap differently from the
// measured block.
int SubtitleOverlayView::textFlags() const
{
    return Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
}

// Room around the block for what is drawn outside it. The stroke grows with the font scale, the
// shadow does not: stroke 2 at scale 1.5, radius 4 and offset (1, 2) give 3 + 8 + 2, plus 2 spare,
// so 15.
double SubtitleOverlayView::margin() const
{
    const double stroke = std::max(0.0, m_style.strokeWidth * m_fontScale);
    const double shadow = std::max(0.0, m_style.shadowRadius) * 2
        + std::max(std::abs(m_style.shadowOffsetX), std::abs(m_style.shadowOffsetY));
    return std::ceil(stroke + shadow) + 2;
}

void SubtitleOverlayView::relayout()
{
    watchParent();
    QWidget* area = parentWidget();
    if (!area || m_text.isEmpty()) {
        hide();
        return;
    }
    const QSizeF viewSize = area->size();
    const QRectF placement = placementArea(viewSize, m_videoFrame);
    // The whole block, padding included, is at most 90 % of the area's width.
    const double maxBlockWidth = placement.width() * 0.9;
    const double hPad = m_style.horizontalPadding;
    const double vPad = m_style.verticalPadding;
    // In an area 1000 wide with a padding of 12, the block may take 900 and the text 876. The
    // lower bound keeps a wrapping width when the padding uses up everything.
    const double maxTextWidth = std::max(1.0, maxBlockWidth - 2 * hPad);
    const QFontMetricsF metrics(textFont());
    // The huge height leaves the measurement unlimited downwards, so a text that is too tall is
    // noticed below.
    const QRectF natural = metrics.boundingRect(QRectF(0, 0, maxTextWidth, 1e6), textFlags(), m_text);
    const double textWidth = std::min(natural.width(), maxTextWidth);
    // At most the area's height: a cue of thousands of lines is cut, not drawn at full size.
    const double blockHeight = std::min(natural.height() + 2 * vPad, std::max(0.0, placement.height()));
    const double textHeight = std::max(0.0, blockHeight - 2 * vPad);
    // Compares what fits with what was measured; renderLayer() clips when this is set.
    m_textCut = textHeight < natural.height();
    const QSizeF block(std::min(textWidth + 2 * hPad, std::max(0.0, maxBlockWidth)), blockHeight);
    const QPointF centre = blockCentre(viewSize, m_videoFrame, m_style.verticalPositionPercent, m_isDragActive,
                                       m_dragOffsetY, m_currentDragTranslation);
    m_blockRect = QRectF(centre.x() - block.width() / 2, centre.y() - block.height() / 2, block.width(),
                         block.height());
    const double m = margin();
    // Within the parent: what lies outside could not be seen anyway.
    const QRect outer = m_blockRect.adjusted(-m, -m, m, m).toAlignedRect() & area->rect();
    // Nothing of the block or its margin lies inside the parent. Like the empty text case, this
    // returns before blockGeometryChanged is emitted.
    if (outer.isEmpty()) {
        hide();
        return;
    }
    // Converted from parent to widget coordinates. The widget sits on whole pixels, so any
    // fraction of the block's position ends up in this rectangle.
    m_textRect = QRectF(m_blockRect.left() - outer.left() + (block.width() - textWidth) / 2,
                        m_blockRect.top() - outer.top() + vPad, textWidth, textHeight);
    setGeometry(outer);
    show();
    // A new text or style can leave the geometry as it was, in which case setGeometry() alone
    // would cause no repaint.
    update();
    emit blockGeometryChanged();
}

void SubtitleOverlayView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    // Background: the colour's own alpha, times the style's background opacity.
    QColor background = m_style.backgroundColor.toColor();
    // A colour alpha of 0.8 with an opacity of 0.5 is drawn at 0.4.
    background.setAlphaF(std::clamp(background.alphaF() * m_style.backgroundOpacity, 0.0, 1.0));
    if (background.alpha() > 0) {
        const QRectF block = m_blockRect.translated(-QPointF(geometry().topLeft()));
        QPainterPath path;
        path.addRoundedRect(block, m_style.backgroundCornerRadius, m_style.backgroundCornerRadius);
        painter.fillPath(path, background);
    }

    const qreal dpr = devicePixelRatioF();
    // The position in the parent is not part of the key, so a move that leaves the size and the
    // text rectangle unchanged reuses the layer.
    const LayerKey key{m_text, m_style, m_fontScale, size(), m_textRect, m_textCut, dpr};
    if (m_layerKey != key) {
        renderLayer(dpr);
        m_layerKey = key;
    }
    painter.drawImage(QPointF(0, 0), m_layer);
}

void SubtitleOverlayView::renderLayer(qreal dpr)
{
    // At least one pixel each way, since an image with a zero side is null and cannot be painted
    // on.
    const QSize pixels(std::max(1, int(width() * dpr)), std::max(1, int(height() * dpr)));
    // Text and outline go into one layer first, so the shadow can be cast by both together.
    QImage layer(pixels, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(dpr);
    layer.fill(Qt::transparent);
    {
        QPainter text(&layer);
        text.setRenderHint(QPainter::Antialiasing);
        text.setRenderHint(QPainter::TextAntialiasing);
        text.setFont(textFont());
        // Lines below a cut block's height end at its edge (outline included).
        if (m_textCut) {
            const double stroke = std::max(0.0, m_style.strokeWidth * m_fontScale);
            text.setClipRect(QRectF(0, 0, width(), m_textRect.bottom() + stroke));
        }
        text.setPen(m_style.strokeColor.toColor());
        // The outline copies come first, so the text drawn after them covers their inner parts.
        for (const QPointF& offset : outlineOffsets(m_style.strokeWidth, m_fontScale))
            text.drawText(m_textRect.translated(offset), textFlags(), m_text);
        text.setPen(m_style.textColor.toColor());
        text.drawText(m_textRect, textFlags(), m_text);
    }

    const QColor shadowColor = m_style.shadowColor.toColor();
    // With an invisible shadow the blur and the second image are skipped.
    if (shadowColor.alpha() <= 0) {
        m_layer = std::move(layer);
        return;
    }
    // Straight alpha is what blurAlpha() needs to change the alpha channel by itself.
    QImage shadow = layer.convertToFormat(QImage::Format_ARGB32);
    // The style's radius is in logical units and the blur counts image pixels: 4 becomes 8 at a
    // ratio of 2.
    blurAlpha(shadow, int(std::lround(m_style.shadowRadius * dpr)));
    {
        QPainter tint(&shadow);
        // SourceIn keeps the blurred shape and takes the shadow's colour, multiplying both alphas:
        // 0.5 under a half-transparent colour gives 0.25.
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(shadow.rect(), shadowColor);
    }
    shadow.setDevicePixelRatio(dpr);
    QImage combined(pixels, QImage::Format_ARGB32_Premultiplied);
    combined.setDevicePixelRatio(dpr);
    combined.fill(Qt::transparent);
    {
        QPainter both(&combined);
        // The shadow goes down first so that it stays behind text and outline.
        both.drawImage(QPointF(m_style.shadowOffsetX, m_style.shadowOffsetY), shadow);
        both.drawImage(QPointF(0, 0), layer);
    }
    m_layer = std::move(combined);
}

void SubtitleOverlayView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        // Ignored presses travel on to the parent widget.
        event->ignore();
        return;
    }
    m_pressed = true;
    m_dragging = false;
    // Global coordinates are needed because the widget moves with the pointer, which would distort
    // distances measured inside it.
    m_pressGlobal = event->globalPosition();
    event->accept();
}

void SubtitleOverlayView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed)
        return;
    const QPointF moved = event->globalPosition() - m_pressGlobal;
    // The distance in both directions counts for starting, though the block moves just vertically.
    // Once started, a drag continues even if the pointer comes back within the limit.
    if (!m_dragging && std::hypot(moved.x(), moved.y()) < kMinimumDragDistance)
        return;
    m_dragging = true;
    m_currentDragTranslation = moved.y();
    relayout();
}

void SubtitleOverlayView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    m_pressed = false;
    // A click without a drag changes nothing and emits nothing.
    if (!m_dragging)
        return;
    m_dragging = false;
    const double translation = event->globalPosition().y() - m_pressGlobal.y();
    QWidget* area = parentWidget();
    const QRectF placement = placementArea(area ? QSizeF(area->size()) : QSizeF(), m_videoFrame);
    const DragResult result = endDrag(translation, placement.height(), m_style.verticalPositionPercent,
                                      m_isDragActive, m_dragOffsetY);
    // Cleared before relayout(), because the new offset already contains the translation and it
    // would otherwise be added twice.
    m_currentDragTranslation = 0;
    m_dragOffsetY = result.offsetY;
    m_isDragActive = result.isActive;
    relayout();
    // The view has already stored the pair, so a receiver that hands the same values back through
    // setDragOffset() triggers no further layout.
    emit dragEnded(result.offsetY, result.isActive);
}

void SubtitleOverlayView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    setCursor(Qt::OpenHandCursor);
}

void SubtitleOverlayView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    unsetCursor();
}
