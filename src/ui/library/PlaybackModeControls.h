#pragma once

#include "ui/library/PlaybackModePresenter.h"

#include <QWidget>

class PlayerViewModel;
class QToolButton;

// The repeat and shuffle buttons of the playlist sidebar's footers, redrawn whenever the queue
// or the language changes.
class PlaybackModeControls : public QWidget {
    Q_OBJECT
public:
    explicit PlaybackModeControls(PlayerViewModel* vm, QWidget* parent = nullptr);

    QToolButton* repeatButton() const { return m_repeat; }
    QToolButton* shuffleButton() const { return m_shuffle; }
    const PlaybackModePresenter& presenter() const { return m_presenter; }

private:
    void refresh();

    PlaybackModePresenter m_presenter;
    QToolButton* m_repeat = nullptr;
    QToolButton* m_shuffle = nullptr;
};
