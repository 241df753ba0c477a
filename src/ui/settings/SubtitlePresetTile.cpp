/*
 * Paints a subtitle preset as a miniature and shows its elided name below. The layout merely keeps
 * the room for the miniature; paintEvent draws it there and adds the outline of a selected tile.
 * The tile holds its own copy of the preset and changes no model: it emits clicked or
 * deleteRequested and leaves the rest to the receiver.
 */
#include "ui/settings/SubtitlePresetTile.h"

#include "core/LocalizationManager.h"
#include "ui/settings/SettingsStyle.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

SubtitlePresetTile::SubtitlePresetTile(const SubtitleStylePreset& preset, QWidget* parent)
    : QWidget(parent), m_preset(preset)
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);
    // Empty room for the miniature, which is painted on the tile itself and is no widget.
    stack->addSpacing(kMiniatureHeight);
    m_name = SettingsStyle::label(SettingsStyle::caption2(), true, this);
    m_name->setAlignment(Qt::AlignHCenter);
    m_name->setFixedWidth(kMiniatureWidth);
    stack->addWidget(m_name, 0, Qt::AlignHCenter);
    setFixedWidth(kMiniatureWidth);
    setCursor(Qt::PointingHandCursor);
    retranslate();
}

void SubtitlePresetTile::retranslate()
{
    // One line: a long name is elided.
    m_name->setText(m_name->fontMetrics().elidedText(m_preset.displayName(), Qt::ElideRight, kMiniatureWidth));
    m_name->setToolTip(m_preset.displayName());
}

void SubtitlePresetTile::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    SettingsStyle::setSecondary(m_name, !selected);
    update();
}

void SubtitlePresetTile::paintMiniature(QPainter& painter, const QPointF& origin, const SubtitleStylePreset& preset)
{
    // Saved and restored so that the caller's painter keeps its own font, pen and render hints.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(origin, QSizeF(kMiniatureWidth, kMiniatureHeight));
    QPainterPath backdrop;
    backdrop.addRoundedRect(frame, 6, 6);
    painter.fillPath(backdrop, Qt::black);

    QFont font = QApplication::font();
    font.setPixelSize(11);
    font.setWeight(SubtitleFontWeights::fontWeight(preset.fontWeight));
    painter.setFont(font);
    const QString sample = u"가나다"_s;
    const QFontMetricsF metrics(font);
    const QSizeF textSize(metrics.horizontalAdvance(sample), metrics.height());
    // The box is 8 wider and 4 higher than the text; textRect takes the same margins off again, 4
    // at the sides and 2 above and below.
    const QSizeF boxSize(textSize.width() + 8, textSize.height() + 4);
    const QRectF box(frame.center() - QPointF(boxSize.width() / 2, boxSize.height() / 2), boxSize);
    const QRectF textRect = box.adjusted(4, 2, -4, -2);

    // Draws box and text at an offset. Without a colour it uses the preset's own colours; with one
    // it draws both as a silhouette for the shadow.
    const auto drawBlock = [&](const QPointF& offset, const QColor* only) {
        QPainterPath boxPath;
        boxPath.addRoundedRect(box.translated(offset), 3, 3);
        QColor fill = only ? *only : preset.backgroundColor.toColor();
        // An opaque background at opacity 0.6 is filled at 0.6. The shadow pass uses a factor of
        // 1.0 and so keeps the alpha it was given.
        fill.setAlphaF(std::clamp(fill.alphaF() * (only ? 1.0 : std::clamp(preset.backgroundOpacity, 0.0, 1.0)), 0.0, 1.0));
        // At opacity 0 the box casts no shadow and just the text does.
        if (!only || preset.backgroundOpacity > 0)
            painter.fillPath(boxPath, fill);
        if (!only && preset.strokeWidth > 0) {
            painter.setPen(preset.strokeColor.toColor());
            painter.drawText(textRect.translated(offset), Qt::AlignCenter, sample);
        }
        painter.setPen(only ? *only : preset.textColor.toColor());
        painter.drawText(textRect.translated(offset), Qt::AlignCenter, sample);
    };
    // The shadow: the block once more in the shadow colour, offset by half the style's offset,
    // spread over the (at most 2 px) radius.
    const QColor shadow = preset.shadowColor.toColor();
    const double radius = std::min(preset.shadowRadius, 2.0);
    // Without radius and offset the shadow would lie exactly under the block, so it is left out.
    if (shadow.alphaF() > 0 && (radius > 0 || preset.shadowOffsetX != 0 || preset.shadowOffsetY != 0)) {
        QColor soft = shadow;
        // With a radius three copies overlap, so each has half the alpha: an opaque shadow reaches
        // 1 - 0.5³ = 0.875 where the three boxes meet.
        soft.setAlphaF(shadow.alphaF() * (radius > 0 ? 0.5 : 1.0));
        const QPointF offset(preset.shadowOffsetX * 0.5, preset.shadowOffsetY * 0.5);
        drawBlock(offset, &soft);
        if (radius > 0) {
            drawBlock(offset + QPointF(radius / 2, radius / 2), &soft);
            drawBlock(offset - QPointF(radius / 2, radius / 2), &soft);
        }
    }
    // Drawn last, to lie on top of the shadow.
    drawBlock(QPointF(), nullptr);
    painter.restore();
}

void SubtitlePresetTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintMiniature(painter, QPointF(0, 0), m_preset);
    if (m_selected) {
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath outline;
        // The 2 px pen is centred on its path, so an inset of 1 keeps the whole line inside the
        // miniature.
        outline.addRoundedRect(QRectF(1, 1, kMiniatureWidth - 2, kMiniatureHeight - 2), 6, 6);
        painter.strokePath(outline, QPen(SettingsStyle::accent(this), 2));
    }
}

void SubtitlePresetTile::mouseReleaseEvent(QMouseEvent* event)
{
    // The pressed tile also gets a release that happens elsewhere; moving off it before letting go
    // cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

QMenu* SubtitlePresetTile::makeContextMenu()
{
    // Not a child of the tile: deleting the preset rebuilds the row while the menu is open.
    auto* menu = new QMenu;
    if (!m_preset.isBuiltIn) {
        QAction* remove = menu->addAction(tr3(u"Delete"_s, u"삭제"_s, u"削除"_s));
        // The tile is the receiver, so the entry loses its connection if the tile is destroyed
        // while the menu is open.
        connect(remove, &QAction::triggered, this, &SubtitlePresetTile::deleteRequested);
    }
    return menu;
}

void SubtitlePresetTile::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = makeContextMenu();
    // popup() returns at once, so the menu has to delete itself on closing. An empty menu is not
    // shown and therefore would not close, which is why it is deleted by hand.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (menu->isEmpty()) {
        delete menu;
        return;
    }
    menu->popup(event->globalPos());
}
