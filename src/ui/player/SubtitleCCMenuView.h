#pragma once

#include <QColor>
#include <QToolButton>

class PlayerViewModel;
class QMenu;
struct SubtitleTrack;

// The subtitle display menu of the control bar: one row per loaded track, each turning that
// track on or off, and "Turn Off Subtitles". Its button is disabled while no track is loaded;
// its closed-caption icon is coloured by the number of enabled tracks and carries an orange
// "2" from two on. The rows are rebuilt from the model each time the menu opens.
class SubtitleCCMenuView : public QToolButton {
    Q_OBJECT
public:
    explicit SubtitleCCMenuView(PlayerViewModel* vm, QWidget* parent = nullptr);

    // A track row's text: the flag and the language's name in the user's locale (the code in
    // upper case when the system has no name), when the track has a language, then its name.
    static QString rowText(const SubtitleTrack& track);

    QMenu* displayMenu() const { return m_menu; }
    // What the icon shows now. The count is the size of the model's enabled list, which holds
    // at most two tracks; the icon looks the same from two on.
    int enabledTrackCount() const { return m_enabledCount; }
    QColor iconColor() const;
    bool showsBadge() const { return m_enabledCount >= 2; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuildMenu();
    void refresh();
    void retranslate();
    QIcon makeIcon() const;

    PlayerViewModel* m_vm;
    QMenu* m_menu = nullptr;
    int m_enabledCount = -1;
};
