/*
 * Stacks a symbol above a wrapped text. The equal stretches before and after the pair share the
 * spare height and so keep it in the vertical middle.
 */
#include "ui/library/SidebarPlaceholder.h"

#include "ui/library/SidebarStyle.h"

#include <QLabel>
#include <QVBoxLayout>

SidebarPlaceholder::SidebarPlaceholder(QWidget* parent)
    : QWidget(parent), m_symbol(new QLabel(this)), m_text(new QLabel(this))
{
    auto* column = new QVBoxLayout(this);
    column->setSpacing(8);
    column->addStretch(1);
    m_symbol->setAlignment(Qt::AlignCenter);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setWordWrap(true);
    m_text->setFont(SidebarStyle::subheadline(font()));
    // Changing one role in a copy of the label's palette leaves its other colours as they were.
    QPalette faint = m_text->palette();
    faint.setColor(QPalette::WindowText, SidebarStyle::color(SidebarTint::tertiary, this));
    m_text->setPalette(faint);
    column->addWidget(m_symbol);
    column->addWidget(m_text);
    column->addStretch(1);
}

void SidebarPlaceholder::setSymbol(const QString& symbol)
{
    // The name is kept because the label holds just the pixmap, which cannot give it back.
    m_symbolName = symbol;
    m_symbol->setPixmap(SidebarStyle::symbol(symbol, 30, SidebarStyle::color(SidebarTint::tertiary, this),
                                             devicePixelRatioF()));
}

void SidebarPlaceholder::setText(const QString& text)
{
    m_text->setText(text);
}

QString SidebarPlaceholder::text() const
{
    return m_text->text();
}
