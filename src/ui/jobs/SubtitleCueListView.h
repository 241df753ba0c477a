#pragma once

#include "core/SubtitleCue.h"

#include <QAbstractListModel>
#include <QListView>

// The cues of a result in a scrolling list: each row the cue's start time (blue, monospaced,
// a fixed 72-point column) beside its text cut after two lines. The whole row is one target: a
// click anywhere on it reports the cue. Rows are laid out as they scroll into view, so a long
// result costs little.
class SubtitleCueListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { StartTimeRole = Qt::UserRole + 1, TimeTextRole };

    using QAbstractListModel::QAbstractListModel;
    void setCues(const QList<SubtitleCue>& cues);
    const QList<SubtitleCue>& cues() const { return m_cues; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<SubtitleCue> m_cues;
};

class SubtitleCueListView : public QListView {
    Q_OBJECT
public:
    explicit SubtitleCueListView(QWidget* parent = nullptr);

    // Replaces the rows; the same list again changes nothing (the scroll position stays).
    void setCues(const QList<SubtitleCue>& cues);
    const QList<SubtitleCue>& cues() const { return m_model->cues(); }
    // The row's text as drawn: at most two lines, the second cut with an ellipsis.
    QStringList displayedLines(int row) const;

    // Small: the list takes the height that is left once everything else has its own.
    QSize sizeHint() const override;

    static constexpr int timeColumnWidth = 72;
    static constexpr int horizontalPadding = 12;
    static constexpr int verticalPadding = 3;

signals:
    void cueClicked(const SubtitleCue& cue);

private:
    SubtitleCueListModel* m_model;
};
