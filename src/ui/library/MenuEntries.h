#pragma once

#include "ui/library/MenuEntry.h"

#include <QList>

class QMenu;

// Draws a presenter's menu entries into a QMenu: buttons become actions that run the entry's
// action, dividers separators, submenus nested menus.
namespace MenuEntries {

void fill(QMenu* menu, const QList<MenuEntry>& entries);

}  // namespace MenuEntries
