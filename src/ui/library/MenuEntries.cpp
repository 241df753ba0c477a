#include "ui/library/MenuEntries.h"

#include "ui/library/SidebarMenu.h"
#include "ui/player/MenuText.h"

#include <QAction>
#include <QMenu>

namespace MenuEntries {

QString menuText(const QString& title)
{
    // Titles carry stored names ("Rock & Roll"), never mnemonics.
    return literalMenuText(title);
}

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

}  // namespace MenuEntries
