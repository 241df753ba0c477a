/*
 * Shows one pipeline stage as a painted circle above a child title label, with a ring that swings
 * while the stage is active. The setters only store state, recolour the label and request a
 * repaint; paintEvent later reads the flags and draws everything except the title. The pulse takes
 * the same path: an animation writes the pulseScale property, its setter requests a repaint, and
 * paintEvent scales the ring by the stored value. The flags are independent of each other, so the
 * drawing code ranks them, with failed ahead of completed and active.
 */
#include "ui/jobs/StageNodeView.h"

#include "ui/jobs/JobSheetParts.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>
#include <QVBoxLayout>

namespace {
// Room around the circle for the pulsing ring and the active glow.
constexpr int kMargin = 8;
}

StageNodeView::StageNodeView(int number, const QString& title, bool isCompleted, bool isActive, QWidget* parent)
    : QWidget(parent), m_number(number), m_isCompleted(isCompleted), m_isActive(isActive), m_title(new QLabel(title, this))
{
    setObjectName(QStringLiteral("stageNode%1").arg(number));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6 - kMargin / 2);
    // Keeps the label clear of the painted circle, which is no layout item: 32 + 2 × 8 = 48
    // pixels, matching the area paintEvent fills from the top edge. Changing the circle's position
    // there means changing this too.
    layout->addSpacing(circleSize + kMargin * 2);
    m_title->setObjectName(QStringLiteral("stageTitle"));
    m_title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_title->setWordWrap(true);
    m_title->setFixedWidth(titleWidth);
    QFont font = m_title->font();
    font.setPointSizeF(JobSheetParts::scaledPoints(10));
    font.setWeight(QFont::Medium);
    m_title->setFont(font);
    layout->addWidget(m_title, 0, Qt::AlignHCenter);
    // The wider of title and circle decides: max(58, 48) = 58.
    setMinimumWidth(std::max(titleWidth, circleSize + kMargin * 2));
    // Only the colour follows the initial flags here. A node built active starts its pulse in
    // showEvent.
    updateTitleColour();
}

void StageNodeView::setNumber(int number)
{
    if (m_number == number)
        return;
    m_number = number;
    update();
}

void StageNodeView::setTitle(const QString& title) { m_title->setText(title); }

// Leaves the pulse alone, so a ring that is already swinging does not jump back to rest.
void StageNodeView::setCompleted(bool completed)
{
    if (m_isCompleted == completed)
        return;
    m_isCompleted = completed;
    updateTitleColour();
    update();
}

void StageNodeView::setActive(bool active)
{
    if (m_isActive == active)
        return;
    m_isActive = active;
    updateTitleColour();
    // Runs on both changes: turning active starts the pulse, turning inactive stops it and puts
    // the ring back at scale 1.
    startPulseIfActive();
    update();
}

void StageNodeView::setFailed(bool failed)
{
    if (m_isFailed == failed)
        return;
    m_isFailed = failed;
    updateTitleColour();
    update();
}

bool StageNodeView::isPulsing() const { return m_pulse && m_pulse->state() == QAbstractAnimation::Running; }

void StageNodeView::setPulseScale(double scale)
{
    m_pulseScale = scale;
    update();
}

// Each show restarts the pulse from rest, which is also how a node constructed as active gets its
// first one.
void StageNodeView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    startPulseIfActive();
}

// Resets the ring to rest, then, while active, swings it between 1 and the peak for ever.
void StageNodeView::startPulseIfActive()
{
    if (m_pulse)
        m_pulse->stop();
    // m_pulse is a QPointer, so it reads null after the delete. The early return below therefore
    // leaves no stale pointer for isPulsing, and deleting null on the first call does nothing.
    delete m_pulse;
    setPulseScale(1.0);
    if (!m_isActive)
        return;
    auto* group = new QSequentialAnimationGroup(this);
    for (const auto& [from, to] : {std::pair{1.0, pulsePeak}, std::pair{pulsePeak, 1.0}}) {
        // The property is looked up by this string at run time, so it must match the Q_PROPERTY
        // name in the header. Two halves of 900 ms make a full swing of 1.8 seconds.
        auto* half = new QPropertyAnimation(this, "pulseScale", group);
        half->setStartValue(from);
        half->setEndValue(to);
        half->setDuration(pulseMilliseconds);
        half->setEasingCurve(QEasingCurve::InOutQuad);
        group->addAnimation(half);
    }
    group->setLoopCount(-1);
    m_pulse = group;
    group->start();
}

void StageNodeView::updateTitleColour()
{
    // Sets a palette role, not a fixed colour, so the title follows a palette change without
    // another call.
    m_title->setForegroundRole(isHighlighted() || m_isFailed ? QPalette::WindowText : QPalette::PlaceholderText);
}

void StageNodeView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette pal = palette();
    const QColor accent = pal.color(QPalette::Highlight);
    QColor secondary = pal.color(QPalette::PlaceholderText);
    // Centred across and fixed at the top margin: a node 58 wide puts the circle at x = 13, y = 8.
    const QRectF circle((width() - circleSize) / 2.0, kMargin, circleSize, circleSize);

    if (m_isActive) {
        // A soft accent glow standing in for the shadow's blur.
        for (int i = kMargin; i > 0; --i) {
            QColor glow = accent;
            // The outermost ellipse (i = 8) gets alpha 0 and the innermost (i = 1) about 0.066.
            // They are drawn from large to small and overlap, so the glow thickens towards the
            // circle.
            glow.setAlphaF(0.30 * 0.25 * (1.0 - double(i) / kMargin));
            painter.setPen(Qt::NoPen);
            painter.setBrush(glow);
            painter.drawEllipse(circle.adjusted(-i, -i, i, i));
        }
    }

    // The failed step wears the red of the sheet's other failure marks.
    const QColor fill = m_isFailed ? JobSheetParts::kRed : accent;
    painter.setPen(Qt::NoPen);
    painter.setBrush(isHighlighted() || m_isFailed ? fill : pal.color(QPalette::Base));
    painter.drawEllipse(circle);

    QColor ring = isHighlighted() || m_isFailed ? fill : secondary;
    if (!isHighlighted() && !m_isFailed)
        ring.setAlphaF(0.20);
    // Opacity and scale apply to the ring alone; without the matching restore the number or mark
    // would fade and swing with it.
    painter.save();
    painter.setOpacity(ringOpacity());
    const double scale = m_isActive ? m_pulseScale : 1.0;
    // Moving the origin to the centre and back makes the ring grow around its middle. At the peak
    // its outer edge is (16 + 1.5) × 1.14 = 19.95 from the centre, within the 24 that circle and
    // margin provide.
    painter.translate(circle.center());
    painter.scale(scale, scale);
    painter.translate(-circle.center());
    QPen pen(ring, ringWidth(), Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(circle);
    painter.restore();

    QFont font = this->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 0.85);
    painter.setFont(font);
    painter.setPen(isHighlighted() || m_isFailed ? QColor(Qt::white) : secondary);
    // Failed is tested first, so a stage that is both completed and failed shows the exclamation
    // mark, not the check.
    if (m_isFailed) {
        painter.drawText(circle, Qt::AlignCenter, QStringLiteral("!"));
    } else if (m_isCompleted) {
        QPainterPath check;
        const QPointF c = circle.center();
        check.moveTo(c + QPointF(-6, 0));
        check.lineTo(c + QPointF(-2, 4.5));
        check.lineTo(c + QPointF(6.5, -5));
        painter.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(check);
    } else {
        painter.drawText(circle, Qt::AlignCenter, QString::number(m_number));
    }
}
