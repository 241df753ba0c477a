#include "ui/player/PlayerInteractionView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

PlayerInteractionView::PlayerInteractionView(QWidget* parent)
    : QWidget(parent), m_doubleClickInterval(QApplication::doubleClickInterval())
{
    // Draws nothing: the picture below shows through.
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
    m_pendingSingleClick.setSingleShot(true);
    connect(&m_pendingSingleClick, &QTimer::timeout, this, [this] {
        if (onPrimaryClick)
            onPrimaryClick();
    });
}

void PlayerInteractionView::setInteractionEnabled(bool enabled)
{
    const bool becameEnabled = enabled && !m_interactionEnabled;
    m_interactionEnabled = enabled;
    // Only the view's own requests give it the focus; a disabled view never takes it.
    setFocusPolicy(enabled ? Qt::StrongFocus : Qt::NoFocus);
    // A newly loaded item takes the keys at once, without a click on the picture first.
    if (becameEnabled)
        requestFocus();
}

void PlayerInteractionView::requestFocus()
{
    if (!m_interactionEnabled || !window() || !isVisible())
        return;
    QPointer<PlayerInteractionView> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->m_interactionEnabled && !self->hasFocus())
            self->setFocus(Qt::OtherFocusReason);
    });
}

bool PlayerInteractionView::event(QEvent* event)
{
    // Space belongs to this view while it is enabled, even where a shortcut also names it.
    if (event->type() == QEvent::ShortcutOverride && m_interactionEnabled
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void PlayerInteractionView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    requestFocus();
}

void PlayerInteractionView::countPress(const QPointF& position)
{
    const bool continues = m_sinceLastPress.isValid() && m_sinceLastPress.elapsed() <= m_doubleClickInterval
        && (position - m_lastPressPosition).manhattanLength() <= QApplication::startDragDistance();
    m_clickCount = continues ? m_clickCount + 1 : 1;
    m_lastPressPosition = position;
    m_sinceLastPress.start();
}

void PlayerInteractionView::mousePressEvent(QMouseEvent* event)
{
    requestFocus();
    if (event->button() == Qt::LeftButton)
        countPress(event->position());
    event->accept();
}

void PlayerInteractionView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt sends this in place of the second press; the view counts clicks itself.
    mousePressEvent(event);
}

void PlayerInteractionView::mouseReleaseEvent(QMouseEvent* event)
{
    requestFocus();
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    m_pendingSingleClick.stop();
    if (m_clickCount == 2) {
        if (onDoubleClick)
            onDoubleClick();
        return;
    }
    if (onPrimaryClickStarted)
        onPrimaryClickStarted();
    m_pendingSingleClick.start(m_doubleClickInterval);
}

void PlayerInteractionView::keyPressEvent(QKeyEvent* event)
{
    if (!m_interactionEnabled) {
        event->ignore();
        return;
    }
    if (event->key() == Qt::Key_Space) {
        if (onSpaceKey)
            onSpaceKey();
        event->accept();
        return;
    }
    if (onKeyEvent && onKeyEvent(event)) {
        event->accept();
        return;
    }
    event->ignore();
}
