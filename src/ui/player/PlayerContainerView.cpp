/*
 * Stacks the player screen from overlapping child widgets and keeps them in step with the model.
 * Model signals run update functions that read the current values afresh; clicks, keys, subtitle
 * drags and drops go the other way, as calls on the model. The view has no Qt layout of its own:
 * relayout() places the layers by hand, beginning with the picture, whose rectangle also positions
 * the subtitles, and ends in restack(), which fixes their order. The layers must exist before
 * relayout() runs, as it null-checks just the empty state view.
 */
#include "ui/player/PlayerContainerView.h"

#include "core/LocalizationManager.h"
#include "platform/VideoSurface.h"
#include "ui/player/CircleButton.h"
#include "ui/player/MultiSubtitleOverlayView.h"
#include "core/PlaybackTimeFormat.h"
#include "ui/player/PlayerIcons.h"
#include "ui/player/PlayerInteractionView.h"
#include "ui/player/PlayerStateOverlay.h"
#include "ui/player/VideoAdjustmentsPanel.h"

#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The dashed border shown while files hover over the screen; it never takes the pointer.
class DropBorder : public QWidget {
public:
    explicit DropBorder(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QPen pen(palette().color(QPalette::Highlight), 3);
        // Dash lengths count in pen widths: 8/3 times the 3 px pen gives dashes and gaps of 8 px.
        pen.setDashPattern({8.0 / 3, 8.0 / 3});
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        // The pen is centred on the outline, so half its width, 1.5 px, is taken off on each side
        // to keep the stroke inside the widget.
        painter.drawRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
    }
};

// The A-B badge's rounded dark background.
class BadgeFrame : public QWidget {
public:
    explicit BadgeFrame(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(path, QColor::fromRgbF(0, 0, 0, 0.6));
    }
};

// Gives the size hint, raised to the minimum and then cut to the maximum. A fixed width of 280 px
// yields 280 whether the hint says 200 or 350; an invalid hint of -1 by -1 becomes the minimum
// size.
QSize placedSize(QWidget* layer)
{
    return layer->sizeHint().expandedTo(layer->minimumSize()).boundedTo(layer->maximumSize());
}

int equalizerValue(double value, double neutral)
{
    // Rounded, not truncated: 1.15 - 1 in binary is slightly below 0.15, so times 100 a plain cast
    // would give 14 instead of 15.
    return int(std::lround((value - neutral) * 100));
}

}  // namespace

