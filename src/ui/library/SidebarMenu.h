#pragma once

#include <QMenu>

class QAction;

// A pop-up menu of the sidebars. Entries marked destructive (`setDestructive`) are drawn in the
// destructive colour, as the sidebars' destructive buttons ("Clear All") are; highlighted they
// take the highlight's own text colour.
class SidebarMenu : public QMenu {
    Q_OBJECT
public:
    explicit SidebarMenu(QWidget* parent = nullptr);
    SidebarMenu(const QString& title, QWidget* parent = nullptr);

    static void setDestructive(QAction* action, bool destructive);
    static bool isDestructive(const QAction* action);

protected:
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override;
};
