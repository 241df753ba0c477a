#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

// One labelled setting inside a card: a 180 px label column (the title, and the optional
// caption under it) and, 16 px to its right, the control column that takes the rest, so the
// controls of every row of a card start at the same place. Aligned at the top.
class SettingRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLabelWidth = 180;
    static constexpr int kSpacing = 16;

    SettingRow(const QString& title, const std::optional<QString>& caption, QWidget* control,
               QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setCaption(const std::optional<QString>& caption);
    QString title() const;
    std::optional<QString> caption() const;
    QLabel* titleLabel() const { return m_title; }
    QLabel* captionLabel() const { return m_caption; }
    QWidget* labelColumn() const { return m_labels; }
    QWidget* control() const { return m_control; }

private:
    QWidget* m_labels = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_caption = nullptr;
    QWidget* m_control = nullptr;
};
