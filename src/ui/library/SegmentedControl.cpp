#include "ui/library/SegmentedControl.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QToolButton>

SegmentedControl::SegmentedControl(QWidget* parent) : QWidget(parent), m_group(new QButtonGroup(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_group->setExclusive(true);
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) {
        if (id == m_current)
            return;
        m_current = id;
        emit activated(id);
    });
}

void SegmentedControl::setTitles(const QStringList& titles)
{
    while (m_buttons.size() > titles.size())
        delete m_buttons.takeLast();
    const QString style = QStringLiteral(
        "QToolButton { border: 1px solid palette(mid); padding: 2px 6px; background: palette(button); }"
        "QToolButton:checked { background: palette(highlight); color: palette(highlighted-text); }");
    while (m_buttons.size() < titles.size()) {
        auto* button = new QToolButton(this);
        button->setCheckable(true);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setStyleSheet(style);
        m_group->addButton(button, int(m_buttons.size()));
        layout()->addWidget(button);
        m_buttons.append(button);
    }
    for (int i = 0; i < titles.size(); ++i)
        m_buttons[i]->setText(titles[i]);
    setCurrentIndex(m_current < titles.size() ? m_current : 0);
}

QStringList SegmentedControl::titles() const
{
    QStringList result;
    for (const QToolButton* button : m_buttons)
        result.append(button->text());
    return result;
}

void SegmentedControl::setCurrentIndex(int index)
{
    m_current = index;
    if (QToolButton* button = m_buttons.value(index))
        button->setChecked(true);
}
