/*
 * Builds a popup menu from the player model's state each time it is about to open. rebuildMenu
 * discards the previous contents and adds the groups in display order, leaving out the subtitle
 * and audio groups when the media has no such tracks. Labels, check marks and enabled states are
 * therefore a snapshot taken at opening, while the handlers call the model when a row is chosen.
 * Nothing of the playback state is kept here, so the model must outlive each opening of the menu.
 */
#include "ui/player/MoreMenuView.h"

#include "core/LocalizationManager.h"
#include "core/LocalizedText.h"
#include "core/PlaybackTimeFormat.h"
#include "core/Playlist.h"
#include "core/SubtitleSettings.h"
#include "core/SubtitleStylePreset.h"
#include "ui/player/MenuText.h"
#include "ui/player/PlayerIcons.h"
#include "ui/player/PlayerMenu.h"
#include "ui/player/ShortcutText.h"

#include <QMenu>
#include <QPointer>
#include <QTimer>

namespace {

// Tints the symbol with the widget's button text colour as it is at the call; the returned icon
// does not follow a later palette change by itself.
QIcon symbolIcon(const QString& symbol, const QWidget* widget)
{
    return PlayerIcons::icon(symbol, widget->palette().color(QPalette::ButtonText));
}

// A submenu whose rows are the text, then the check mark of the chosen one.
QMenu* addRowsMenu(QMenu* parent, const QString& title)
{
    // Making the parent menu the owner matters for cleanup: rebuildMenu finds the top-level
    // submenus as direct children of m_menu, and nested ones are deleted along with their own
    // parent.
    auto* menu = new PlayerMenu(title, parent);
    parent->addMenu(menu);
    return menu;
}

}  // namespace

MoreMenuView::MoreMenuView(PlayerViewModel* vm, QWidget* parent)
    : QToolButton(parent)
    , m_vm(vm)
{
    setAutoRaise(true);
    setPopupMode(QToolButton::InstantPopup);
    setIcon(symbolIcon(QStringLiteral("ellipsis.circle"), this));
    m_menu = new QMenu(this);
    // The groups are marked by separators even where two meet (a group left out between them).
    m_menu->setSeparatorsCollapsible(false);
    setMenu(m_menu);
    // aboutToShow is emitted before the popup appears, so the rows are in place when it is laid
    // out and shown.
    connect(m_menu, &QMenu::aboutToShow, this, &MoreMenuView::rebuildMenu);
}

// Sizes in points, in the order the rows appear. A style whose size is not in this list leaves all
// the size rows unchecked.
const QList<int>& MoreMenuView::fontSizes()
{
    static const QList<int> sizes{14, 18, 20, 24, 28, 32, 40};
    return sizes;
}

// Durations in minutes, passed unchanged to startSleepTimer.
const QList<int>& MoreMenuView::sleepDurations()
{
    static const QList<int> minutes{15, 30, 45, 60, 90};
    return minutes;
}

QString MoreMenuView::aspectRatioSymbol(PlayerViewModel::AspectRatioMode mode)
{
    using Mode = PlayerViewModel::AspectRatioMode;
    // There is no default case, so compilers that check switches over enums can report a newly
    // added mode without a symbol. The empty string after the switch covers a value outside the
    // listed modes.
    switch (mode) {
    case Mode::fit:
        return QStringLiteral("aspectratio");
    case Mode::fillWidth:
        return QStringLiteral("arrow.left.and.right");
    case Mode::fillHeight:
        return QStringLiteral("arrow.up.and.down");
    case Mode::fill:
        return QStringLiteral("arrow.up.left.and.arrow.down.right");
    case Mode::stretch:
        return QStringLiteral("rectangle.expand.vertical");
    }
    return {};
}

