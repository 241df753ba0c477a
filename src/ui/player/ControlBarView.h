#pragma once

#include <QWidget>

class MoreMenuView;
class PlayerViewModel;
class QHBoxLayout;
class QToolButton;
class SeekBarView;
class SleepTimerIndicator;
class SpeedPickerView;
class SubtitleCCMenuView;
class SubtitleFileMenuView;
class VolumeControlsView;

// The strip of controls under the video: the seek bar, then one row of the sidebar toggles,
// the transport buttons, the sleep timer, volume, speed, the two subtitle menus, the download
// group and the More menu. It keeps no state: every control reads the shared model and calls
// its operations, and every tooltip follows the interface language.
//
// The main window places it under the player screen while the model is not in full screen.
class ControlBarView : public QWidget {
    Q_OBJECT
public:
    explicit ControlBarView(PlayerViewModel* vm, QWidget* parent = nullptr);

    // The download group's content (the download button, made by the downloads window for this
    // model). The bar takes ownership, replaces any earlier one, and shows it, followed by a
    // divider, just before the More menu while the open media is a web URL; null removes it.
    void setDownloadButton(QWidget* button);
    QWidget* downloadButton() const { return m_downloadButton; }
    // Whether the download group is shown now (a button is set and the media is not a file).
    bool isDownloadGroupShown() const;

    SeekBarView* seekBar() const { return m_seekBar; }
    QToolButton* libraryButton() const { return m_library; }
    QToolButton* playlistButton() const { return m_playlist; }
    QToolButton* previousButton() const { return m_previous; }
    QToolButton* skipBackButton() const { return m_skipBack; }
    QToolButton* playPauseButton() const { return m_playPause; }
    QToolButton* skipForwardButton() const { return m_skipForward; }
    QToolButton* nextButton() const { return m_next; }
    SleepTimerIndicator* sleepTimerIndicator() const { return m_sleepTimer; }
    VolumeControlsView* volumeControls() const { return m_volume; }
    SpeedPickerView* speedPicker() const { return m_speed; }
    SubtitleCCMenuView* subtitleDisplayMenu() const { return m_ccMenu; }
    SubtitleFileMenuView* subtitleFileMenu() const { return m_fileMenu; }
    MoreMenuView* moreMenu() const { return m_more; }
    // The play/pause button's symbol now: "pause.fill" while playing, else "play.fill".
    QString playPauseSymbol() const { return m_playPauseSymbol; }

protected:
    void changeEvent(QEvent* event) override;

private:
    QToolButton* addButton(const QString& symbol, int iconSize = 16);
    void skip(double seconds);
    void refreshTransport();
    void refreshDownloadGroup();
    void refreshIcons();
    void retranslate();

    PlayerViewModel* m_vm;
    QHBoxLayout* m_row = nullptr;
    SeekBarView* m_seekBar = nullptr;
    QToolButton* m_library = nullptr;
    QToolButton* m_playlist = nullptr;
    QToolButton* m_previous = nullptr;
    QToolButton* m_skipBack = nullptr;
    QToolButton* m_playPause = nullptr;
    QToolButton* m_skipForward = nullptr;
    QToolButton* m_next = nullptr;
    SleepTimerIndicator* m_sleepTimer = nullptr;
    VolumeControlsView* m_volume = nullptr;
    SpeedPickerView* m_speed = nullptr;
    SubtitleCCMenuView* m_ccMenu = nullptr;
    SubtitleFileMenuView* m_fileMenu = nullptr;
    QWidget* m_downloadGroup = nullptr;
    QHBoxLayout* m_downloadRow = nullptr;
    QWidget* m_downloadButton = nullptr;
    MoreMenuView* m_more = nullptr;
    QString m_playPauseSymbol;
};
