#pragma once

#include "app/PlayerActions.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QAction;
class QMenu;
class QMenuBar;

// The commands of a main window's menu bar: the File additions with the Recent Files submenu,
// the Playback menu, the View additions and the Help links, with their shortcuts (the
// original Command key is Ctrl here, Option is Alt).
//
// The commands hold no state. Each item asks `resolver` for the player actions of the focused
// main window at the moment it is chosen and calls its one function; with none focused it does
// nothing. No item is ever disabled. Every title follows the interface language at once.
// The Help links open through LinkOpener and need no window.
//
// Shortcuts are window shortcuts of the bar's window. The bare keys (Space, M, R, B) yield to a
// focused text field: Qt's editors claim printable keys before shortcuts are matched.
class PlayerMenuCommands : public QObject {
    Q_OBJECT
public:
    using Resolver = std::function<std::optional<PlayerActions>()>;

    // The window and application items that stand beside the commands in the File menu.
    // Empty functions leave their items out.
    struct WindowCommands {
        std::function<void()> newWindow;     // File: New Window (Ctrl+N)
        std::function<void()> openSettings;  // File: Settings… (Ctrl+,)
        std::function<void()> closeWindow;   // File: Close Window (Ctrl+W)
        std::function<void()> quit;          // File: Quit (Ctrl+Q)
    };

    PlayerMenuCommands(QMenuBar* bar, Resolver resolver, WindowCommands windowCommands, QObject* parent = nullptr);

    QMenu* fileMenu() const { return m_file; }
    QMenu* playbackMenu() const { return m_playback; }
    QMenu* viewMenu() const { return m_view; }
    QMenu* helpMenu() const { return m_help; }
    QMenu* recentFilesMenu() const { return m_recent; }
    // Whether the Recent Files submenu is in the File menu now.
    bool isRecentFilesPresent() const;

    // A command item by its action's field name ("openFile", "togglePlayPause", …), a window
    // item ("newWindow", "openSettings", "closeWindow", "quit") or a Help link ("help.faq", …).
    QAction* action(const QString& name) const { return m_actions.value(name); }
    // Every command item's name, in menu order (window items and links not included).
    QStringList commandNames() const;

    // Re-reads the focused window's recent list and rebuilds the submenu (also done when the
    // File menu opens, the focus moves to another window and the list changes).
    void refreshRecentFiles();

    // The six Help addresses, in menu order, on the maker's site.
    static QList<QUrl> helpLinks();

private:
    struct Title {
        QString english;
        QString korean;
        QString japanese;
    };
    QAction* addCommand(QMenu* menu, const QString& name, const Title& title, const QKeySequence& shortcut,
                        PlayerActions::Action PlayerActions::*field);
    QAction* addWindowItem(QMenu* menu, const QString& name, const Title& title, const QKeySequence& shortcut,
                           const std::function<void()>& call);
    void retranslate();

    Resolver m_resolver;
    QMenu* m_file = nullptr;
    QMenu* m_playback = nullptr;
    QMenu* m_view = nullptr;
    QMenu* m_help = nullptr;
    QMenu* m_recent = nullptr;
    QAction* m_clearRecent = nullptr;
    QHash<QString, QAction*> m_actions;
    QStringList m_commandNames;
    QHash<QAction*, Title> m_titles;
    QPointer<RecentFilesManager> m_trackedManager;
    QMetaObject::Connection m_trackedConnection;
};