void MoreMenuView::rebuildMenu()
{
    // The submenus of the last opening go with their actions.
    qDeleteAll(m_menu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly));
    // Clearing removes the rows but does not delete submenus, since each one owns the action that
    // opens it. Without the deletion above, old submenus would pile up under m_menu with every
    // opening.
    m_menu->clear();

    addABRepeatMenu();
    m_menu->addSeparator();
    addBookmarksMenu();
    m_menu->addSeparator();
    addAspectRatioMenu();
    QAction* adjustments = m_menu->addAction(
        tr3(QStringLiteral("Video Adjustments…"), QStringLiteral("영상 조절…"), QStringLiteral("映像調整…")));
    // The model is the connection's context object, so Qt drops the connection when the model is
    // destroyed and the captured raw pointer is not used after that. The other rows rely on the
    // same rule.
    connect(adjustments, &QAction::triggered, m_vm,
            [vm = m_vm] { vm->setIsVideoAdjustmentsPanelVisible(!vm->isVideoAdjustmentsPanelVisible()); });
    m_menu->addSeparator();
    // Tested at each opening, so the style group comes and goes with the tracks of the open media.
    if (!m_vm->subtitleTracks().isEmpty()) {
        addSubtitleStyleMenu();
        m_menu->addSeparator();
    }
    m_menu->addSeparator();
    if (!m_vm->audioTracks().isEmpty()) {
        addAudioTrackMenu();
        m_menu->addSeparator();
    }
    addRepeatMenu();
    QAction* shuffle = m_menu->addAction(tr3(QStringLiteral("Shuffle"), QStringLiteral("셔플"), QStringLiteral("シャッフル")));
    shuffle->setCheckable(true);
    shuffle->setChecked(m_vm->playlist().isShuffleEnabled);
    // triggered carries the check state after the click, so the value can be stored without
    // inverting the old one.
    connect(shuffle, &QAction::triggered, m_vm, [vm = m_vm](bool on) {
        // The whole queue is copied, changed and set back. Copying it at the click rather than
        // while building the menu keeps an older queue from overwriting changes made since.
        Playlist queue = vm->playlist();
        queue.isShuffleEnabled = on;
        vm->setPlaylist(queue);
    });
    m_menu->addSeparator();
    addSleepTimerMenu();
    m_menu->addSeparator();
    QAction* screenshot = m_menu->addAction(
        tr3(QStringLiteral("Save Screenshot…"), QStringLiteral("스크린샷 저장…"), QStringLiteral("スクリーンショットを保存…")));
    screenshot->setEnabled(m_vm->hasCurrentItem());
    connect(screenshot, &QAction::triggered, m_vm, [vm = m_vm] { vm->takeScreenshot(); });

    QAction* open = m_menu->addAction(
        tr3(QStringLiteral("Open File…"), QStringLiteral("파일 열기…"), QStringLiteral("ファイルを開く…")));
    // The handler defers its work, so it holds a guarded pointer: the model could be destroyed
    // before the timer fires.
    connect(open, &QAction::triggered, m_vm, [vm = QPointer<PlayerViewModel>(m_vm)] {
        // The importer opens only once the menu has closed.
        QTimer::singleShot(0, vm, [vm] {
            // Tested when the timer fires, so an importer that has been opened in the meantime is
            // not requested twice.
            if (vm && !vm->isImporterPresented())
                vm->setIsImporterPresented(true);
        });
    });
    m_menu->addSeparator();
    QAction* fullScreen = m_menu->addAction(
        ShortcutText::withShortcut(tr3(QStringLiteral("Fullscreen"), QStringLiteral("전체 화면"), QStringLiteral("フルスクリーン")),
                                   QKeySequence(Qt::CTRL | Qt::Key_F)));
    // The direction is decided at the click, so one row both enters and leaves full screen, even
    // if the state changed while the menu was open.
    connect(fullScreen, &QAction::triggered, m_vm, [vm = m_vm] {
        if (vm->isFullScreen())
            vm->exitFullScreen();
        else
            vm->enterFullScreen();
    });
}

void MoreMenuView::addABRepeatMenu()
{
    QMenu* menu = m_menu->addMenu(tr3(QStringLiteral("A-B Repeat"), QStringLiteral("A-B 구간 반복"), QStringLiteral("A-Bリピート")));
    const bool both = m_vm->abRepeatA() && m_vm->abRepeatB();
    // The label names the next step: with no A it offers point A, with only A it offers point B,
    // and with both it offers to clear. The row calls setABRepeatPoint in all three cases, so
    // these labels must stay in step with what that operation does in each state.
    const QString label = !m_vm->abRepeatA() ? tr3(QStringLiteral("Set Point A"), QStringLiteral("A 지점 설정"), QStringLiteral("A地点を設定"))
                          : !m_vm->abRepeatB() ? tr3(QStringLiteral("Set Point B"), QStringLiteral("B 지점 설정"), QStringLiteral("B地点を設定"))
                                               : tr3(QStringLiteral("Clear"), QStringLiteral("구간 해제"), QStringLiteral("解除"));
    QAction* point = menu->addAction(label);
    point->setEnabled(m_vm->hasCurrentItem());
    connect(point, &QAction::triggered, m_vm, [vm = m_vm] { vm->setABRepeatPoint(); });
    // With both points set, a second row calls clearABRepeat directly instead of going through the
    // step-by-step operation.
    if (both) {
        QAction* clear = menu->addAction(
            tr3(QStringLiteral("Clear Repeat"), QStringLiteral("구간 반복 해제"), QStringLiteral("リピート解除")));
        connect(clear, &QAction::triggered, m_vm, [vm = m_vm] { vm->clearABRepeat(); });
    }
}

