#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

class QButtonGroup;
class QToolButton;

// A row of exclusive segments, one chosen. Reports only the user's choice (`activated`);
// setting the index from code reports nothing. The segments share the width evenly; a title
// that does not fit its segment is cut with "…" (the whole title is its tooltip), so a narrow
// sidebar never cuts a title at its edges.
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
    // The width at which every segment, at its equal share, shows its whole title.
    int wholeTitlesWidth() const;

signals:
    void activated(int index);

private:
    void fitTitles();

    QButtonGroup* m_group;
    QStringList m_titles;
    QList<QToolButton*> m_buttons;
    int m_current = 0;
};
