#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

class QButtonGroup;
class QToolButton;

// A row of exclusive segments, one chosen. Reports only the user's choice (`activated`);
// setting the index from code reports nothing.
class SegmentedControl : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedControl(QWidget* parent = nullptr);

    // Sets the segments' texts, keeping the chosen index when it still exists.
    void setTitles(const QStringList& titles);
    QStringList titles() const;
    int currentIndex() const { return m_current; }
    void setCurrentIndex(int index);
    QToolButton* segment(int index) const { return m_buttons.value(index); }

signals:
    void activated(int index);

private:
    QButtonGroup* m_group;
    QList<QToolButton*> m_buttons;
    int m_current = 0;
};
