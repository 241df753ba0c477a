/*
 * Shows a colour as a small button and lets the user change it in a colour dialog. A click opens
 * the dialog or raises the one already open; an accepted colour is stored through setColor and
 * then announced with colorPicked. Calling setColor from code repaints but emits nothing, so
 * loading a value isn't mistaken for a choice.
 */
#include "ui/settings/ColorSwatchButton.h"

#include <QColorDialog>
#include <QPainter>
#include <QPainterPath>

ColorSwatchButton::ColorSwatchButton(bool showsAlpha, QWidget* parent) : QPushButton(parent), m_showsAlpha(showsAlpha)
{
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    connect(this, &QPushButton::clicked, this, &ColorSwatchButton::openDialog);
}

void ColorSwatchButton::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void ColorSwatchButton::openDialog()
{
    if (m_dialog) {
        m_dialog->raise();
        return;
    }
    m_dialog = new QColorDialog(m_color, this);
    m_dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_dialog->setOption(QColorDialog::ShowAlphaChannel, m_showsAlpha);
    connect(m_dialog, &QColorDialog::colorSelected, this, [this](const QColor& color) {
        // Without an opacity control every colour is opaque.
        QColor picked = color;
        if (!m_showsAlpha)
            picked.setAlphaF(1.0);
        setColor(picked);
        emit colorPicked(picked);
    });
    // open() returns at once, so the result arrives through the connection above.
    m_dialog->open();
}

void ColorSwatchButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by one pixel, so the outline isn't cut off at the widget's edge.
    const QRectF outer = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath path;
    path.addRoundedRect(outer, 5, 5);
    // A checkerboard under a translucent colour shows its opacity.
    painter.save();
    painter.setClipPath(path);
    painter.fillRect(outer, Qt::white);
    for (int y = 0; y < height(); y += 6)
        for (int x = (y / 6) % 2 * 6; x < width(); x += 12)
            painter.fillRect(QRect(x, y, 6, 6), QColor(204, 204, 204));
    painter.fillRect(outer, m_color);
    painter.restore();
    QColor border = palette().color(QPalette::WindowText);
    border.setAlphaF(isDown() ? 0.6 : 0.3);
    painter.setPen(QPen(border, 1));
    painter.drawPath(path);
}
