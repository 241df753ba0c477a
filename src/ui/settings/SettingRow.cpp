/*
 * Lays out one setting as a column of labels with a fixed width and a control that takes the
 * remaining width. The caption's hidden flag is the only record of whether there is a caption:
 * setCaption sets it and caption reads it back.
 */
#include "ui/settings/SettingRow.h"

#include "ui/settings/SettingsStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

SettingRow::SettingRow(const QString& title, const std::optional<QString>& caption, QWidget* control, QWidget* parent)
    : QWidget(parent), m_control(control)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kSpacing);

    m_labels = new QWidget(this);
    // The same width in every row lines the controls up under one another.
    m_labels->setFixedWidth(kLabelWidth);
    auto* labels = new QVBoxLayout(m_labels);
    labels->setContentsMargins(0, 0, 0, 0);
    labels->setSpacing(3);
    m_title = SettingsStyle::label(SettingsStyle::body(), false, m_labels);
    m_title->setWordWrap(true);
    m_caption = SettingsStyle::label(SettingsStyle::caption(), true, m_labels);
    m_caption->setWordWrap(true);
    labels->addWidget(m_title);
    labels->addWidget(m_caption);
    labels->addStretch(1);
    row->addWidget(m_labels, 0, Qt::AlignTop);

    // The column takes the rest of the width, so a control with a maximum width keeps to the
    // leading edge instead of narrowing the whole row.
    auto* column = new QWidget(this);
    auto* columnLayout = new QHBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    // The control must not be null. Reparenting makes it part of this row, so it is deleted along
    // with it.
    control->setParent(column);
    columnLayout->addWidget(control, 1, Qt::AlignTop);
    row->addWidget(column, 1, Qt::AlignTop);

    setTitle(title);
    setCaption(caption);
}

void SettingRow::setTitle(const QString& title) { m_title->setText(title); }

void SettingRow::setCaption(const std::optional<QString>& caption)
{
    m_caption->setText(caption.value_or(QString()));
    // Only a missing caption is hidden; an empty string counts as a caption and its label stays in
    // the layout.
    m_caption->setVisible(caption.has_value());
}

QString SettingRow::title() const { return m_title->text(); }

std::optional<QString> SettingRow::caption() const
{
    // isVisible would be false for as long as the row itself is not on screen, and a caption that
    // is set would then be reported as missing.
    if (m_caption->isHidden())
        return std::nullopt;
    return m_caption->text();
}
