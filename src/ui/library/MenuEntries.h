#pragma once

#include "ui/library/MenuEntry.h"

#include <QList>
#include <QString>

class QMenu;

// Draws a presenter's menu entries into a QMenu: buttons become actions that run the entry's
// action, dividers separators, submenus nested menus. Titles are shown as they stand: an "&" in
// a name is no mnemonic. Destructive entries are marked; a SidebarMenu draws them so.
namespace MenuEntries {

// A title as a menu shows it literally ("&" doubled).
QString menuText(const QString& title);
void fill(QMenu* menu, const QList<MenuEntry>& entries);

}  // namespace MenuEntries
