#pragma once

#include "ui/library/MenuEntry.h"

#include <QList>
#include <QString>

#include <functional>

class QIcon;
class QMenu;
class QPoint;
class QToolButton;
class QWidget;

// Draws a presenter's menu entries into a QMenu: buttons become actions that run the entry's
// action, dividers separators, submenus nested menus. Titles are shown as they stand: an "&" in
// a name is no mnemonic. Destructive entries are marked; a SidebarMenu draws them so.
namespace MenuEntries {

// A title as a menu shows it literally ("&" doubled).
QString menuText(const QString& title);
void fill(QMenu* menu, const QList<MenuEntry>& entries);
// Pops `entries` up at `at` in a sidebar menu of `parent` that deletes itself once closed.
void popUp(QWidget* parent, const QList<MenuEntry>& entries, const QPoint& at);
// A sidebar text button with `icon` beside its text whose press opens a sidebar menu, filled
// afresh from `entries` each time it opens.
QToolButton* menuButton(QWidget* parent, const QIcon& icon, std::function<QList<MenuEntry>()> entries);

}  // namespace MenuEntries
