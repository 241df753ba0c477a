/*
 * Shows a dark rounded card that follows the model's loading state: a spinner with a line of text
 * while loading or stalled, or an icon, title, scrollable message and Close button after a
 * failure. Every state or language change runs refresh, which picks the visible children, sets
 * their texts and fits the card to them; in other states the card hides itself. The message area's
 * size depends on both the text and the width given to setAvailableWidth, so a change of either
 * measures it again.
 */
#include "ui/player/PlayerStateOverlay.h"

#include "core/LocalizationManager.h"
#include "ui/player/PlayerIcons.h"
#include "ui/player/TurningIndicator.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A spinning arc: the large progress indicator.
class Spinner : public TurningIndicator {
public:
    explicit Spinner(QWidget* parent) : TurningIndicator(36, 16, 8, parent) {}

protected:
    // The faint full ring goes first and the white arc over it. Qt counts arc angles in sixteenths
    // of a degree, counter-clockwise from three o'clock, so the minus sign makes a growing angle
    // turn clockwise: 30 gives a start of -480, and the span of 1440 is a quarter turn. The inset
    // of 3 keeps the 4 wide pen, which reaches 2 beyond the ring, inside the widget.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(255, 255, 255, 60), 4));
        const QRectF ring = QRectF(rect()).adjusted(3, 3, -3, -3);
        painter.drawEllipse(ring);
        painter.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
        painter.drawArc(ring, -angle() * 16, 90 * 16);
    }
};

}  // namespace

PlayerStateOverlay::PlayerStateOverlay(PlayerViewModel* vm, QWidget* parent) : QFrame(parent), m_vm(vm)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setStyleSheet(QStringLiteral("QLabel { color: white; background: transparent; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    m_spinner = new Spinner(this);
    m_icon = new QLabel(this);
    m_icon->setPixmap(PlayerIcons::pixmap(QStringLiteral("exclamationmark.triangle.fill"), QSize(34, 34),
                                          QColor(255, 204, 0), devicePixelRatioF()));
    m_title = new QLabel(this);
    QFont headline = m_title->font();
    headline.setBold(true);
    m_title->setFont(headline);
    m_text = new QLabel(this);
    // Made without a parent because setWidget below hands it to the scroll area, which then owns
    // it.
    m_message = new QLabel;
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_message->setStyleSheet(QStringLiteral("color: rgba(255,255,255,0.85);"));
    m_scroll = new QScrollArea(this);
    m_scroll->setWidget(m_message);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_close = new QPushButton(this);
    m_close->setStyleSheet(QStringLiteral("QPushButton { color: white; border: 1px solid rgba(255,255,255,0.6);"
                                          " border-radius: 5px; padding: 4px 14px; background: rgba(255,255,255,0.12); }"));
    // This is the order from top to bottom. The layout gives hidden children no space, so one
    // column serves both the waiting and the failed form.
    for (QWidget* w : {m_spinner, static_cast<QWidget*>(m_icon), static_cast<QWidget*>(m_title),
                       static_cast<QWidget*>(m_text), static_cast<QWidget*>(m_scroll), static_cast<QWidget*>(m_close)})
        column->addWidget(w, 0, Qt::AlignHCenter);

    connect(m_close, &QPushButton::clicked, this, [this] { m_vm->closeMedia(); });
    connect(m_vm, &PlayerViewModel::mediaLoadingStateChanged, this, &PlayerStateOverlay::refresh);
    connect(&LocalizationManager::shared(), &LocalizationManager::currentLanguageChanged, this,
            &PlayerStateOverlay::refresh);
    // Brings the card in line with the state the model already has, before any signal arrives.
    refresh();
}

void PlayerStateOverlay::refresh()
{
    using Kind = PlayerViewModel::MediaLoadingState::Kind;
    const auto& state = m_vm->mediaLoadingState();
    const bool waiting = state.kind == Kind::loading || state.kind == Kind::stalled;
    const bool failed = state.kind == Kind::failed;
    m_spinner->setVisible(waiting);
    m_text->setVisible(waiting);
    m_icon->setVisible(failed);
    m_title->setVisible(failed);
    m_scroll->setVisible(failed);
    m_close->setVisible(failed);
    // In other states the label keeps its last text, even after a language change; it is hidden
    // then, and the next wait sets it anew.
    if (state.kind == Kind::loading)
        m_text->setText(tr3(QStringLiteral("Loading media…"), QStringLiteral("미디어 로딩 중…"),
                            QStringLiteral("メディア読み込み中…")));
    else if (state.kind == Kind::stalled)
        m_text->setText(tr3(QStringLiteral("Buffering…"), QStringLiteral("버퍼링 중…"), QStringLiteral("バッファリング中…")));
    m_title->setText(tr3(QStringLiteral("Playback Failed"), QStringLiteral("재생 실패"), QStringLiteral("再生失敗")));
    m_close->setText(tr3(QStringLiteral("Close"), QStringLiteral("닫기"), QStringLiteral("閉じる")));
    m_message->setText(failed ? state.message : QString());
    // Has to follow setText, whose text it measures, and precede adjustSize, which fits the card
    // to the area's new fixed size.
    sizeMessageArea();
    setVisible(waiting || failed);
    adjustSize();
    // The fill's opacity depends on the state, so a repaint is needed even when the card's size
    // stays the same.
    update();
}

void PlayerStateOverlay::setAvailableWidth(int width)
{
    if (width == m_availableWidth)
        return;
    m_availableWidth = width;
    sizeMessageArea();
    adjustSize();
}

void PlayerStateOverlay::sizeMessageArea()
{
    // A word-wrapped label asks for almost no width of its own; the area gets a real one and the
    // label's height follows from it, so the bar shows only when the text is long.
    const QMargins margins = layout()->contentsMargins();
    // With margins of 24 on each side, 300 available gives 252, 1000 gives the limit of 400, and
    // 40 would give -8 and is raised to 1.
    const int width = std::clamp(m_availableWidth - margins.left() - margins.right(), 1, 400);
    const int textHeight = m_message->heightForWidth(width);
    if (textHeight > 180) {
        const int barWidth = m_scroll->verticalScrollBar()->sizeHint().width();
        m_scroll->setFixedSize(width, 180);
        // The scroll bar takes its width from the viewport. A label held at the full width would
        // lose its right edge, as horizontal scrolling is off.
        m_message->setMinimumWidth(std::max(1, width - barWidth));
    } else {
        // The lower limit keeps the area's height positive when there is no text to measure.
        m_scroll->setFixedSize(width, std::max(textHeight, 1));
        m_message->setMinimumWidth(width);
    }
}

// Fills only the rounded shape and leaves out QFrame's own painting; the children are painted
// afterwards, on top of it.
void PlayerStateOverlay::paintEvent(QPaintEvent*)
{
    using Kind = PlayerViewModel::MediaLoadingState::Kind;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 12, 12);
    const double opacity = m_vm->mediaLoadingState().kind == Kind::failed ? 0.8 : 0.7;
    painter.fillPath(path, QColor::fromRgbF(0, 0, 0, opacity));
}