PlayerContainerView::PlayerContainerView(PlayerViewModel* vm, QWidget* parent) : QWidget(parent), m_vm(vm)
{
    setMinimumSize(400, 280);
    setAcceptDrops(true);
    // A promise to Qt that paintEvent() covers the whole rectangle, which it does with black; Qt
    // therefore does not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);

    if (VideoSurface::platformSupportsRendering()) {
        m_surface = new VideoSurface(this);
        m_surface->setMpvHandle(m_vm->player()->handle());
        m_picture = m_surface;
    } else {
        m_picture = new QWidget(this);
        m_picture->setAutoFillBackground(true);
        QPalette black = m_picture->palette();
        black.setColor(QPalette::Window, Qt::black);
        m_picture->setPalette(black);
    }

    m_interaction = new PlayerInteractionView(this);
    // A single click pauses; it never starts playback. It is judged by the state at the click:
    // a click on the paused picture followed by Space within the interval must not undo the
    // Space once the click is reported.
    m_interaction->onPrimaryClickStarted = [this] {
        m_clickPauses = m_vm->hasCurrentItem() && m_vm->isPlaying();
    };
    m_interaction->onPrimaryClick = [this] {
        // exchange() clears the flag, so one noted click start can pause at most once. The state
        // is checked again because playback may have stopped since the click began, and
        // togglePlayPause() would then start it.
        const bool pauses = std::exchange(m_clickPauses, false);
        if (pauses && m_vm->hasCurrentItem() && m_vm->isPlaying())
            m_vm->togglePlayPause();
    };
    m_interaction->onDoubleClick = [this] { toggleFullScreen(); };
    m_interaction->onSpaceKey = [this] { m_vm->togglePlayPause(); };
    m_interaction->onKeyEvent = [this](QKeyEvent* event) { return handleKey(event); };

    m_subtitles = new MultiSubtitleOverlayView(this);
    // The overlay does not store the dropped offset itself. It returns through the model: the
    // changed signals connected below run updateSubtitles(), which hands the values back to the
    // overlay.
    connect(m_subtitles, &MultiSubtitleOverlayView::primaryDragEnded, this, [this](double offset, bool active) {
        m_vm->setSubtitleDragOffsetY(offset);
        m_vm->setIsDragOffsetActive(active);
    });
    connect(m_subtitles, &MultiSubtitleOverlayView::secondaryDragEnded, this, [this](double offset, bool active) {
        m_vm->setSecondarySubtitleDragOffsetY(offset);
        m_vm->setSecondaryIsDragOffsetActive(active);
    });

    buildTransport();
    buildBadge();
    m_panel = new VideoAdjustmentsPanel(m_vm, this);
    m_state = new PlayerStateOverlay(m_vm, this);
    m_dropBorder = new DropBorder(this);
    m_dropBorder->hide();

    const auto relayoutOn = [this](auto signal) { connect(m_vm, signal, this, &PlayerContainerView::relayout); };
    relayoutOn(&PlayerViewModel::aspectRatioModeChanged);
    relayoutOn(&PlayerViewModel::videoAspectRatioChanged);
    relayoutOn(&PlayerViewModel::mediaLoadingStateChanged);
    const auto subtitlesOn = [this](auto signal) {
        connect(m_vm, signal, this, &PlayerContainerView::updateSubtitles);
    };
    subtitlesOn(&PlayerViewModel::subtitleTracksChanged);
    subtitlesOn(&PlayerViewModel::subtitleStyleChanged);
    subtitlesOn(&PlayerViewModel::secondarySubtitleStyleChanged);
    subtitlesOn(&PlayerViewModel::fullscreenFontScaleChanged);
    subtitlesOn(&PlayerViewModel::secondaryFullscreenFontScaleChanged);
    subtitlesOn(&PlayerViewModel::subtitleDragOffsetYChanged);
    subtitlesOn(&PlayerViewModel::isDragOffsetActiveChanged);
    subtitlesOn(&PlayerViewModel::secondarySubtitleDragOffsetYChanged);
    subtitlesOn(&PlayerViewModel::secondaryIsDragOffsetActiveChanged);
    subtitlesOn(&PlayerViewModel::isFullScreenChanged);
    const auto transportOn = [this](auto signal) {
        connect(m_vm, signal, this, &PlayerContainerView::updateTransport);
    };
    transportOn(&PlayerViewModel::isPlayingChanged);
    transportOn(&PlayerViewModel::hasCurrentItemChanged);
    transportOn(&PlayerViewModel::mediaLoadingStateChanged);
    connect(m_vm, &PlayerViewModel::hasCurrentItemChanged, this, &PlayerContainerView::updateEmptyState);
    connect(m_vm, &PlayerViewModel::abRepeatAChanged, this, &PlayerContainerView::updateBadge);
    connect(m_vm, &PlayerViewModel::abRepeatBChanged, this, &PlayerContainerView::updateBadge);
    connect(m_vm, &PlayerViewModel::isVideoAdjustmentsPanelVisibleChanged, this, &PlayerContainerView::updatePanel);
    connect(m_vm, &PlayerViewModel::brightnessChanged, this, &PlayerContainerView::applyEqualizer);
    connect(m_vm, &PlayerViewModel::contrastChanged, this, &PlayerContainerView::applyEqualizer);
    connect(m_vm, &PlayerViewModel::saturationChanged, this, &PlayerContainerView::applyEqualizer);
    connect(&LocalizationManager::shared(), &LocalizationManager::currentLanguageChanged, this,
            &PlayerContainerView::retranslate);

    // The signals report later changes, so the current model values are applied once by hand. This
    // has to follow the creation of the layers, since updateBadge() and updatePanel() already run
    // relayout().
    applyEqualizer();
    retranslate();
    updateBadge();
    updatePanel();
    updateEmptyState();
    updateTransport();
    relayout();
}

