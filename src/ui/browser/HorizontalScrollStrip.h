#pragma once

#include <QScrollArea>

// A row that scrolls sideways without scroll bars (the tab strip, the favourites bar): it is
// as high as its content, asks for no width of its own, and a mouse wheel turned up or down
// over it moves it left or right.
class HorizontalScrollStrip : public QScrollArea {
    Q_OBJECT
public:
    explicit HorizontalScrollStrip(QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void wheelEvent(QWheelEvent* event) override;
};
