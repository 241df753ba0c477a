/*
 * Paints a pop-up menu in two passes. QMenu paints first, with m_painting set so that
 * initStyleOption blanks the text and check mark of the rows drawsRow accepts; paintEvent then
 * draws those parts itself on the ground left behind. Outside the first pass the option keeps its
 * text, which QMenu needs to measure the rows. The secondary text and the destructive flag are
 * dynamic properties of the QAction, so the menu stores nothing per row.
 */
#include "ui/player/PlayerMenu.h"

#include "ui/player/PlayerIcons.h"

#include <QAction>
#include <QPainter>
#include <QPaintEvent>
#include <QStyleOptionMenuItem>

namespace {

const char* const kSecondary = "playerMenuSecondary";
const char* const kDestructive = "playerMenuDestructive";
constexpr int kPadding = 8;
constexpr int kSpacing = 6;
constexpr int kCheckSize = 14;

// What a menu shows of an action's text: "&&" is one "&", any other "&" marks a mnemonic.
QString shownText(const QString& text)
{
    // For example, "A && &B" becomes "A & B": of the doubled pair the second is copied, and the
    // lone one is dropped.
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&')) {
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&'))
                ++i;
            else
                continue;
        }
        out.append(text[i]);
    }
    return out;
}

}  // namespace

PlayerMenu::PlayerMenu(QWidget* parent) : QMenu(parent) {}

PlayerMenu::PlayerMenu(const QString& title, QWidget* parent) : QMenu(title, parent) {}

void PlayerMenu::setSecondaryText(QAction* action, const QString& text) { action->setProperty(kSecondary, text); }

QString PlayerMenu::secondaryText(const QAction* action) { return action ? action->property(kSecondary).toString() : QString(); }

void PlayerMenu::setDestructive(QAction* action, bool destructive) { action->setProperty(kDestructive, destructive); }

bool PlayerMenu::isDestructive(const QAction* action) { return action && action->property(kDestructive).toBool(); }

QColor PlayerMenu::destructiveColor() { return QColor(255, 59, 48); }

bool PlayerMenu::drawsRow(const QAction* action) const
{
    return action && !action->isSeparator() && !action->menu() && action->icon().isNull();
}

void PlayerMenu::initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const
{
    QMenu::initStyleOption(option, action);
    // A disabled entry keeps the palette's disabled colours. HighlightedText is not among the
    // replaced roles, so a selected destructive row is written in the normal highlight colour.
    if (isDestructive(action) && action->isEnabled()) {
        // Styles draw menu text in one of these roles.
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
            for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
                option->palette.setColor(group, role, destructiveColor());
    }
    if (!m_painting || !drawsRow(action))
        return;
    // The style draws the row's ground (and its highlight); paintEvent draws what it holds.
    option->text.clear();
    option->checkType = QStyleOptionMenuItem::NotCheckable;
    option->checked = false;
}

void PlayerMenu::paintEvent(QPaintEvent* event)
{
    m_painting = true;
    QMenu::paintEvent(event);
    m_painting = false;

    // Made after QMenu::paintEvent has returned, since two painters cannot be active on one widget
    // at once.
    QPainter painter(this);
    for (QAction* action : actions()) {
        const QRect row = actionGeometry(action);
        if (!drawsRow(action) || !action->isVisible() || !row.intersects(event->rect()))
            continue;
        QStyleOptionMenuItem option;
        initStyleOption(&option, action);
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette::ColorGroup group = action->isEnabled() ? QPalette::Active : QPalette::Disabled;
        const QColor text = option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
        QColor secondary = selected ? text : option.palette.color(group, QPalette::PlaceholderText);
        const QFontMetrics metrics(option.font);
        painter.setFont(option.font);
        // The check mark's space stays free whether or not the row is checked: a row 200 wide
        // leaves 200 - 8 - 28 = 164 for the text.
        QRect room = row.adjusted(kPadding, 0, -(kPadding + kCheckSize + kSpacing), 0);
        const QString secondaryPart = secondaryText(action);
        // The secondary part is compared with the text as shown, so an "&" in it is doubled in the
        // action's text but not in the property.
        QString primary = shownText(action->text());
        // The action's text holds both parts: draw the first in the text colour, the second
        // after it in the secondary one.
        if (!secondaryPart.isEmpty() && primary.endsWith(secondaryPart))
            primary = primary.chopped(secondaryPart.size()).trimmed();
        if (!primary.isEmpty()) {
            painter.setPen(text);
            const QString shown = metrics.elidedText(primary, Qt::ElideRight, room.width());
            painter.drawText(room, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
            // Measured from the elided text actually drawn. A long first part can use up the room,
            // and the second is then left out.
            room.setLeft(room.left() + metrics.horizontalAdvance(shown) + kSpacing);
        }
        if (!secondaryPart.isEmpty() && room.width() > 0) {
            painter.setPen(secondary);
            painter.drawText(room, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                             metrics.elidedText(secondaryPart, Qt::ElideRight, room.width()));
        }
        if (action->isCheckable() && action->isChecked()) {
            // QRect::right() is the last pixel inside the row, hence the + 1: in a row from 0 to
            // 199 the mark covers 178 to 191, leaving 8 pixels of padding.
            const QRect mark(row.right() - kPadding - kCheckSize + 1, row.center().y() - kCheckSize / 2, kCheckSize, kCheckSize);
            painter.drawPixmap(mark, PlayerIcons::pixmap(QStringLiteral("checkmark"), mark.size(), text, devicePixelRatioF()));
        }
    }
}
