/*
 * Builds a card from a header and a layout of rows, and paints its own rounded background. Whether
 * the description label is hidden is also the record of whether there is a description:
 * setDescription sets it and description() reads it back. Rows and dividers go into one layout in
 * the order they are added.
 */
#include "ui/settings/SettingsSectionCard.h"

#include "ui/settings/SettingsStyle.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

SettingsSectionCard::SettingsSectionCard(const QString& title, const std::optional<QString>& description,
                                         QWidget* parent)
    : QFrame(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    layout->setSpacing(kSpacing);

    auto* header = new QWidget(this);
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(4);
    m_title = SettingsStyle::label(SettingsStyle::headline(), false, header);
    m_description = SettingsStyle::label(SettingsStyle::caption(), true, header);
    m_description->setWordWrap(true);
    headerLayout->addWidget(m_title);
    headerLayout->addWidget(m_description);
    layout->addWidget(header);

    m_rows = new QVBoxLayout;
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(10);
    layout->addLayout(m_rows);

    setTitle(title);
    setDescription(description);
}

void SettingsSectionCard::setTitle(const QString& title) { m_title->setText(title); }

void SettingsSectionCard::setDescription(const std::optional<QString>& description)
{
    m_description->setText(description.value_or(QString()));
    // A description that is present but empty keeps its line; only nullopt removes it.
    m_description->setVisible(description.has_value());
}

QString SettingsSectionCard::title() const { return m_title->text(); }

std::optional<QString> SettingsSectionCard::description() const
{
    // isHidden, not !isVisible: before the card is first shown its label is not visible yet, but
    // it is not hidden either, so the description is still returned.
    if (m_description->isHidden())
        return std::nullopt;
    return m_description->text();
}

void SettingsSectionCard::addRow(QWidget* row)
{
    row->setParent(this);
    m_rows->addWidget(row);
}

void SettingsSectionCard::addDivider() { m_rows->addWidget(SettingsStyle::divider(this)); }

// Takes the place of QFrame's own painting, so no frame is drawn. The fill is worked out at each
// paint and so follows a palette change.
void SettingsSectionCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    painter.fillPath(path, SettingsStyle::cardBackground(this));
}
