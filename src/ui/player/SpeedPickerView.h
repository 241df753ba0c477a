#pragma once

#include <QList>
#include <QString>
#include <QToolButton>

class PlayerViewModel;
class QMenu;

// The playback speed menu of the control bar: its button reads the model's `playbackSpeed`,
// its items (rebuilt each time it opens) call `setPlaybackSpeed`, which never starts playback.
class SpeedPickerView : public QToolButton {
    Q_OBJECT
public:
    explicit SpeedPickerView(PlayerViewModel* vm, QWidget* parent = nullptr);

    // 0.5, 0.75, 1.0, 1.25, 1.5, 2.0, in the menu's order.
    static const QList<float>& speeds();
    // "2.0x" for a whole speed, else two significant digits and "x" ("1.2x" for 1.25).
    static QString labelFor(float speed);

    QMenu* speedMenu() const { return m_menu; }

    // At least 32 wide, and never narrower than its label needs.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    void rebuildMenu();
    void refresh();
    void retranslate();

    PlayerViewModel* m_vm;
    QMenu* m_menu = nullptr;
};
