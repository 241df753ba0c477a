#pragma once

#include <QMenu>

class QAction;

// A pop-up menu of the player's controls whose rows read as one line: the text, then an
// optional part in the secondary style, then, for a checkable entry that is on, the check mark
// at the row's end (not the platform's check box before the text). Entries marked destructive
// are drawn in the destructive colour. Entries with a submenu or an icon are drawn as usual.
class PlayerMenu : public QMenu {
    Q_OBJECT
public:
    explicit PlayerMenu(QWidget* parent = nullptr);
    PlayerMenu(const QString& title, QWidget* parent = nullptr);

    // The part drawn after the entry's text in the secondary style (none when empty); the
    // action's own text should hold both, for its width and for assistive tools.
    static void setSecondaryText(QAction* action, const QString& text);
    static QString secondaryText(const QAction* action);
    static void setDestructive(QAction* action, bool destructive);
    static bool isDestructive(const QAction* action);
    static QColor destructiveColor();

protected:
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool drawsRow(const QAction* action) const;

    bool m_painting = false;
};
