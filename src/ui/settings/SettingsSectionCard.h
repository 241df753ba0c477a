#pragma once

#include <QFrame>
#include <QString>

#include <optional>

class QLabel;
class QVBoxLayout;

// A titled, rounded card (radius 12, the control background, no border) that groups related
// settings: the title, the optional description under it, then the rows 14 px below, all
// inside 18 px of padding. It fills the width it is offered.
class SettingsSectionCard : public QFrame {
    Q_OBJECT
public:
    static constexpr int kSpacing = 14;
    static constexpr int kPadding = 18;
    static constexpr double kCornerRadius = 12;

    SettingsSectionCard(const QString& title, const std::optional<QString>& description, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    // None hides the description line.
    void setDescription(const std::optional<QString>& description);
    QString title() const;
    std::optional<QString> description() const;
    QLabel* titleLabel() const { return m_title; }
    QLabel* descriptionLabel() const { return m_description; }

    void addRow(QWidget* row);
    void addDivider();
    // The layout of the rows, for rows that come and go.
    QVBoxLayout* rows() const { return m_rows; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_title = nullptr;
    QLabel* m_description = nullptr;
    QVBoxLayout* m_rows = nullptr;
};
