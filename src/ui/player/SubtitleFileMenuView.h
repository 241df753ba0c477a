#pragma once

#include <QToolButton>

class PlayerViewModel;
class QMenu;

// The subtitle file menu of the control bar: opens the subtitle importer or shows the subtitle
// generation sidebar. Its items are rebuilt from the model each time it opens.
class SubtitleFileMenuView : public QToolButton {
    Q_OBJECT
public:
    explicit SubtitleFileMenuView(PlayerViewModel* vm, QWidget* parent = nullptr);

    QMenu* fileMenu() const { return m_menu; }

private:
    void rebuildMenu();
    void retranslate();

    PlayerViewModel* m_vm;
    QMenu* m_menu = nullptr;
};
