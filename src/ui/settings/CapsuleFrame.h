#pragma once

#include <QColor>
#include <QWidget>

// A widget drawn on a capsule (ends rounded by half its height) of one colour at an opacity:
// the chips and badges of the settings panes. Its content is laid out by the caller.
class CapsuleFrame : public QWidget {
    Q_OBJECT
public:
    CapsuleFrame(const QColor& tint, double opacity, QWidget* parent = nullptr);

    QColor fill() const;
    void setTint(const QColor& tint);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_tint;
    double m_opacity;
};
