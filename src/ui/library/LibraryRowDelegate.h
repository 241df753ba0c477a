#pragma once

#include <QStyledItemDelegate>

// Draws a sidebar list row (LibraryListModel::RowRole): a 16-point symbol column, the title on
// one line (elided), an optional second line, and at the trailing edge a star, a boxed badge,
// a plain caption and a chevron, each when the row has it. Section headers are drawn as
// captions.
class LibraryRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
