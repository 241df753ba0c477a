#pragma once

#include <QList>
#include <QString>

#include <functional>

// One entry of a menu that a sidebar presenter describes and a widget only draws: a button with
// its action, a divider, or a submenu of further entries. Presenters build the list afresh each
// time the menu opens, with every title already in the interface language.
struct MenuEntry {
    enum class Kind { button, divider, submenu };

    Kind kind = Kind::button;
    QString title;
    std::function<void()> action;  // buttons only
    QList<MenuEntry> children;     // submenus only
    bool enabled = true;
    bool destructive = false;

    static MenuEntry button(const QString& title, std::function<void()> action)
    {
        MenuEntry entry;
        entry.title = title;
        entry.action = std::move(action);
        return entry;
    }
    static MenuEntry divider()
    {
        MenuEntry entry;
        entry.kind = Kind::divider;
        return entry;
    }
    static MenuEntry submenu(const QString& title, QList<MenuEntry> children)
    {
        MenuEntry entry;
        entry.kind = Kind::submenu;
        entry.title = title;
        entry.children = std::move(children);
        return entry;
    }
};
