/*
 * Lays out a seek bar over a row of buttons, indicators and menus, and keeps the row in step with
 * the player's view model. Clicks call the model, and its change signals lead back to the refresh
 * methods, which read the state anew; the buttons never assume that a click worked. Each icon
 * button carries its symbol's name as a property, from which its icon is drawn again when the
 * palette changes. The constructor makes the widgets, connects the signals and then runs each
 * refresh once.
 */
#include "ui/player/ControlBarView.h"

#include "core/LocalizationManager.h"
#include "playback/PlayerViewModel.h"
#include "ui/player/MoreMenuView.h"
#include "ui/player/PlayerIcons.h"
#include "ui/player/SeekBarView.h"
#include "ui/player/ShortcutText.h"
#include "ui/player/SleepTimerIndicator.h"
#include "ui/player/SpeedPickerView.h"
#include "ui/player/SubtitleCCMenuView.h"
#include "ui/player/SubtitleFileMenuView.h"
#include "ui/player/VolumeControlsView.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QFrame* makeDivider(QWidget* parent)
{
    auto* divider = new QFrame(parent);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedHeight(16);
    // A plain frame line is drawn in the foreground role, so this gives it the palette's Mid
    // shade.
    divider->setForegroundRole(QPalette::Mid);
    return divider;
}

}  // namespace

ControlBarView::ControlBarView(PlayerViewModel* vm, QWidget* parent)
    : QWidget(parent)
    , m_vm(vm)
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(12, 8, 12, 8);
    stack->setSpacing(4);
    m_seekBar = new SeekBarView(vm, this);
    stack->addWidget(m_seekBar);
    m_row = new QHBoxLayout;
    m_row->setSpacing(8);
    stack->addLayout(m_row);

    // addButton appends to the row, so the order of these calls is the order on screen, left to
    // right.
    m_library = addButton(QStringLiteral("sidebar.left"));
    m_playlist = addButton(QStringLiteral("list.bullet"));
    m_row->addSpacing(4);
    m_previous = addButton(QStringLiteral("backward.fill"));
    m_skipBack = addButton(QStringLiteral("gobackward.10"));
    m_playPause = addButton(QStringLiteral("play.fill"), 24);
    m_skipForward = addButton(QStringLiteral("goforward.10"));
    m_next = addButton(QStringLiteral("forward.fill"));
    // The stretch takes the spare width: the transport buttons stay at the left and everything
    // added after it at the right.
    m_row->addStretch(1);
    m_sleepTimer = new SleepTimerIndicator(vm, this);
    m_row->addWidget(m_sleepTimer);
    m_volume = new VolumeControlsView(vm, this);
    m_row->addWidget(m_volume);
    m_row->addWidget(makeDivider(this));
    m_speed = new SpeedPickerView(vm, this);
    m_row->addWidget(m_speed);
    m_row->addWidget(makeDivider(this));
    m_ccMenu = new SubtitleCCMenuView(vm, this);
    m_row->addWidget(m_ccMenu);
    m_fileMenu = new SubtitleFileMenuView(vm, this);
    m_row->addWidget(m_fileMenu);
    m_row->addWidget(makeDivider(this));
    // The group has a divider of its own, so hiding it takes the divider away too and leaves no
    // two lines side by side.
    m_downloadGroup = new QWidget(this);
    m_downloadRow = new QHBoxLayout(m_downloadGroup);
    m_downloadRow->setContentsMargins(0, 0, 0, 0);
    m_downloadRow->setSpacing(8);
    m_downloadRow->addWidget(makeDivider(m_downloadGroup));
    m_row->addWidget(m_downloadGroup);
    m_more = new MoreMenuView(vm, this);
    m_row->addWidget(m_more);

    // The model is the context object of the lambdas that capture it, so these connections end
    // with it.
    connect(m_library, &QToolButton::clicked, m_vm, [vm] { vm->setIsLibraryVisible(!vm->isLibraryVisible()); });
    connect(m_playlist, &QToolButton::clicked, m_vm, [vm] { vm->setIsPlaylistVisible(!vm->isPlaylistVisible()); });
    connect(m_previous, &QToolButton::clicked, m_vm, [vm] { vm->playPrevious(); });
    connect(m_skipBack, &QToolButton::clicked, this, [this] { skip(-10); });
    connect(m_playPause, &QToolButton::clicked, m_vm, [vm] { vm->togglePlayPause(); });
    connect(m_skipForward, &QToolButton::clicked, this, [this] { skip(10); });
    connect(m_next, &QToolButton::clicked, m_vm, [vm] { vm->playNext(); });

    // Several signals share one slot because refreshTransport works out the whole transport state
    // each time, whichever part changed.
    connect(m_vm, &PlayerViewModel::isPlayingChanged, this, &ControlBarView::refreshTransport);
    connect(m_vm, &PlayerViewModel::mediaLoadingStateChanged, this, &ControlBarView::refreshTransport);
    connect(m_vm, &PlayerViewModel::hasCurrentItemChanged, this, &ControlBarView::refreshTransport);
    connect(m_vm, &PlayerViewModel::playlistChanged, this, &ControlBarView::refreshTransport);
    connect(m_vm, &PlayerViewModel::currentMediaURLChanged, this, &ControlBarView::refreshDownloadGroup);
    connect(&LocalizationManager::shared(), &LocalizationManager::currentLanguageChanged, this,
            &ControlBarView::retranslate);
    // The signals report later changes only, so the present state and language are applied once by
    // hand.
    refreshTransport();
    refreshDownloadGroup();
    retranslate();
    // The keyboard stays with the video (its arrow keys seek): no control of the bar keeps the
    // focus after a click.
    // (Popup menus are windows of their own and keep their keyboard navigation.)
    for (QWidget* control : findChildren<QWidget*>())
        if (!control->isWindow())
            control->setFocusPolicy(Qt::NoFocus);
}

