/*
 * Builds a scrollable page from nested widgets: the scroll area holds a page, the page a column of
 * limited width, and the column a header followed by the sections. The constructor sets up this
 * frame and fills in the header; addSection then appends to the same column layout, so the order
 * of calls is the order on screen.
 */
#include "ui/settings/SettingsPane.h"

#include "ui/settings/SettingsStyle.h"
#include "ui/settings/SettingsWheelGuard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

SettingsPane::SettingsPane(const QString& title, const QString& description, QWidget* parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    // The page follows the width of the viewport, so wrapped text breaks anew instead of running
    // out of reach, as there is no horizontal scroll bar.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setBackgroundRole(QPalette::Window);

    auto* page = new QWidget(this);
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    m_column = new QWidget(page);
    m_column->setMaximumWidth(kMaximumContentWidth);
    // The column grows up to its maximum width; the rest of the width stays empty on the right.
    m_column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(m_column, 1);
    row->addStretch(0);

    m_sections = new QVBoxLayout(m_column);
    m_sections->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    m_sections->setSpacing(kSpacing);
    // Keeps the sections together at the top when the page is taller than they are.
    m_sections->setAlignment(Qt::AlignTop);

    auto* header = new QWidget(m_column);
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(6);
    m_title = SettingsStyle::label(SettingsStyle::title2(), false, header);
    m_description = SettingsStyle::label(SettingsStyle::subheadline(), true, header);
    m_description->setWordWrap(true);
    headerLayout->addWidget(m_title);
    headerLayout->addWidget(m_description);
    m_sections->addWidget(header);

    setWidget(page);
    // The wheel scrolls the page; it edits only the control that has keyboard focus.
    new SettingsWheelGuard(this);
    // Both setters write to the header labels, so they can't be called before those exist.
    setTitle(title);
    setDescription(description);
}

void SettingsPane::setTitle(const QString& title) { m_title->setText(title); }
void SettingsPane::setDescription(const QString& description) { m_description->setText(description); }
QString SettingsPane::title() const { return m_title->text(); }
QString SettingsPane::description() const { return m_description->text(); }

void SettingsPane::addSection(QWidget* section)
{
    // The column becomes the owner of the section.
    section->setParent(m_column);
    m_sections->addWidget(section);
}
