#pragma once

#include <QAbstractButton>
#include <QString>

// A round transport button: a black disc at 68 % opacity holding a white symbol. Only the disc
// takes clicks.
class CircleButton : public QAbstractButton {
    Q_OBJECT
public:
    CircleButton(int diameter, int symbolSize, QWidget* parent = nullptr);

    void setSymbol(const QString& symbol, double xOffset = 0);
    QString symbol() const { return m_symbol; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    int m_diameter;
    int m_symbolSize;
    QString m_symbol;
    double m_xOffset = 0;
};
