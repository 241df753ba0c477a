#pragma once

#include "playback/PlayerViewModel.h"

#include <QList>
#include <QToolButton>

class QMenu;

// The "more" menu at the trailing end of the control bar: A-B repeat, bookmarks, aspect ratio,
// video adjustments, subtitle style, audio track, repeat and shuffle, sleep timer, screenshot,
// opening a file and full screen. It keeps no state: its whole content is rebuilt from the
// model each time it opens, and every item reads or calls the model.
class MoreMenuView : public QToolButton {
    Q_OBJECT
public:
    explicit MoreMenuView(PlayerViewModel* vm, QWidget* parent = nullptr);

    // The subtitle sizes offered, in points, in the menu's order.
    static const QList<int>& fontSizes();
    // The sleep timer durations offered, in minutes, in the menu's order.
    static const QList<int>& sleepDurations();
    // The symbol of an aspect mode's row when it is not the current one.
    static QString aspectRatioSymbol(PlayerViewModel::AspectRatioMode mode);

    QMenu* moreMenu() const { return m_menu; }

private:
    void rebuildMenu();
    void addABRepeatMenu();
    void addBookmarksMenu();
    void addAspectRatioMenu();
    void addSubtitleStyleMenu();
    void addAudioTrackMenu();
    void addRepeatMenu();
    void addSleepTimerMenu();
    void chooseFontSize(int size);

    PlayerViewModel* m_vm;
    QMenu* m_menu = nullptr;
};
