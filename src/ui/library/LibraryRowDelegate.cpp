/*
 * Paints one list row and reports its height, both from the LibraryListRow found under RowRole.
 * paint works on a shrinking rectangle, `area`: the symbol takes space from the left, then
 * chevron, trailing text, badge and star take it from the right, and the title gets what remains.
 * sizeHint has to pick the same caption fonts and the same one-line or two-line case as paint, or
 * the text would no longer fit its row.
 */
#include "ui/library/LibraryRowDelegate.h"

#include "ui/library/LibraryListModel.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

void LibraryRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto row = index.data(LibraryListModel::RowRole).value<LibraryListRow>();
    const QWidget* widget = option.widget;
    // Balanced by restore() on both ways out, the early one for headers included. The view draws
    // its rows with one painter, so a font or pen left set would reach the next row.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The content is inset by 10 on either side; the selection and hover fills start from
    // option.rect and so reach further out.
    QRect area = option.rect.adjusted(10, 0, -10, 0);

    if (row.kind == LibraryListRow::Kind::header) {
        painter->setFont(SidebarStyle::caption(option.font));
        painter->setPen(SidebarStyle::color(SidebarTint::secondary, widget));
        QFont bold = painter->font();
        bold.setBold(true);
        painter->setFont(bold);
        painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter, row.title);
        painter->restore();
        return;
    }

    const bool selected = option.state & QStyle::State_Selected;
    if (selected) {
        QColor fill = SidebarStyle::color(SidebarTint::accent, widget);
        // State_Active is set while the window is active, so the selection is paler in a
        // background window.
        fill.setAlphaF(option.state & QStyle::State_Active ? 0.85 : 0.45);
        QPainterPath path;
        path.addRoundedRect(QRectF(option.rect.adjusted(4, 1, -4, -1)), 5, 5);
        painter->fillPath(path, fill);
    } else if (option.state & QStyle::State_MouseOver) {
        QColor fill = SidebarStyle::color(SidebarTint::primary, widget);
        fill.setAlphaF(0.06);
        painter->fillRect(option.rect, fill);
    }
    const QColor textColor = selected ? option.palette.color(QPalette::HighlightedText)
                                      : SidebarStyle::color(SidebarTint::primary, widget);
    // On a selected row the symbol, captions and second line all take the highlighted text color,
    // so that they stand out from the accent fill. The star does not pass through here and stays
    // yellow.
    const auto tinted = [&](SidebarTint tint) {
        return selected ? textColor : SidebarStyle::color(tint, widget);
    };

    // Leading symbol in a 16-point column.
    if (!row.symbol.isEmpty()) {
        const QRect symbolRect(area.left(), area.top(), 16, area.height());
        const QPixmap pixmap = SidebarStyle::symbol(row.symbol, 13, tinted(row.symbolTint), painter->device()->devicePixelRatioF());
        // Subtracting 6, half of 13 rounded down, centers the symbol: in a column from 20 to 35
        // the center is 27, and 13 points span 21 to 33.
        painter->drawPixmap(symbolRect.center().x() - 6, symbolRect.center().y() - 6, pixmap);
        // Only a row with a symbol is shifted; without one the title starts at the left edge.
        area.setLeft(area.left() + 16 + 8);
    }

    // Trailing pieces, right to left.
    const QFont caption = SidebarStyle::caption(option.font);
    const QFontMetrics captionMetrics(caption);
    // Each piece moves the right edge in by its width and a gap of 6 before the next is placed.
    // With the edge at 289, the chevron starts at 279 and leaves 273; a trailing text 40 wide then
    // starts at 233 and leaves 227. Changing the order of these blocks changes the order on
    // screen.
    if (row.chevron) {
        const QPixmap chevron = SidebarStyle::symbol(QStringLiteral("chevron.right"), 10, tinted(SidebarTint::tertiary),
                                                     painter->device()->devicePixelRatioF());
        painter->drawPixmap(area.right() - 10, area.center().y() - 5, chevron);
        area.setRight(area.right() - 10 - 6);
    }
    if (!row.trailing.isEmpty()) {
        QFont font = caption;
        font.setStyleHint(QFont::Monospace);
        painter->setFont(font);
        painter->setPen(tinted(SidebarTint::secondary));
        // The text is not elided, so a long one takes its full width away from the title.
        const int width = QFontMetrics(font).horizontalAdvance(row.trailing);
        painter->drawText(QRect(area.right() - width, area.top(), width, area.height()), Qt::AlignVCenter | Qt::AlignRight,
                          row.trailing);
        area.setRight(area.right() - width - 6);
    }
    if (!row.badge.isEmpty()) {
        QFont font = option.font;
        font.setPixelSize(10);
        font.setWeight(QFont::Medium);
        font.setFamily(QStringLiteral("monospace"));
        const QFontMetrics metrics(font);
        // The 8 leaves 4 on either side of the centered text.
        const int width = metrics.horizontalAdvance(row.badge) + 8;
        const QRect box(area.right() - width, area.center().y() - (metrics.height() + 2) / 2, width, metrics.height() + 2);
        QColor fill = SidebarStyle::color(SidebarTint::primary, widget);
        fill.setAlphaF(0.1);
        QPainterPath path;
        path.addRoundedRect(QRectF(box), 3, 3);
        painter->fillPath(path, fill);
        painter->setFont(font);
        painter->setPen(tinted(SidebarTint::secondary));
        painter->drawText(box, Qt::AlignCenter, row.badge);
        area.setRight(box.left() - 6);
    }
    if (row.star) {
        const QPixmap star = SidebarStyle::symbol(QStringLiteral("star.fill"), 9, SidebarStyle::color(SidebarTint::yellow, widget),
                                                  painter->device()->devicePixelRatioF());
        painter->drawPixmap(area.right() - 9, area.center().y() - 4, star);
        area.setRight(area.right() - 9 - 6);
    }

    // Title (and the second line).
    QFont titleFont = option.font;
    titleFont.setBold(row.bold);
    const QFontMetrics titleMetrics(titleFont);
    if (row.subtitle.isEmpty()) {
        painter->setFont(titleFont);
        painter->setPen(textColor);
        painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                          titleMetrics.elidedText(row.title, Qt::ElideRight, area.width()));
    } else {
        const QFont small = row.captionSubtitle ? SidebarStyle::caption(option.font) : SidebarStyle::caption2(option.font);
        const QFontMetrics smallMetrics(small);
        // Both lines and a gap of 2 are centered as one block: heights of 16 and 12 make 30, so a
        // center at 20 puts the title at 5 and the second line at 23.
        const int total = titleMetrics.height() + 2 + smallMetrics.height();
        const int top = area.center().y() - total / 2;
        painter->setFont(titleFont);
        painter->setPen(textColor);
        painter->drawText(QRect(area.left(), top, area.width(), titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          titleMetrics.elidedText(row.title, Qt::ElideRight, area.width()));
        painter->setFont(small);
        painter->setPen(tinted(row.captionSubtitle ? SidebarTint::secondary : SidebarTint::tertiary));
        painter->drawText(QRect(area.left(), top + titleMetrics.height() + 2, area.width(), smallMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter, smallMetrics.elidedText(row.subtitle, Qt::ElideRight, area.width()));
    }
    painter->restore();
}

QSize LibraryRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto row = index.data(LibraryListModel::RowRole).value<LibraryListRow>();
    const QFontMetrics metrics(option.font);
    if (row.kind == LibraryListRow::Kind::header)
        return {100, QFontMetrics(SidebarStyle::caption(option.font)).height() + 10};
    if (!row.subtitle.isEmpty()) {
        const QFont small = row.captionSubtitle ? SidebarStyle::caption(option.font) : SidebarStyle::caption2(option.font);
        // The 12 is the gap of 2 between the lines plus the same 10 of margin a one-line row gets:
        // heights of 16 and 12 give 40, of which the text block fills 30.
        return {100, metrics.height() + QFontMetrics(small).height() + 12};
    }
    // The width of 100 does not depend on the text, since paint elides the title to the rectangle
    // it is given.
    return {100, metrics.height() + 10};
}