void MoreMenuView::addBookmarksMenu()
{
    QMenu* menu = addRowsMenu(m_menu, tr3(QStringLiteral("Bookmarks"), QStringLiteral("북마크"), QStringLiteral("ブックマーク")));
    QAction* add = menu->addAction(tr3(QStringLiteral("Add Bookmark at Current Position"), QStringLiteral("현재 위치 북마크 추가"),
                                       QStringLiteral("現在位置にブックマークを追加")));
    add->setEnabled(m_vm->hasCurrentItem());
    connect(add, &QAction::triggered, m_vm, [vm = m_vm] { vm->addBookmarkAtCurrentPosition(); });
    // With no bookmarks the submenu ends after the add row, which avoids a lone separator and a
    // delete row with nothing to delete.
    if (m_vm->bookmarks().isEmpty())
        return;
    menu->addSeparator();
    for (const PlaybackBookmark& bookmark : m_vm->bookmarks()) {
        // The label is user text, so its ampersands are doubled: "A&B" becomes "A&&B", which the
        // menu draws as "A&B" instead of underlining the B.
        QAction* row = menu->addAction(literalMenuText(bookmark.label) + QStringLiteral(" — ") + formatPlaybackTime(bookmark.time));
        // The time is copied into the handler, so the row still seeks to the position it shows if
        // the bookmark list changes before the click.
        connect(row, &QAction::triggered, m_vm, [vm = m_vm, time = bookmark.time] { vm->seek(time); });
    }
    menu->addSeparator();
    QAction* deleteAll = menu->addAction(tr3(QStringLiteral("Delete All Bookmarks"), QStringLiteral("전체 북마크 삭제"),
                                             QStringLiteral("ブックマークをすべて削除")));
    PlayerMenu::setDestructive(deleteAll, true);
    connect(deleteAll, &QAction::triggered, m_vm, [vm = m_vm] { vm->setBookmarks({}); });
}

void MoreMenuView::addAspectRatioMenu()
{
    QMenu* menu = m_menu->addMenu(tr3(QStringLiteral("Aspect Ratio"), QStringLiteral("화면 비율"), QStringLiteral("アスペクト比")));
    for (PlayerViewModel::AspectRatioMode mode : PlayerViewModel::allAspectRatioModes()) {
        // The check mark takes the place of the mode's own symbol, so these rows use the icon
        // column and are not made checkable.
        const bool current = mode == m_vm->aspectRatioMode();
        QAction* row = menu->addAction(symbolIcon(current ? QStringLiteral("checkmark") : aspectRatioSymbol(mode), this),
                                       PlayerViewModel::localizedName(mode));
        connect(row, &QAction::triggered, m_vm, [vm = m_vm, mode] {
            // Choosing the mode already in use does nothing, so the setter runs only for a real
            // change.
            if (vm->aspectRatioMode() != mode)
                vm->setAspectRatioMode(mode);
        });
    }
}

void MoreMenuView::addSubtitleStyleMenu()
{
    QMenu* menu = m_menu->addMenu(tr3(QStringLiteral("Subtitle Style"), QStringLiteral("자막 스타일"), QStringLiteral("字幕スタイル")));

    // The user's presets are read afresh at each opening: the settings window may have changed
    // them. Rows show the stored name as it is, built-in ones included.
    QMenu* presets = addRowsMenu(menu, tr3(QStringLiteral("Presets"), QStringLiteral("프리셋"), QStringLiteral("プリセット")));
    // With no preset selected this is empty and equals no preset's id, so no row is checked.
    const std::optional<QUuid> selected = m_vm->selectedPresetID();
    for (const SubtitleStylePreset& preset : SubtitleStylePreset::builtInPresets() + SubtitleSettings::customPresets()) {
        QAction* row = presets->addAction(literalMenuText(preset.name));
        row->setCheckable(true);
        row->setChecked(selected == preset.id);
        // The preset is captured by value because the loop variable refers to an element of a
        // temporary list that is gone once the loop ends.
        connect(row, &QAction::triggered, m_vm, [vm = m_vm, preset] { vm->applySubtitlePreset(preset); });
    }

    QMenu* sizes = addRowsMenu(menu, tr3(QStringLiteral("Subtitle Size"), QStringLiteral("자막 크기"), QStringLiteral("字幕サイズ")));
    for (int size : fontSizes()) {
        QAction* row = sizes->addAction(QString::number(size) + QStringLiteral("pt"));
        row->setCheckable(true);
        row->setChecked(m_vm->subtitleStyle().fontSize == size);
        // The context here is this button, not the model, because the handler calls one of its own
        // methods.
        connect(row, &QAction::triggered, this, [this, size] { chooseFontSize(size); });
    }

    // The reset row exists only while a drag offset is in force, so after a reset it is missing
    // from the next opening.
    if (m_vm->isDragOffsetActive()) {
        menu->addSeparator();
        QAction* reset = menu->addAction(tr3(QStringLiteral("Reset Drag Position"), QStringLiteral("드래그 위치 초기화"),
                                             QStringLiteral("ドラッグ位置をリセット")));
        connect(reset, &QAction::triggered, m_vm, [vm = m_vm] {
            // Both parts are reset: clearing the flag alone would leave the old distance stored in
            // the model.
            vm->setSubtitleDragOffsetY(0);
            vm->setIsDragOffsetActive(false);
        });
    }
}

