/*
 * Stacks a name, a status and a detail label over a rounded background that the widget paints
 * itself. The labels hold the texts and the getters read them back from there; only readiness has
 * its own field, because the status label shows it merely as a colour.
 */
#include "ui/settings/ReadinessTile.h"

#include "ui/settings/SettingsControls.h"
#include "ui/settings/SettingsStyle.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

ReadinessTile::ReadinessTile(QWidget* parent) : QWidget(parent)
{
    // Equal shares of the row, whatever the lengths of the texts.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    stack->setSpacing(kSpacing);
    QFont nameFont = SettingsStyle::subheadline();
    nameFont.setWeight(QFont::DemiBold);
    m_name = SettingsStyle::label(nameFont, false, this);
    m_status = SettingsStyle::label(SettingsStyle::caption(), false, this);
    m_status->setWordWrap(true);
    m_detail = SettingsStyle::label(SettingsStyle::caption(), true, this);
    m_detail->setWordWrap(true);
    // Caps the height instead of the text: with a line spacing of 16 pixels the label gets at most
    // 48, and further lines are cut off rather than making the tile taller.
    m_detail->setMaximumHeight(QFontMetrics(m_detail->font()).lineSpacing() * kMaximumDetailLines);
    // Top alignment keeps the first lines in view when the text is cut off; the default vertical
    // centring would lose lines at both ends.
    m_detail->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    stack->addWidget(m_name);
    stack->addWidget(m_status);
    stack->addWidget(m_detail);
    // Takes up spare height, so the texts stay at the top when the tile is stretched.
    stack->addStretch(1);
}

void ReadinessTile::setName(const QString& name) { m_name->setText(name); }

void ReadinessTile::setStatus(const QString& status, bool isReady)
{
    m_ready = isReady;
    m_status->setText(status);
    SettingsControls::setTextColor(m_status, isReady ? SettingsControls::green() : SettingsControls::orange());
}

void ReadinessTile::setDetail(const QString& detail) { m_detail->setText(detail); }

QString ReadinessTile::name() const { return m_name->text(); }
QString ReadinessTile::status() const { return m_status->text(); }
QString ReadinessTile::detail() const { return m_detail->text(); }
QColor ReadinessTile::statusColor() const { return m_status->palette().color(QPalette::WindowText); }

void ReadinessTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Only the rounded area is filled, so the corners show whatever lies behind the tile.
    path.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    painter.fillPath(path, palette().color(QPalette::Window));
}
