#pragma once

#include <QColor>
#include <QPointer>
#include <QColorDialog>
#include <QPushButton>


// A button showing a colour; a click opens the colour chooser (with or without an opacity
// control) and every colour the user settles on is reported through `colorPicked`.
class ColorSwatchButton : public QPushButton {
    Q_OBJECT
public:
    explicit ColorSwatchButton(bool showsAlpha, QWidget* parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    bool showsAlpha() const { return m_showsAlpha; }
    // The chooser while it is open.
    QColorDialog* dialog() const { return m_dialog; }

    QSize sizeHint() const override { return {44, 24}; }

signals:
    void colorPicked(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void openDialog();

    QColor m_color;
    bool m_showsAlpha;
    QPointer<QColorDialog> m_dialog;
};
