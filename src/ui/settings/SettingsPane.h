#pragma once

#include <QScrollArea>
#include <QString>

class QLabel;
class QVBoxLayout;

// The page of a settings category: a vertical scroll area holding a large title, a one-line
// description and the pane's sections, 20 px apart, inside 24 px of padding and at most 680 px
// wide (aligned to the leading edge). The header scrolls away with the sections. The mouse wheel
// scrolls the page, also over a slider or picker, unless that control has keyboard focus.
class SettingsPane : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kSpacing = 20;
    static constexpr int kPadding = 24;
    static constexpr int kMaximumContentWidth = 680;

    SettingsPane(const QString& title, const QString& description, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setDescription(const QString& description);
    QString title() const;
    QString description() const;

    // Appends a section (a card, a picker, a button row) below the previous ones.
    void addSection(QWidget* section);
    // The column the sections are in.
    QWidget* content() const { return m_column; }

private:
    QWidget* m_column = nullptr;
    QVBoxLayout* m_sections = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_description = nullptr;
};