QToolButton* ControlBarView::addButton(const QString& symbol, int iconSize)
{
    auto* button = new QToolButton(this);
    button->setAutoRaise(true);
    button->setIconSize(QSize(iconSize, iconSize));
    // A QIcon cannot tell which symbol it was made from, so the name is kept on the button for
    // refreshIcons.
    button->setProperty("symbol", symbol);
    button->setIcon(PlayerIcons::icon(symbol, palette().color(QPalette::ButtonText)));
    m_row->addWidget(button);
    return button;
}

// A negative value goes back: at 95 s, skip(-10) seeks to 85 s. No limit is applied to the sum
// here.
void ControlBarView::skip(double seconds)
{
    // From the engine's own time: the model's is refreshed only every tick.
    m_vm->seek(m_vm->player()->currentTime() + seconds);
}

void ControlBarView::refreshTransport()
{
    const bool hasItem = m_vm->hasCurrentItem();
    // Queue and current item are checked apart, because an item can be opened without touching the
    // queue. Previous and next then depend on the queue, while play and the skips depend on the
    // item.
    const bool hasQueue = !m_vm->playlist().items.isEmpty();
    m_previous->setEnabled(hasQueue);
    m_next->setEnabled(hasQueue);
    m_skipBack->setEnabled(hasItem);
    m_playPause->setEnabled(hasItem);
    m_skipForward->setEnabled(hasItem);
    const bool playing = m_vm->isEffectivelyPlaying();
    const QString symbol = playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill");
    // Many refreshes leave the play state as it was, so the icon is rebuilt only when the symbol
    // differs from the last one set here.
    if (symbol != m_playPauseSymbol) {
        m_playPauseSymbol = symbol;
        // The property has to change along with the icon, or the next palette change would bring
        // the old symbol back.
        m_playPause->setProperty("symbol", symbol);
        m_playPause->setIcon(PlayerIcons::icon(symbol, palette().color(QPalette::ButtonText)));
    }
}