void MoreMenuView::chooseFontSize(int size)
{
    // Works on a copy of the current style, so colours and other settings of the style are carried
    // over and only the size differs.
    SubtitleStylePreset style = m_vm->subtitleStyle();
    style.fontSize = size;
    m_vm->setSubtitleStyle(style);
    // Reads the style back from the model instead of storing the local copy, so the saved settings
    // match what the model holds after its setter has run.
    SubtitleSettings::setActiveStyle(m_vm->subtitleStyle());
    // The style no longer matches the preset it came from.
    m_vm->setSelectedPresetID(std::nullopt);
}

void MoreMenuView::addAudioTrackMenu()
{
    QMenu* menu = addRowsMenu(m_menu, tr3(QStringLiteral("Audio Track"), QStringLiteral("오디오 트랙"), QStringLiteral("オーディオトラック")));
    for (const AudioTrackInfo& track : m_vm->audioTracks()) {
        QAction* row = menu->addAction(literalMenuText(track.displayName));
        row->setCheckable(true);
        // Compares the track's own index rather than its row number, so the check mark does not
        // depend on the order of the list.
        row->setChecked(m_vm->selectedAudioTrackIndex() == track.index);
        connect(row, &QAction::triggered, m_vm, [vm = m_vm, index = track.index] {
            // Checked at the click because the media may have been closed since the menu was
            // built, leaving a row for a track that is gone.
            if (vm->player()->currentItem())
                vm->selectAudioTrack(index);
        });
    }
}

void MoreMenuView::addRepeatMenu()
{
    QMenu* menu = addRowsMenu(m_menu, tr3(QStringLiteral("Repeat Mode"), QStringLiteral("반복 모드"), QStringLiteral("リピートモード")));
    for (Playlist::RepeatMode mode : RepeatModes::allCases) {
        QAction* row = menu->addAction(RepeatModes::displayName(mode));
        row->setCheckable(true);
        // Exactly the row equal to the queue's mode is checked; the marks are set anew at the next
        // opening, so no action group is needed to keep them exclusive.
        row->setChecked(m_vm->playlist().repeatMode == mode);
        connect(row, &QAction::triggered, m_vm, [vm = m_vm, mode] {
            // Copied at the click, as for Shuffle, so only the repeat mode changes and the rest of
            // the queue stays as it is then.
            Playlist queue = vm->playlist();
            queue.repeatMode = mode;
            vm->setPlaylist(queue);
        });
    }
}

void MoreMenuView::addSleepTimerMenu()
{
    QMenu* menu = m_menu->addMenu(tr3(QStringLiteral("Sleep Timer"), QStringLiteral("슬립 타이머"), QStringLiteral("スリープタイマー")));
    // While a timer runs the submenu offers only its cancellation, so from here a new duration can
    // be chosen only after cancelling and opening the menu again.
    if (m_vm->isSleepTimerActive()) {
        QAction* cancel = menu->addAction(tr3(QStringLiteral("Cancel Timer"), QStringLiteral("타이머 취소"), QStringLiteral("タイマーキャンセル")));
        connect(cancel, &QAction::triggered, m_vm, [vm = m_vm] { vm->cancelSleepTimer(); });
        return;
    }
    for (int minutes : sleepDurations()) {
        QAction* row = menu->addAction(LocalizedText::minutes(minutes));
        // The number is captured by value for each row, so the 45-minute row calls
        // startSleepTimer(45) whatever the loop did afterwards.
        connect(row, &QAction::triggered, m_vm, [vm = m_vm, minutes] { vm->startSleepTimer(minutes); });
    }
}