// The body runs before QWidget's destructor deletes the children, so m_surface is still alive
// here. The model and its player are not deleted here and must outlive this view.
PlayerContainerView::~PlayerContainerView()
{
    // mpv's render context must go while the player's handle still exists.
    if (m_surface)
        m_surface->setMpvHandle(nullptr);
}

// Takes ownership: the previous view is deleted and the new one becomes a child. Passing null
// removes the current view.
void PlayerContainerView::setEmptyStateView(QWidget* view)
{
    // Needed for more than speed: without it, passing the current view again would delete it and
    // then keep using it.
    if (m_emptyState == view)
        return;
    delete m_emptyState;
    m_emptyState = view;
    if (view)
        view->setParent(this);
    updateEmptyState();
    relayout();
}

// Places a picture of width-to-height ratio r centred in the view, in view coordinates. For 800 by
// 600 and r = 16/9, fit gives 800 by 450 at (0, 75), and fill gives about 1066.7 by 600 at
// (-133.3, 0). A negative corner means the picture reaches beyond the view, where Qt clips the
// child widget. r must be above zero, since it divides the width.
QRectF PlayerContainerView::pictureRect(const QSizeF& size, double r, PlayerViewModel::AspectRatioMode mode)
{
    using Mode = PlayerViewModel::AspectRatioMode;
    const double W = size.width();
    const double H = size.height();
    // max() avoids dividing by zero at height 0. Comparing r with c tells which side limits: a
    // larger r means the picture is relatively wider than the view.
    const double c = W / std::max(H, 1.0);
    QSizeF picture;
    switch (mode) {
    case Mode::fit:
        picture = r > c ? QSizeF(W, W / r) : QSizeF(r * H, H);
        break;
    case Mode::fillWidth:
        picture = QSizeF(W, W / r);
        break;
    case Mode::fillHeight:
        picture = QSizeF(r * H, H);
        break;
    case Mode::fill:
        picture = r > c ? QSizeF(r * H, H) : QSizeF(W, W / r);
        break;
    case Mode::stretch:
        picture = QSizeF(W, H);
        break;
    }
    return {(W - picture.width()) / 2, (H - picture.height()) / 2, picture.width(), picture.height()};
}

// Maps a key to an action without touching the model; nullopt means the key is not handled here.
// The modifiers must match exactly: Shift+Left seeks by -3 s, while Ctrl+Shift+Left gives nothing.
std::optional<PlayerContainerView::KeyAction> PlayerContainerView::keyAction(int key, Qt::KeyboardModifiers modifiers)
{
    // Arrow keys carry the keypad flag on some keyboards; it is not a modifier the user holds.
    const Qt::KeyboardModifiers held = modifiers & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    const bool none = held == Qt::NoModifier;
    const bool command = held == Qt::ControlModifier;
    const bool shift = held == Qt::ShiftModifier;
    using Kind = KeyAction::Kind;
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const double sign = key == Qt::Key_Left ? -1 : 1;
        if (none)
            return KeyAction{Kind::seek, sign * 10};
        if (command)
            return KeyAction{Kind::seek, sign * 30};
        if (shift)
            return KeyAction{Kind::seek, sign * 3};
        return std::nullopt;
    }
    case Qt::Key_Down:
        return none ? std::optional(KeyAction{Kind::volume, -0.1}) : std::nullopt;
    case Qt::Key_Up:
        return none ? std::optional(KeyAction{Kind::volume, 0.1}) : std::nullopt;
    default:
        return std::nullopt;
    }
}

bool PlayerContainerView::handleKey(QKeyEvent* event)
{
    const auto action = keyAction(event->key(), event->modifiers());
    if (!action)
        return false;
    if (action->kind == KeyAction::Kind::seek) {
        seekBy(action->delta);
    } else {
        // Single precision, as the model's volume is.
        const float step = 0.1f;
        const float volume = m_vm->volume();
        // The delta gives just the direction here; the amount is step. The result stays within 0
        // to 1: up from 0.95 gives 1, down from 0.05 gives 0.
        m_vm->setVolume(action->delta < 0 ? std::max(0.0f, volume - step) : std::min(1.0f, volume + step));
    }
    return true;
}

