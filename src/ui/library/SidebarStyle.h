#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>

class QFrame;
class QLabel;
class QToolButton;
class QWidget;

// The semantic colours the sidebars tint their symbols and texts with.
enum class SidebarTint { primary, secondary, tertiary, accent, yellow, orange };

// The look shared by the library and playlist sidebars: colours and text styles taken from the
// widget's palette and font, the sidebars' own symbols, and the small widgets they repeat.
namespace SidebarStyle {

QColor color(SidebarTint tint, const QWidget* widget);
// The colour of destructive buttons and menu entries ("Clear All", "Delete Playlist").
QColor destructiveColor();
// The body font scaled to the named text styles.
QFont caption(const QFont& body);
QFont caption2(const QFont& body);
QFont headline(const QFont& body);
QFont subheadline(const QFont& body);

// A symbol of the sidebars (or the player's) in `tint`.
QPixmap symbol(const QString& name, int size, const QColor& tint, qreal devicePixelRatio = 1.0);
QIcon icon(const QString& name, const QColor& tint);

// A borderless button showing a symbol, with a tooltip.
QToolButton* symbolButton(const QString& symbol, const QColor& tint, QWidget* parent);
// A borderless text button in the caption font.
QToolButton* textButton(QWidget* parent);
QFrame* divider(QWidget* parent);

}  // namespace SidebarStyle
