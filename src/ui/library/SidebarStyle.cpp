/*
 * Supplies the sidebars' colours, fonts, symbols and small widgets. Tints and fonts are derived
 * from the palette or font passed in, so most follow the desktop's theme, while yellow, orange and
 * the destructive red are fixed. Symbols come from PlayerIcons, and both ways to them first make
 * sure that the icon resources are registered.
 */
#include "ui/library/SidebarStyle.h"

#include "ui/player/PlayerIcons.h"

#include <QFrame>
#include <QPalette>
#include <QToolButton>
#include <QWidget>

// Stands outside the namespace because Q_INIT_RESOURCE cannot be used inside one. The static's
// initialiser runs once, however often this is called.
static void initSidebarIconResources()
{
    // Resources of a static library are registered only when asked for by name.
    static const bool done = [] {
        Q_INIT_RESOURCE(LibraryIcons);
        Q_INIT_RESOURCE(QuickViewIcons);
        return true;
    }();
    (void)done;
}

namespace SidebarStyle {

QColor destructiveColor() { return QColor(255, 59, 48); }

QColor color(SidebarTint tint, const QWidget* widget)
{
    // A null widget is allowed: a default palette then stands in.
    const QPalette palette = widget ? widget->palette() : QPalette();
    QColor text = palette.color(QPalette::WindowText);
    switch (tint) {
    case SidebarTint::primary:
        return text;
    case SidebarTint::secondary:
        // The fainter tints are the text colour at lower opacity, so they suit light and dark
        // themes alike.
        text.setAlphaF(0.62);
        return text;
    case SidebarTint::tertiary:
        text.setAlphaF(0.38);
        return text;
    case SidebarTint::accent:
        return palette.color(QPalette::Highlight);
    case SidebarTint::yellow:
        return QColor(255, 204, 0);
    case SidebarTint::orange:
        return QColor(255, 149, 0);
    }
    // Reached only by a value outside the enumerators, as each named tint returns above.
    return text;
}

static QFont scaled(const QFont& body, double factor, bool bold = false)
{
    QFont font = body;
    // A QFont is sized in points or in pixels, and pointSizeF is -1 for the latter. At factor
    // 0.85, 10 pt becomes 8.5 pt and 13 px becomes 11 px (11.05 cut to a whole number, at least
    // 1).
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
    else
        font.setPixelSize(qMax(1, int(font.pixelSize() * factor)));
    // Bold is only ever added: a bold body font stays bold in the other styles.
    if (bold)
        font.setBold(true);
    return font;
}

QFont caption(const QFont& body) { return scaled(body, 0.85); }
QFont caption2(const QFont& body) { return scaled(body, 0.77); }
QFont headline(const QFont& body) { return scaled(body, 1.0, true); }
QFont subheadline(const QFont& body) { return scaled(body, 0.92); }

QPixmap symbol(const QString& name, int size, const QColor& tint, qreal devicePixelRatio)
{
    initSidebarIconResources();
    return PlayerIcons::pixmap(name, QSize(size, size), tint, devicePixelRatio);
}

QIcon icon(const QString& name, const QColor& tint)
{
    initSidebarIconResources();
    return PlayerIcons::icon(name, tint);
}

QToolButton* symbolButton(const QString& symbolName, const QColor& tint, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(icon(symbolName, tint));
    button->setIconSize(QSize(14, 14));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 2px; }"));
    return button;
}

QToolButton* textButton(QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setFont(caption(button->font()));
    button->setCursor(Qt::PointingHandCursor);
    // The second rule hides the arrow that would appear once the button is given a menu.
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 2px; }"
                                         "QToolButton::menu-indicator { image: none; width: 0; }"));
    return button;
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

}  // namespace SidebarStyle