void ControlBarView::setDownloadButton(QWidget* button)
{
    // Without this check, handing in the present button again would delete it below and then
    // insert the dead pointer.
    if (button == m_downloadButton)
        return;
    // The bar destroys the button it replaces, so the caller must not use the old one afterwards.
    // Passing null just removes it.
    delete m_downloadButton;
    m_downloadButton = button;
    if (m_downloadButton) {
        // Index 0 puts the button before the group's divider. The layout also makes it a child of
        // the group, so both are shown and hidden together.
        m_downloadRow->insertWidget(0, m_downloadButton);
        // The constructor's pass over the controls ran before this button was added, so the same
        // focus rule is applied to it and its children here.
        m_downloadButton->setFocusPolicy(Qt::NoFocus);
        for (QWidget* control : m_downloadButton->findChildren<QWidget*>())
            if (!control->isWindow())
                control->setFocusPolicy(Qt::NoFocus);
    }
    refreshDownloadGroup();
}

bool ControlBarView::isDownloadGroupShown() const
{
    const auto& url = m_vm->currentMediaURL();
    // The URL is tested for presence before it is dereferenced. With a button set, an http URL
    // shows the group; a local file or no URL hides it.
    return m_downloadButton && url && !url->isLocalFile();
}

void ControlBarView::refreshDownloadGroup()
{
    m_downloadGroup->setVisible(isDownloadGroupShown());
}

void ControlBarView::refreshIcons()
{
    const QColor ink = palette().color(QPalette::ButtonText);
    // The play button comes back with whichever of its two symbols refreshTransport stored last.
    for (QToolButton* button : {m_library, m_playlist, m_previous, m_skipBack, m_playPause, m_skipForward, m_next})
        button->setIcon(PlayerIcons::icon(button->property("symbol").toString(), ink));
}

void ControlBarView::changeEvent(QEvent* event)
{
    // A palette change that comes while there is no library button is just passed on to the base
    // class.
    if (event->type() == QEvent::PaletteChange && m_library)
        refreshIcons();
    QWidget::changeEvent(event);
}

// Runs at construction and again on each language change, replacing the tooltips of the bar's own
// buttons. No shortcut is registered here, so a change to the window's keys must be repeated in
// these texts.
void ControlBarView::retranslate()
{
    // The window's shortcuts for the two sidebars, named as this desktop names them.
    m_library->setToolTip(ShortcutText::withShortcut(
        tr3(QStringLiteral("Library"), QStringLiteral("라이브러리"), QStringLiteral("ライブラリ")), QKeySequence(Qt::CTRL | Qt::Key_B)));
    m_playlist->setToolTip(ShortcutText::withShortcut(
        tr3(QStringLiteral("Playlist"), QStringLiteral("재생목록"), QStringLiteral("プレイリスト")), QKeySequence(Qt::CTRL | Qt::Key_L)));
    m_previous->setToolTip(tr3(QStringLiteral("Previous Track"), QStringLiteral("이전 트랙"), QStringLiteral("前のトラック")));
    m_skipBack->setToolTip(
        tr3(QStringLiteral("Skip Back 10s (←)"), QStringLiteral("10초 뒤로 (←)"), QStringLiteral("10秒戻る (←)")));
    m_playPause->setToolTip(tr3(QStringLiteral("Play/Pause (Space)"), QStringLiteral("재생/일시정지 (Space)"),
                                QStringLiteral("再生/一時停止 (Space)")));
    m_skipForward->setToolTip(
        tr3(QStringLiteral("Skip Forward 10s (→)"), QStringLiteral("10초 앞으로 (→)"), QStringLiteral("10秒進む (→)")));
    m_next->setToolTip(tr3(QStringLiteral("Next Track"), QStringLiteral("다음 트랙"), QStringLiteral("次のトラック")));
}