void PlayerContainerView::toggleFullScreen()
{
    // The model saves and restores the sidebars; the shell's toggle moves the window.
    if (m_vm->isFullScreen())
        m_vm->exitFullScreen();
    else
        m_vm->enterFullScreen();
}

void PlayerContainerView::seekBy(double delta)
{
    // From the engine's position at this moment, not the model's last tick.
    m_vm->seek(m_vm->player()->currentTime() + delta);
}

// The buttons need an item in the ready state. Then they stay up while paused, wherever the
// pointer is; during playback they show while the pointer is over the view.
bool PlayerContainerView::isTransportVisible() const
{
    using Kind = PlayerViewModel::MediaLoadingState::Kind;
    return m_vm->hasCurrentItem() && m_vm->mediaLoadingState().kind == Kind::ready
        && (!m_vm->isPlaying() || m_isPointerHoveringPlayer);
}

void PlayerContainerView::buildTransport()
{
    m_transport = new QWidget(this);
    m_transport->setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(m_transport);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(30);
    m_back = new CircleButton(54, 22, m_transport);
    m_back->setSymbol(QStringLiteral("gobackward.10"));
    m_playPause = new CircleButton(92, 36, m_transport);
    m_forward = new CircleButton(54, 22, m_transport);
    m_forward->setSymbol(QStringLiteral("goforward.10"));
    row->addWidget(m_back, 0, Qt::AlignVCenter);
    row->addWidget(m_playPause, 0, Qt::AlignVCenter);
    row->addWidget(m_forward, 0, Qt::AlignVCenter);
    connect(m_back, &QAbstractButton::clicked, this, [this] { seekBy(-10); });
    connect(m_playPause, &QAbstractButton::clicked, this, [this] { m_vm->togglePlayPause(); });
    connect(m_forward, &QAbstractButton::clicked, this, [this] { seekBy(10); });
}

void PlayerContainerView::buildBadge()
{
    m_badge = new BadgeFrame(this);
    auto* row = new QHBoxLayout(m_badge);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(4);
    auto* icon = new QLabel(m_badge);
    icon->setPixmap(PlayerIcons::pixmap(QStringLiteral("repeat"), QSize(11, 11), Qt::white, devicePixelRatioF()));
    m_badgeA = new QLabel(m_badge);
    m_badgeB = new QLabel(m_badge);
    for (QLabel* label : {m_badgeA, m_badgeB}) {
        QFont caption = label->font();
        caption.setPointSizeF(caption.pointSizeF() * 0.8);
        caption.setFamilies({QStringLiteral("monospace")});
        label->setFont(caption);
        label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    }
    row->addWidget(icon);
    row->addWidget(m_badgeA);
    row->addWidget(m_badgeB);
}

// Shown as soon as point A is set; a missing B appears as dashes. With A unset the texts are left
// as they were, since the badge is hidden.
void PlayerContainerView::updateBadge()
{
    const auto& a = m_vm->abRepeatA();
    const auto& b = m_vm->abRepeatB();
    m_badge->setVisible(a.has_value());
    if (a) {
        m_badgeA->setText(QStringLiteral("A: ") + formatPlaybackTime(*a));
        m_badgeB->setText(b ? QStringLiteral("B: ") + formatPlaybackTime(*b) : QStringLiteral("B: --:--"));
    }
    // The new text can change the badge's width, and the badge is aligned to the right edge, so it
    // has to be placed again.
    relayout();
}

void PlayerContainerView::updatePanel()
{
    m_panel->setVisible(m_vm->isVideoAdjustmentsPanelVisible());
    relayout();
}

void PlayerContainerView::updateEmptyState()
{
    m_interaction->setInteractionEnabled(m_vm->hasCurrentItem());
    if (m_emptyState)
        m_emptyState->setVisible(!m_vm->hasCurrentItem());
    restack();
}

