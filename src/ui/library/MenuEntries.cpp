/*
 * Turns lists of MenuEntry values into live menus. fill() does the drawing and calls itself for
 * submenus; popUp() uses it once on a throwaway menu, while menuButton() keeps one menu and
 * refills it at each opening.
 */
#include "ui/library/MenuEntries.h"

#include "ui/library/SidebarMenu.h"
#include "ui/library/SidebarStyle.h"
#include "ui/player/MenuText.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>

namespace MenuEntries {

QString menuText(const QString& title)
{
    // Titles carry stored names ("Rock & Roll"), never mnemonics.
    return literalMenuText(title);
}

// Appends to whatever the menu already holds, so a menu that is reused has to be cleared first, as
// menuButton() does.
void fill(QMenu* menu, const QList<MenuEntry>& entries)
{
    for (const MenuEntry& entry : entries) {
        switch (entry.kind) {
        case MenuEntry::Kind::divider:
            menu->addSeparator();
            break;
        case MenuEntry::Kind::submenu: {
            auto* submenu = new SidebarMenu(menuText(entry.title), menu);
            menu->addMenu(submenu);
            fill(submenu, entry.children);
            break;
        }
        case MenuEntry::Kind::button: {
            QAction* action = menu->addAction(menuText(entry.title));
            action->setEnabled(entry.enabled);
            SidebarMenu::setDestructive(action, entry.destructive);
            // Copied because `entry` refers into the caller's list, which may be gone by the time
            // the user picks the action. An entry without a callback is legal and does nothing;
            // calling an empty std::function would throw.
            const auto run = entry.action;
            QObject::connect(action, &QAction::triggered, menu, [run] {
                if (run)
                    run();
            });
            break;
        }
        }
    }
}

void popUp(QWidget* parent, const QList<MenuEntry>& entries, const QPoint& at)
{
    auto* menu = new SidebarMenu(parent);
    // popup() returns at once, so the menu lives on the heap and goes when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    fill(menu, entries);
    menu->popup(at);
}

QToolButton* menuButton(QWidget* parent, const QIcon& icon, std::function<QList<MenuEntry>()> entries)
{
    QToolButton* button = SidebarStyle::textButton(parent);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIcon(icon);
    button->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new SidebarMenu(button);
    button->setMenu(menu);
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, entries = std::move(entries)] {
        menu->clear();
        fill(menu, entries());
    });
    return button;
}

}  // namespace MenuEntries
