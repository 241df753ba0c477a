#pragma once

#include <QWidget>

class QLabel;

// The empty state of a sidebar list: a large symbol over a short centred text, both faint,
// centred in the space the list would take.
class SidebarPlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit SidebarPlaceholder(QWidget* parent = nullptr);

    void setSymbol(const QString& symbol);
    void setText(const QString& text);
    QString symbol() const { return m_symbolName; }
    QString text() const;

private:
    QLabel* m_symbol;
    QLabel* m_text;
    QString m_symbolName;
};
