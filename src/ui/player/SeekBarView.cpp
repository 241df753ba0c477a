/*
 * Lays out two time labels around a slider and draws the A-B band and the bookmark marks on a
 * widget stretched over that slider. Model signals refresh the slider and labels or repaint the
 * marks; slider signals write back to the model. The event filter stands in for a subclass: it
 * keeps the marks' widget as large as the slider and paints it. The model is dereferenced from the
 * constructor on, so it must not be null.
 */
#include "ui/player/SeekBarView.h"

#include "core/PlaybackTimeFormat.h"
#include "playback/PlayerViewModel.h"
#include "ui/player/DoubleSlider.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include <algorithm>

namespace {

constexpr int kLabelWidth = 52;
constexpr double kBandHeight = 4;
constexpr double kMarkWidth = 2;
constexpr double kMarkHeight = 8;
const QColor kOrange(255, 149, 0);

}  // namespace

SeekBarView::SeekBarView(PlayerViewModel* vm, QWidget* parent)
    : QWidget(parent)
    , m_vm(vm)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    const auto makeLabel = [this](Qt::Alignment alignment) {
        auto* label = new QLabel(this);
        QFont font = label->font();
        font.setPointSizeF(font.pointSizeF() * 0.85);
        label->setFont(font);
        label->setFixedWidth(kLabelWidth);
        label->setAlignment(alignment | Qt::AlignVCenter);
        // A palette role, so the muted colour follows a later theme change.
        label->setForegroundRole(QPalette::PlaceholderText);
        return label;
    };
    m_elapsed = makeLabel(Qt::AlignRight);
    m_slider = new DoubleSlider(this);
    m_slider->setTint(palette().color(QPalette::Active, QPalette::Highlight));
    m_total = makeLabel(Qt::AlignLeft);
    row->addWidget(m_elapsed);
    row->addWidget(m_slider, 1);
    row->addWidget(m_total);

    m_overlay = new QWidget(m_slider);
    m_overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_overlay->installEventFilter(this);
    // Installed before the slider gets its first size from the row, so that resize already reaches
    // the overlay.
    m_slider->installEventFilter(this);

    connect(m_slider, &DoubleSlider::sliderPressed, this, [this] {
        if (!m_vm->isSeeking())
            m_vm->setIsSeeking(true);
    });
    connect(m_slider, &DoubleSlider::sliderMoved, this, [this](double value) { m_vm->setCurrentTime(value); });
    connect(m_slider, &DoubleSlider::sliderReleased, this, [this] {
        m_vm->setIsSeeking(false);
        m_vm->seek(m_vm->currentTime());
    });

    connect(m_vm, &PlayerViewModel::currentTimeChanged, this, &SeekBarView::refreshTime);
    connect(m_vm, &PlayerViewModel::durationChanged, this, &SeekBarView::refreshRange);
    connect(m_vm, &PlayerViewModel::hasCurrentItemChanged, this,
            [this] { m_slider->setEnabled(m_vm->hasCurrentItem()); });
    // QWidget::update() has overloads; qOverload<>() picks the one without arguments.
    connect(m_vm, &PlayerViewModel::abRepeatAChanged, m_overlay, qOverload<>(&QWidget::update));
    connect(m_vm, &PlayerViewModel::abRepeatBChanged, m_overlay, qOverload<>(&QWidget::update));
    connect(m_vm, &PlayerViewModel::bookmarksChanged, m_overlay, qOverload<>(&QWidget::update));

    m_slider->setEnabled(m_vm->hasCurrentItem());
    refreshRange();
}

void SeekBarView::refreshRange()
{
    // The slider needs a non-empty range even before the duration is known.
    m_slider->setRange(0, std::max(m_vm->duration(), 0.01));
    m_total->setText(formatPlaybackTime(m_vm->duration()));
    refreshTime();
    // The marks lie at time / duration, so a new duration moves them though no mark changed.
    m_overlay->update();
}

void SeekBarView::refreshTime()
{
    m_slider->setValue(m_vm->currentTime());
    m_elapsed->setText(formatPlaybackTime(m_vm->currentTime()));
}

// Times scale linearly to the slider's width: at width 400 and duration 200, A = 50 and B = 100
// give left 100 and width 100. Testing `!(d > 0)` also turns away a NaN.
std::optional<QRectF> SeekBarView::abBandRect() const
{
    const double d = m_vm->duration();
    const auto& a = m_vm->abRepeatA();
    const auto& b = m_vm->abRepeatB();
    if (!a || !b || !(d > 0))
        return std::nullopt;
    const double w = m_slider->width();
    const double left = w * *a / d;
    return QRectF(left, (m_slider->height() - kBandHeight) / 2, w * *b / d - left, kBandHeight);
}

QList<QRectF> SeekBarView::bookmarkMarkRects() const
{
    QList<QRectF> rects;
    const double d = m_vm->duration();
    if (!(d > 0))
        return rects;
    const double w = m_slider->width();
    // Half the mark's width is taken off to centre it on its time: 50 of 200 on a width of 400
    // gives 100, so x is 99.
    for (const PlaybackBookmark& bookmark : m_vm->bookmarks())
        rects.append(QRectF(w * bookmark.time / d - kMarkWidth / 2, (m_slider->height() - kMarkHeight) / 2,
                            kMarkWidth, kMarkHeight));
    return rects;
}

bool SeekBarView::eventFilter(QObject* watched, QEvent* event)
{
    // A resize is only watched and goes on to the slider; a paint is answered here, and returning
    // true keeps the overlay's own paintEvent() from running.
    if (watched == m_slider && event->type() == QEvent::Resize)
        m_overlay->setGeometry(m_slider->rect());
    else if (watched == m_overlay && event->type() == QEvent::Paint) {
        paintOverlay();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void SeekBarView::paintOverlay()
{
    QPainter painter(m_overlay);
    painter.setPen(Qt::NoPen);
    if (const auto band = abBandRect()) {
        QColor accent = palette().color(QPalette::Highlight);
        accent.setAlphaF(0.3);
        painter.fillRect(*band, accent);
    }
    // Drawn after the band, so a mark inside it stays fully orange.
    for (const QRectF& mark : bookmarkMarkRects())
        painter.fillRect(mark, kOrange);
}
