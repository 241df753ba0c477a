/*
 * Marks menu actions as destructive and recolours their text as the menu is drawn. The mark is a
 * dynamic property of the action itself, so the menu keeps no list of marked entries.
 */
#include "ui/library/SidebarMenu.h"

#include "ui/library/SidebarStyle.h"

#include <QAction>
#include <QStyleOptionMenuItem>

namespace {

const char* const kDestructive = "sidebarDestructive";

}  // namespace

SidebarMenu::SidebarMenu(QWidget* parent) : QMenu(parent) {}

SidebarMenu::SidebarMenu(const QString& title, QWidget* parent) : QMenu(title, parent) {}

void SidebarMenu::setDestructive(QAction* action, bool destructive) { action->setProperty(kDestructive, destructive); }

// A null action and one never marked both give false, as an unset property is an invalid QVariant.
bool SidebarMenu::isDestructive(const QAction* action) { return action && action->property(kDestructive).toBool(); }

void SidebarMenu::initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const
{
    QMenu::initStyleOption(option, action);
    // A disabled entry keeps its usual greyed text, even when marked.
    if (!isDestructive(action) || !action->isEnabled())
        return;
    const QColor destructive = SidebarStyle::destructiveColor();
    // Styles draw menu text in one of these roles.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
            option->palette.setColor(group, role, destructive);
}
