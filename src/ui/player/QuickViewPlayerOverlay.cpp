/*
 * Builds the preview card once and from then on mirrors a playback state into it. User input goes
 * to the state through its setters and `seek`; the state's change signals come back and make the
 * `show…` methods refresh labels, sliders and icons, so the play and mute buttons do not change
 * their own look when clicked. `layoutCard` does the sizing by hand, on a resize or a title
 * change. The state is held by a QPointer that may be null from the start or become null later, so
 * the code checks it before use.
 */
#include "ui/player/QuickViewPlayerOverlay.h"

#include "core/LocalizationManager.h"
#include "platform/MediaPlayer.h"
#include "platform/VideoSurface.h"
#include "ui/player/ShortcutText.h"
#include "playback/QuickViewPlayerState.h"
#include "ui/player/DoubleSlider.h"
#include "core/PlaybackTimeFormat.h"
#include "ui/player/PlayerIcons.h"
#include "ui/player/VolumeSymbol.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

// Q_INIT_RESOURCE must not be expanded inside a namespace, so this helper stays outside the
// anonymous one below. The static local runs the registration once, however many overlays are
// made.
static void initQuickViewIconResources()
{
    // Resources of a static library are registered only when asked for by name.
    static const bool done = [] {
        Q_INIT_RESOURCE(QuickViewIcons);
        return true;
    }();
    (void)done;
}

namespace {

constexpr int outerPadding = 24;
constexpr int cornerRadius = 10;
constexpr int defaultIconSide = 18;
constexpr int title3IconSide = 20;
constexpr int title2IconSide = 24;

QColor whiteAt(double opacity)
{
    QColor c(Qt::white);
    c.setAlphaF(opacity);
    return c;
}

// The card: black, with rounded corners; its bars draw nothing of their own.
class Card : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
        painter.fillPath(path, Qt::black);
    }
};

QToolButton* plainButton(QWidget* parent, const QString& name, int iconSide)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    button->setIconSize(QSize(iconSide, iconSide));
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 0px; }"));
    return button;
}

// The symbol's name is kept as a property as well, because the QIcon itself does not tell which
// symbol it was made from.
void setSymbol(QToolButton* button, const QString& symbol, const QColor& tint)
{
    button->setIcon(PlayerIcons::icon(symbol, tint));
    button->setProperty("symbol", symbol);
}

QFont scaledFont(const QFont& base, double factor, bool bold = false)
{
    QFont font = base;
    // A font sized in pixels reports a point size of -1; it keeps its size and only the weight is
    // set.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
    font.setBold(bold);
    return font;
}

}  // namespace

// The callbacks are moved into public members and looked up when an event fires, so a caller may
// replace or empty them later. `state` is not owned and may be null.
QuickViewPlayerOverlay::QuickViewPlayerOverlay(QuickViewPlayerState* state, std::function<void()> close,
                                               std::function<void()> download, std::function<void()> toggleFullScreen,
                                               QWidget* parent)
    : QWidget(parent)
    , onClose(std::move(close))
    , onDownload(std::move(download))
    , onToggleFullScreen(std::move(toggleFullScreen))
    , m_state(state)
{
    initQuickViewIconResources();
    setObjectName(QStringLiteral("quickViewOverlay"));
    setAttribute(Qt::WA_NoMousePropagation);
    // Comes before retranslate() and the `show…` calls, which use the card's widgets without a
    // null check.
    buildCard();

    // Escape closes the preview wherever the focus is in this window (the page's web view too).
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        if (onClose)
            onClose();
    });

    connect(&LocalizationManager::shared(), &LocalizationManager::currentLanguageChanged, this,
            &QuickViewPlayerOverlay::retranslate);
    retranslate();

    if (m_state) {
        // A new title has to be cut to the card's width again, which is why it goes through the
        // whole layout.
        connect(m_state, &QuickViewPlayerState::mediaTitleChanged, this, &QuickViewPlayerOverlay::layoutCard);
        connect(m_state, &QuickViewPlayerState::currentTimeChanged, this, &QuickViewPlayerOverlay::showTimes);
        connect(m_state, &QuickViewPlayerState::durationChanged, this, &QuickViewPlayerOverlay::showTimes);
        connect(m_state, &QuickViewPlayerState::isPlayingChanged, this, &QuickViewPlayerOverlay::showPlayState);
        connect(m_state, &QuickViewPlayerState::volumeChanged, this, &QuickViewPlayerOverlay::showVolume);
        connect(m_state, &QuickViewPlayerState::isMutedChanged, this, &QuickViewPlayerOverlay::showVolume);
        // The surface borrows the player's handle: give it back before the player frees it.
        connect(m_state, &QObject::destroyed, this, [this] {
            if (m_surface)
                m_surface->setMpvHandle(nullptr);
        });
    }
    // The signals report changes only, so the starting values are fetched once here. The first
    // layoutCard() comes with the first resize event.
    showTimes();
    showPlayState();
    showVolume();
}