void PlayerContainerView::updateTransport()
{
    const bool playing = m_vm->isEffectivelyPlaying();
    m_playPause->setSymbol(playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"), playing ? 0 : 3);
    // The middle button's tooltip says Pause or Play, so it is renewed together with the symbol.
    retranslate();
    m_transport->setVisible(isTransportVisible());
}

void PlayerContainerView::retranslate()
{
    m_back->setToolTip(tr3(QStringLiteral("Rewind 10s"), QStringLiteral("10초 뒤로"), QStringLiteral("10秒戻る")));
    m_forward->setToolTip(tr3(QStringLiteral("Forward 10s"), QStringLiteral("10초 앞으로"), QStringLiteral("10秒進む")));
    m_playPause->setToolTip(m_vm->isEffectivelyPlaying()
                                ? tr3(QStringLiteral("Pause"), QStringLiteral("일시정지"), QStringLiteral("一時停止"))
                                : tr3(QStringLiteral("Play"), QStringLiteral("재생"), QStringLiteral("再生")));
}

void PlayerContainerView::updateSubtitles()
{
    // Empty lines are left out, so a second track shows in the primary style while the first
    // has nothing to say.
    QList<SubtitleTrack> shown;
    for (const SubtitleTrack& track : m_vm->subtitleTracks())
        if (track.isEnabled && !track.currentText.isEmpty())
            shown.append(track);
    const bool fullScreen = m_vm->isFullScreen();
    // These setters run before setTracks(), so a line created there gets its current style, scale
    // and offset in its first apply().
    m_subtitles->setPrimaryStyle(m_vm->subtitleStyle());
    m_subtitles->setSecondaryStyle(m_vm->secondarySubtitleStyle());
    m_subtitles->setPrimaryFontScale(fullScreen ? m_vm->fullscreenFontScale() : 1.0);
    m_subtitles->setSecondaryFontScale(fullScreen ? m_vm->secondaryFullscreenFontScale() : 1.0);
    m_subtitles->setPrimaryDragOffset(m_vm->subtitleDragOffsetY(), m_vm->isDragOffsetActive());
    m_subtitles->setSecondaryDragOffset(m_vm->secondarySubtitleDragOffsetY(), m_vm->secondaryIsDragOffsetActive());
    m_subtitles->setVideoFrame(m_videoFrame);
    m_subtitles->setTracks(shown);
    m_subtitles->setVisible(!shown.isEmpty());
}

void PlayerContainerView::applyEqualizer()
{
    // The model's ranges (brightness −1…1 around 0, the others 0…2 around 1) onto mpv's −100…100.
    MediaPlayer* player = m_vm->player();
    player->setVideoEqualizer(MediaPlayer::VideoEqualizer::brightness, equalizerValue(m_vm->brightness(), 0));
    player->setVideoEqualizer(MediaPlayer::VideoEqualizer::contrast, equalizerValue(m_vm->contrast(), 1));
    player->setVideoEqualizer(MediaPlayer::VideoEqualizer::saturation, equalizerValue(m_vm->saturation(), 1));
}

void PlayerContainerView::updatePicture()
{
    const QRectF frame = pictureRect(size(), m_vm->videoAspectRatio(), m_vm->aspectRatioMode());
    // Widgets sit on whole pixels, so the rectangle is rounded, while the subtitles keep the exact
    // one. A view of 801 by 600 at 16/9 in fit mode gives y 74.72 and height 450.56, placed as 75
    // and 451.
    m_picture->setGeometry(QRect(int(std::lround(frame.x())), int(std::lround(frame.y())),
                                 int(std::lround(frame.width())), int(std::lround(frame.height()))));
    // The subtitles are refreshed just when the rectangle has changed, not on each relayout. The
    // new one is stored first because updateSubtitles() reads m_videoFrame.
    if (frame != m_videoFrame) {
        m_videoFrame = frame;
        updateSubtitles();
    }
}

// Places hidden layers as well: updateTransport() shows the buttons without a new layout, so they
// must already be in position.
void PlayerContainerView::relayout()
{
    updatePicture();
    const QRect whole = rect();
    m_interaction->setGeometry(whole);
    m_subtitles->setGeometry(whole);
    m_dropBorder->setGeometry(whole);

    // Each layer is placed by the size it really takes (its hint within its own minimum and
    // maximum: the adjustments panel is fixed at 280 px whatever its layout asks for).
    QRect transport(QPoint(0, 0), placedSize(m_transport));
    transport.moveCenter(whole.center());
    m_transport->setGeometry(transport);

    const QSize badge = placedSize(m_badge);
    m_badge->setGeometry(width() - 8 - badge.width(), 8, badge.width(), badge.height());

    // Bottom-trailing, 12 px from both edges; in a screen too small for it the top-leading
    // corner stays inside, so its close button can be reached.
    const QSize panel = placedSize(m_panel);
    // In a view 800 px wide a 280 px panel starts at 800 - 12 - 280 = 508.
    m_panel->setGeometry(std::max(0, width() - 12 - panel.width()), std::max(0, height() - 12 - panel.height()),
                         panel.width(), panel.height());

    // The width limit is set before the overlay's size is read, so that the size can take it into
    // account. 12 px stay free on both sides: 800 gives 776.
    m_state->setAvailableWidth(std::max(1, width() - 2 * 12));
    QRect state(QPoint(0, 0), placedSize(m_state));
    state.moveCenter(whole.center());
    m_state->setGeometry(state);

    if (m_emptyState) {
        // As wide as it asks, and as high as its wrapped lines need at that width.
        QSize card = m_emptyState->sizeHint().boundedTo(size());
        // A card cut to a narrower width can wrap into more lines and need more height. A hint of
        // 500 by 200 in a view 400 by 600 becomes 400 wide; if heightForWidth(400) says 260, the
        // height is 260. The view's height is the upper limit.
        if (m_emptyState->hasHeightForWidth())
            card.setHeight(std::min(height(), std::max(card.height(), m_emptyState->heightForWidth(card.width()))));
        QRect cardRect(QPoint(0, 0), card);
        cardRect.moveCenter(whole.center());
        m_emptyState->setGeometry(cardRect);
    }
    restack();
}

// raise() puts a widget on top, so the list reads from bottom to top: the picture lies lowest and
// the drop border highest. The subtitles lie above the interaction layer, so their lines get the
// pointer first. The null check is for the empty state view, which may not be set.
void PlayerContainerView::restack()
{
    for (QWidget* layer : {m_picture, static_cast<QWidget*>(m_interaction), static_cast<QWidget*>(m_subtitles),
                           m_transport, m_badge, static_cast<QWidget*>(m_panel), static_cast<QWidget*>(m_state),
                           m_emptyState.data(), m_dropBorder})
        if (layer)
            layer->raise();
}

bool PlayerContainerView::event(QEvent* event)
{
    // A layer asks for another size (the welcome card in another language): place it again.
    if (event->type() == QEvent::LayoutRequest)
        relayout();
    return QWidget::event(event);
}

void PlayerContainerView::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), Qt::black);
}

