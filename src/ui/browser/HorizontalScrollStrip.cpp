/*
 * Turns wheel movement into sideways scrolling and takes its size from the widget placed inside
 * it. The size hints pass the content's height on to the surrounding layout, while a minimum width
 * of 0 lets the strip become narrower than its content.
 */
#include "ui/browser/HorizontalScrollStrip.h"

#include <QScrollBar>
#include <QWheelEvent>

#include <cstdlib>

HorizontalScrollStrip::HorizontalScrollStrip(QWidget* parent) : QScrollArea(parent)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The width may grow with the window, but the height is fixed to sizeHint(), that is, to the
    // content's own height.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
}

QSize HorizontalScrollStrip::minimumSizeHint() const
{
    const int height = widget() ? widget()->minimumSizeHint().height() : 0;
    return {0, height};
}

// Without a widget this returns the invalid size (-1, -1), which layouts take as no preference.
QSize HorizontalScrollStrip::sizeHint() const
{
    const QSize content = widget() ? widget()->sizeHint() : QSize();
    return {content.width(), content.height()};
}

void HorizontalScrollStrip::wheelEvent(QWheelEvent* event)
{
    // Most wheels only turn one way: up and down both move the row.
    const QPoint delta = event->angleDelta();
    // The axis with the larger movement wins, and a tie goes to the vertical one.
    const int steps = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
    // An ignored event passes on to the parent widget.
    if (steps == 0) {
        event->ignore();
        return;
    }
    QScrollBar* bar = horizontalScrollBar();
    // A usual wheel notch is 120, which makes three single steps: with a step of 20, 120 * 20 / 40
    // = 60 pixels. Turning up gives a positive delta and so lowers the value, moving towards the
    // left end. The bar clamps the result to its range, and it works although it is hidden.
    bar->setValue(bar->value() - steps * bar->singleStep() / 40);
    event->accept();
}
