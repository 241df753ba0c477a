/*
 * Paints a button whose look and click action both depend on whether the download list holds an
 * active item. Signals from the downloads model lead to updateState, which compares the present
 * state with m_wasActive and restarts the pulse and changes the tooltip only when it flips. The
 * running animation writes m_progress and requests a repaint, and paintEvent derives the ripple
 * and the arrow's motion from that one number. A click either shows the downloads window or queues
 * a new download through the event loop.
 */
#include "ui/player/DownloadButtonView.h"

#include "core/LocalizationManager.h"
#include "downloads/DownloadManagerViewModel.h"
#include "playback/PlayerViewModel.h"
#include "ui/player/PlayerIcons.h"

#include <QEasingCurve>
#include <QEvent>
#include <QKeySequence>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>

namespace {

const QColor kCyan(0x32, 0xad, 0xe6);
constexpr int kFrame = 24;

}  // namespace

DownloadButtonView::DownloadButtonView(PlayerViewModel* vm, DownloadManagerViewModel* downloads, QWidget* parent)
    : QToolButton(parent), m_vm(vm), m_downloads(downloads)
{
    setObjectName(QStringLiteral("downloadButton"));
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);

    // One second, ease-in-out, repeated without reversing: small and opaque to large and clear.
    m_pulse = new QVariantAnimation(this);
    m_pulse->setStartValue(0.0);
    m_pulse->setEndValue(1.0);
    m_pulse->setDuration(1000);
    m_pulse->setEasingCurve(QEasingCurve::InOutQuad);
    m_pulse->setLoopCount(-1);
    connect(m_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progress = value.toDouble();
        update();
    });

    connect(this, &QToolButton::clicked, this, &DownloadButtonView::handleClick);
    connect(m_downloads, &DownloadManagerViewModel::downloadsChanged, this, &DownloadButtonView::updateState);
    connect(m_downloads, &DownloadManagerViewModel::downloadChanged, this, &DownloadButtonView::updateState);
    connect(&LocalizationManager::shared(), &LocalizationManager::currentLanguageChanged, this,
            &DownloadButtonView::retranslate);
    // Records the starting state so that updateState reacts only to later changes; downloads
    // already running at construction get their pulse from showEvent.
    m_wasActive = isActive();
    retranslate();
}

bool DownloadButtonView::isActive() const
{
    for (const DownloadItem& item : m_downloads->downloads()) {
        if (item.isActive())
            return true;
    }
    return false;
}

bool DownloadButtonView::isAnimating() const
{
    return m_pulse->state() == QAbstractAnimation::Running;
}

void DownloadButtonView::handleClick()
{
    if (isActive()) {
        m_downloads->setWindowVisible(true);
        return;
    }
    // Checked before the folder question, so that the user is not asked for a folder when there is
    // nothing to download.
    if (!m_vm->currentMediaURL())
        return;
    // The title and context are read when the task runs, as the download starts.
    QPointer<PlayerViewModel> vm(m_vm);
    // The folder may be chosen long after the click, so the callback holds guarded pointers, which
    // become null if either model is destroyed meanwhile.
    QPointer<DownloadManagerViewModel> downloads(m_downloads);
    const auto add = [vm, downloads] {
        QTimer::singleShot(0, downloads, [vm, downloads] {
            // Checked again because the media may have been closed between the click and this run;
            // the URL is dereferenced just below.
            if (!vm || !downloads || !vm->currentMediaURL())
                return;
            downloads->addDownload(*vm->currentMediaURL(), vm->currentFileName(), vm->currentWebPlaybackContext());
        });
    };
    if (m_downloads->hasDownloadDirectory()) {
        add();
        return;
    }
    // Without a folder: asked for one, as a row's Start does; the download follows once it is
    // chosen, and a cancelled question adds nothing.
    m_downloads->chooseDownloadDirectoryThen(add);
}

void DownloadButtonView::updateState()
{
    const bool active = isActive();
    // Change signals can arrive without the active state flipping. Restarting the pulse for each
    // of them would keep throwing the ripple back to its first frame.
    if (active != m_wasActive) {
        m_wasActive = active;
        restartPulse();
        retranslate();
    }
    update();
}

void DownloadButtonView::restartPulse()
{
    m_pulse->stop();
    m_progress = 0;
    // A hidden button does not start its pulse; showEvent calls this again once the button
    // appears, which picks up a download begun in the meantime.
    if (isActive() && isVisible())
        m_pulse->start();
    update();
}

void DownloadButtonView::showEvent(QShowEvent* event)
{
    QToolButton::showEvent(event);
    restartPulse();
}

void DownloadButtonView::retranslate()
{
    if (isActive()) {
        setToolTip(tr3(QStringLiteral("Download in progress (click to open)"), QStringLiteral("다운로드 진행 중 (클릭하여 열기)"),
                       QStringLiteral("ダウンロード中 (クリックして開く)")));
    } else {
        // The menu bar's Downloads command, named as this desktop names its keys.
        const QString keys = QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D).toString(QKeySequence::NativeText);
        setToolTip(tr3(QStringLiteral("Downloads"), QStringLiteral("다운로드"), QStringLiteral("ダウンロード"))
                   + QStringLiteral(" (") + keys + QLatin1Char(')'));
    }
}

void DownloadButtonView::changeEvent(QEvent* event)
{
    QToolButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        update();
}

void DownloadButtonView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    const bool active = isActive();
    const bool animating = active && isAnimating();
    // Without a running pulse p is 0, so an active button still shows a still ring at 0.92 of its
    // size and the arrow keeps its plain size and place.
    const double p = animating ? m_progress : 0.0;

    if (active) {
        // The ripple: a 22-point circle, 0.92 → 1.45 of its size while fading 0.9 → 0.
        const double scale = 0.92 + (1.45 - 0.92) * p;
        QColor ring = kCyan;
        // The fade multiplies a base opacity of 0.35. Halfway, at p = 0.5, the ring has scale
        // 1.185, radius about 13.0 and opacity 0.35 × 0.45, about 0.16.
        ring.setAlphaF(0.35 * (animating ? 0.9 * (1.0 - p) : 0.9));
        QPen pen(ring, 2.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        const double radius = 11.0 * scale;
        painter.drawEllipse(centre, radius, radius);
    }
    // The arrow: 1.0 → 1.12 and one point down while the pulse runs.
    const double arrowScale = 1.0 + 0.12 * p;
    const double size = 18.0 * arrowScale;
    // Growth is taken evenly around the centre, then the shift is added: at p = 1 the arrow is
    // 20.16 points wide and sits one point lower.
    const QRectF target(centre.x() - size / 2, centre.y() - size / 2 + 1.0 * p, size, size);
    const QColor ink = active ? kCyan : palette().color(QPalette::ButtonText);
    const QPixmap icon = PlayerIcons::pixmap(active ? QStringLiteral("arrow.down.circle.fill") : QStringLiteral("arrow.down.circle"),
                                             QSize(kFrame, kFrame), ink, devicePixelRatioF());
    // Set after the ring is drawn, so only the arrow is dimmed.
    if (!isEnabled())
        painter.setOpacity(0.3);
    // The source rectangle is in the pixmap's own pixels, as is icon.size(), so the whole image is
    // scaled into the target at any device pixel ratio.
    painter.drawPixmap(target, icon, QRectF(QPointF(0, 0), icon.size()));
}