void PlayerContainerView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

// Moving onto a child, such as a transport button, sends this view no leave event, so the buttons
// do not vanish under the pointer.
void PlayerContainerView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    m_isPointerHoveringPlayer = true;
    updateTransport();
}

void PlayerContainerView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_isPointerHoveringPlayer = false;
    updateTransport();
}

void PlayerContainerView::setDropTargeted(bool targeted)
{
    m_isDropTargeted = targeted;
    m_dropBorder->setVisible(targeted);
}

void PlayerContainerView::dragEnterEvent(QDragEnterEvent* event)
{
    // File URLs only.
    const QList<QUrl> urls = event->mimeData()->urls();
    // One local file among the URLs is enough; a drag of web links alone is refused and shows no
    // border.
    const bool hasFile = std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
    if (!hasFile) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    setDropTargeted(true);
}

void PlayerContainerView::dragLeaveEvent(QDragLeaveEvent* event)
{
    QWidget::dragLeaveEvent(event);
    setDropTargeted(false);
}

void PlayerContainerView::dropEvent(QDropEvent* event)
{
    // Qt sends a drop in place of a leave event, so the border has to be cleared here too, whether
    // or not the drop is accepted.
    setDropTargeted(false);
    // Nothing usable refuses the drop; files go to the queue, opened when nothing plays.
    if (!m_vm->handleDrop(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}
