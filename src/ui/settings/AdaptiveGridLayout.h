#pragma once

#include <QLayout>
#include <QList>

// A grid whose column count follows its width: as many columns of at least `minimumColumnWidth`
// as fit (one at the least), sharing the width equally; items fill it row by row, each at the
// leading edge of its cell, and a row is as tall as its tallest item.
class AdaptiveGridLayout : public QLayout {
public:
    AdaptiveGridLayout(int minimumColumnWidth, int horizontalSpacing, int verticalSpacing, QWidget* parent = nullptr);
    ~AdaptiveGridLayout() override;

    // The columns a width gives.
    int columnCount(int width) const;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> m_items;
    int m_minimumColumnWidth;
    int m_horizontalSpacing;
    int m_verticalSpacing;
};