QuickViewPlayerOverlay::~QuickViewPlayerOverlay()
{
    // The surface is a child and still exists here; QWidget's destructor deletes it after this
    // body.
    if (m_surface)
        m_surface->setMpvHandle(nullptr);
}

void QuickViewPlayerOverlay::buildCard()
{
    m_card = new Card(this);
    m_card->setObjectName(QStringLiteral("quickViewCard"));
    auto* column = new QVBoxLayout(m_card);
    // No margins or spacing: layoutCard() takes the card's height as the two bars plus the video
    // and nothing more.
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Title bar.
    auto* titleBar = new QWidget(m_card);
    auto* titleRow = new QHBoxLayout(titleBar);
    // The side margins, 16 + 16, are the 32 that layoutCard() takes off the room for the title.
    titleRow->setContentsMargins(16, 10, 16, 10);
    m_title = new QLabel(titleBar);
    m_title->setObjectName(QStringLiteral("quickViewTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(scaledFont(font(), 1.0, true));
    m_title->setStyleSheet(QStringLiteral("color: white;"));
    // With Ignored, a long title does not widen the title bar's minimum width, which layoutCard()
    // uses for the card.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_close = plainButton(titleBar, QStringLiteral("quickViewClose"), title3IconSide);
    setSymbol(m_close, QStringLiteral("xmark.circle.fill"), whiteAt(0.7));
    connect(m_close, &QToolButton::clicked, this, [this] {
        if (onClose)
            onClose();
    });
    titleRow->addWidget(m_title, 1);
    titleRow->addWidget(m_close);
    column->addWidget(titleBar);

    // Video.
    if (VideoSurface::platformSupportsRendering() && m_state) {
        m_surface = new VideoSurface(m_card);
        m_surface->setMpvHandle(m_state->player()->handle());
        m_picture = m_surface;
    } else {
        m_picture = new QWidget(m_card);
        m_picture->setAutoFillBackground(true);
        QPalette black = m_picture->palette();
        black.setColor(QPalette::Window, Qt::black);
        m_picture->setPalette(black);
    }
    m_picture->setObjectName(QStringLiteral("quickViewVideo"));
    column->addWidget(m_picture);

    // Controls.
    auto* controls = new QWidget(m_card);
    auto* rows = new QVBoxLayout(controls);
    rows->setContentsMargins(16, 10, 16, 10);
    rows->setSpacing(6);

    auto* timeRow = new QHBoxLayout;
    timeRow->setSpacing(8);
    QFont caption = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // 85 % of the widget's size but at least 7 pt: 10 pt gives 8.5, 8 pt gives 6.8 and is raised
    // to 7. The floor also catches the -1 of a font sized in pixels.
    caption.setPointSizeF(std::max(7.0, font().pointSizeF() * 0.85));
    auto timeLabel = [&](const QString& name, Qt::Alignment alignment) {
        auto* label = new QLabel(controls);
        label->setObjectName(name);
        label->setFont(caption);
        label->setFixedWidth(50);
        label->setAlignment(alignment | Qt::AlignVCenter);
        label->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 178);"));
        return label;
    };
    m_currentTime = timeLabel(QStringLiteral("quickViewCurrentTime"), Qt::AlignRight);
    m_seek = new DoubleSlider(controls);
    m_seek->setObjectName(QStringLiteral("quickViewSeek"));
    m_duration = timeLabel(QStringLiteral("quickViewDuration"), Qt::AlignLeft);
    timeRow->addWidget(m_currentTime);
    timeRow->addWidget(m_seek, 1);
    timeRow->addWidget(m_duration);
    rows->addLayout(timeRow);

    auto* controlRow = new QHBoxLayout;
    controlRow->setSpacing(16);
    m_skipBack = plainButton(controls, QStringLiteral("quickViewSkipBack"), defaultIconSide);
    setSymbol(m_skipBack, QStringLiteral("gobackward.10"), Qt::white);
    // No symbol yet: showPlayState() sets it, as showVolume() does for the mute button.
    m_playPause = plainButton(controls, QStringLiteral("quickViewPlayPause"), title2IconSide);
    m_skipForward = plainButton(controls, QStringLiteral("quickViewSkipForward"), defaultIconSide);
    setSymbol(m_skipForward, QStringLiteral("goforward.10"), Qt::white);
    m_mute = plainButton(controls, QStringLiteral("quickViewMute"), defaultIconSide);
    m_volume = new DoubleSlider(controls);
    m_volume->setObjectName(QStringLiteral("quickViewVolume"));
    m_volume->setFixedWidth(70);
    m_download = plainButton(controls, QStringLiteral("quickViewDownload"), defaultIconSide);
    setSymbol(m_download, QStringLiteral("arrow.down.circle"), Qt::white);
    m_fullScreen = plainButton(controls, QStringLiteral("quickViewFullScreen"), defaultIconSide);
    setSymbol(m_fullScreen, QStringLiteral("arrow.up.left.and.arrow.down.right"), Qt::white);
    for (QWidget* w : {static_cast<QWidget*>(m_skipBack), static_cast<QWidget*>(m_playPause),
                       static_cast<QWidget*>(m_skipForward)})
        controlRow->addWidget(w);
    controlRow->addStretch(1);
    for (QWidget* w : {static_cast<QWidget*>(m_mute), static_cast<QWidget*>(m_volume),
                       static_cast<QWidget*>(m_download), static_cast<QWidget*>(m_fullScreen)})
        controlRow->addWidget(w);
    rows->addLayout(controlRow);
    column->addWidget(controls);

    // Without a state the controls below stay unconnected; the close button is wired above and
    // still works.
    if (!m_state)
        return;
    // The skips read the player's own time, not the slider's.
    connect(m_skipBack, &QToolButton::clicked, this, [this] {
        if (m_state)
            m_state->seek(m_state->player()->currentTime() - 10);
    });
    connect(m_skipForward, &QToolButton::clicked, this, [this] {
        if (m_state)
            m_state->seek(m_state->player()->currentTime() + 10);
    });
    connect(m_playPause, &QToolButton::clicked, this, [this] {
        if (m_state)
            m_state->togglePlayPause();
    });
    connect(m_mute, &QToolButton::clicked, this, [this] {
        if (m_state)
            m_state->setIsMuted(!m_state->isMuted());
    });
    connect(m_download, &QToolButton::clicked, this, [this] {
        if (onDownload)
            onDownload();
    });
    connect(m_fullScreen, &QToolButton::clicked, this, [this] {
        if (onToggleFullScreen)
            onToggleFullScreen();
    });

    m_volume->setRange(0, 1);
    connect(m_volume, &DoubleSlider::sliderMoved, this, [this](double v) {
        if (m_state)
            m_state->setVolume(float(v));
    });

    // While the knob is held the state's tick leaves the time to the slider; one seek at release.
    connect(m_seek, &DoubleSlider::sliderPressed, this, [this] {
        if (m_state)
            m_state->setIsSeeking(true);
    });
    // When the state reports the new time, showTimes() moves the elapsed label along with the
    // drag. Dragging from 30 to 75 writes the times between, and the release seeks once, to 75.
    connect(m_seek, &DoubleSlider::sliderMoved, this, [this](double v) {
        if (m_state)
            m_state->setCurrentTime(v);
    });
    connect(m_seek, &DoubleSlider::sliderReleased, this, [this] {
        if (!m_state)
            return;
        m_state->setIsSeeking(false);
        // The target is the state's time, where the last move left it, not the slider's value.
        m_state->seek(m_state->currentTime());
    });
}

void QuickViewPlayerOverlay::retranslate()
{
    m_download->setToolTip(tr3(QStringLiteral("Download"), QStringLiteral("다운로드"), QStringLiteral("ダウンロード")));
    m_fullScreen->setToolTip(ShortcutText::withShortcut(
        tr3(QStringLiteral("Fullscreen"), QStringLiteral("전체 화면"), QStringLiteral("フルスクリーン")),
        QKeySequence(Qt::CTRL | Qt::Key_F)));
}

// Serves both the time and the duration signal. The range is set before the value, so the value is
// placed on the scale that now applies.
void QuickViewPlayerOverlay::showTimes()
{
    const double current = m_state ? m_state->currentTime() : 0;
    const double duration = m_state ? m_state->duration() : 0;
    m_currentTime->setText(formatPlaybackTime(current));
    m_duration->setText(formatPlaybackTime(duration));
    // A stream whose duration is not known yet still gets a valid range.
    m_seek->setRange(0, std::max(duration, 0.01));
    m_seek->setValue(current);
}

void QuickViewPlayerOverlay::showPlayState()
{
    const bool playing = m_state && m_state->isPlaying();
    setSymbol(m_playPause, playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"), Qt::white);
}

// Runs for volume and mute changes alike, since the icon depends on both. Without a state it shows
// full volume, not muted.
void QuickViewPlayerOverlay::showVolume()
{
    const bool muted = m_state && m_state->isMuted();
    const float volume = m_state ? m_state->volume() : 1.0f;
    setSymbol(m_mute, volumeSymbol(muted, volume), Qt::white);
    m_volume->setValue(volume);
}

QRect QuickViewPlayerOverlay::cardGeometry() const
{
    return m_card->geometry();
}

// Fits the video by width first, then by height if that is too tall. An overlay of 1000 × 600
// leaves 952 × 552; with bars of 90 the full width asks for a height of 535, but 462 remain, so
// the video becomes 821 × 462 and the card 821 × 552.
void QuickViewPlayerOverlay::layoutCard()
{
    const QRect area = rect().adjusted(outerPadding, outerPadding, -outerPadding, -outerPadding);
    const QWidget* titleBar = m_title->parentWidget();
    const QWidget* controls = m_seek->parentWidget();
    const int bars = titleBar->sizeHint().height() + controls->sizeHint().height();
    const int minimumWidth = std::max(titleBar->minimumSizeHint().width(), controls->minimumSizeHint().width());

    // The video keeps 16:9, as large as the space left by the bars allows.
    int videoWidth = std::max(0, area.width());
    int videoHeight = videoWidth * 9 / 16;
    if (videoHeight > area.height() - bars) {
        videoHeight = std::max(0, area.height() - bars);
        videoWidth = videoHeight * 16 / 9;
    }
    // A low, wide window can make the video narrower than the controls. The card then keeps the
    // bars' minimum width, as far as the area has it: a video of 195 with a minimum of 300 gives a
    // card of 300.
    const int cardWidth = std::max(videoWidth, std::min(minimumWidth, area.width()));
    m_picture->setFixedSize(videoWidth, videoHeight);
    const QSize card(cardWidth, videoHeight + bars);
    m_card->setGeometry(QRect(area.center() - QPoint(card.width() / 2, card.height() / 2), card));

    // One line: a long title is cut with an ellipsis.
    const QString title = m_state ? m_state->mediaTitle() : QString();
    const int room = std::max(0, cardWidth - 32 - m_close->sizeHint().width() - titleBar->layout()->spacing());
    m_title->setText(m_title->fontMetrics().elidedText(title, Qt::ElideRight, room));
    // The shadow is painted by this widget around the card, so it must be redrawn when the card
    // moves.
    update();
}

void QuickViewPlayerOverlay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutCard();
}

void QuickViewPlayerOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, 0.85));
    // The card's shadow: black at 50 %, blurred over 20 px, 8 px down.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF card = QRectF(m_card->geometry()).translated(0, 8);
    constexpr int steps = 10;
    // A stack of rounded rectangles stands in for a blur: ten layers of alpha 0.05, reaching from
    // 20 px down to 2 px beyond the shifted outline. A point 11 px out lies under the five widest,
    // one at 1 px under all ten, so the shade fades outwards.
    for (int i = steps; i >= 1; --i) {
        const double spread = 20.0 * i / steps;
        painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.5 / steps));
        // The radius grows with the spread to keep the outlines parallel: 30 at the widest.
        painter.drawRoundedRect(card.adjusted(-spread, -spread, spread, spread), cornerRadius + spread,
                                cornerRadius + spread);
    }
}

// The backdrop takes every click and does nothing with it: the page below gets none, and the
// preview stays open.
void QuickViewPlayerOverlay::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

void QuickViewPlayerOverlay::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

void QuickViewPlayerOverlay::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click comes here instead of to mousePressEvent().
    event->accept();
}
