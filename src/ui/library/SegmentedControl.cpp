#include "ui/library/SegmentedControl.h"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QToolButton>

#include <algorithm>

namespace {

// A segment asks only for room for an ellipsis: the control fits its titles to the width the
// segments get.
class Segment : public QToolButton {
public:
    using QToolButton::QToolButton;

    const QString& title() const { return m_title; }
    void setTitle(const QString& title)
    {
        if (title == m_title)
            return;
        m_title = title;
        updateGeometry();
        fit();
    }

    // What the whole title would want, not the cut text shown.
    QSize sizeHint() const override { return sizeFor(m_title); }
    QSize minimumSizeHint() const override { return sizeFor(QStringLiteral("…")); }
    // The room the segment's text has at its present width (its width less what the style
    // puts around a text).
    int textRoom() const { return width() - (sizeFor(m_title).width() - fontMetrics().horizontalAdvance(m_title)); }

    // The whole title when it fits the segment's width, else its start and "…" (the whole
    // title then as the tooltip).
    void fit()
    {
        const QString shown = sizeFor(m_title).width() <= width()
                                  ? m_title
                                  : fontMetrics().elidedText(m_title, Qt::ElideRight, std::max(0, textRoom()));
        if (text() != shown)
            setText(shown.isEmpty() ? QStringLiteral("…") : shown);
        setToolTip(shown == m_title ? QString() : m_title);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QToolButton::resizeEvent(event);
        fit();
    }
    void changeEvent(QEvent* event) override
    {
        QToolButton::changeEvent(event);
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            fit();
    }

private:
    QString m_title;

    QSize sizeFor(const QString& text) const
    {
        QStyleOptionToolButton option;
        initStyleOption(&option);
        option.text = text;
        const QSize content = fontMetrics().size(Qt::TextShowMnemonic, text);
        return style()->sizeFromContents(QStyle::CT_ToolButton, &option, content, this);
    }
};

}  // namespace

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
        auto* button = new Segment(this);
        button->setCheckable(true);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        // Equal shares of the width, whatever the titles' lengths.
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        button->setStyleSheet(style);
        m_group->addButton(button, int(m_buttons.size()));
        static_cast<QHBoxLayout*>(layout())->addWidget(button, 1);
        m_buttons.append(button);
    }
    m_titles = titles;
    fitTitles();
    setCurrentIndex(m_current < titles.size() ? m_current : 0);
}

QStringList SegmentedControl::titles() const
{
    return m_titles;
}

void SegmentedControl::fitTitles()
{
    for (int i = 0; i < m_buttons.size() && i < m_titles.size(); ++i)
        static_cast<Segment*>(m_buttons[i])->setTitle(m_titles[i]);
}

int SegmentedControl::wholeTitlesWidth() const
{
    int widest = 0;
    for (QToolButton* button : m_buttons)
        widest = std::max(widest, button->sizeHint().width());
    const QMargins margins = contentsMargins() + layout()->contentsMargins();
    return widest * int(m_buttons.size()) + margins.left() + margins.right();
}

void SegmentedControl::setCurrentIndex(int index)
{
    m_current = index;
    if (QToolButton* button = m_buttons.value(index))
        button->setChecked(true);
}
