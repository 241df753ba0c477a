#pragma once

#include "core/SubtitleCue.h"

#include <QDialog>
#include <QList>

class PlayerViewModel;
class QLabel;
class QPushButton;
class QVBoxLayout;

// What both job progress sheets are apart from their job: the window-modal frame (header with
// the title, scrolling region, the bar of Apply, Cancel and Close), redraws queued and folded
// together, and the buttons' work: Apply makes the job's cues the active subtitles and shows
// them, Cancel cancels the job, and Apply, Close and Escape dismiss through the model's flag.
class JobProgressSheet : public QDialog {
    Q_OBJECT
public:
    virtual void refresh() = 0;

public slots:
    void reject() override;

protected:
    JobProgressSheet(PlayerViewModel* playerVM, const QString& objectName, QWidget* parent);

    // Queues one redraw. A model change can arrive from inside a Retry button's own click, whose
    // row the redraw removes (the chunk leaves the failed group); requests made before it runs
    // fold into it. `refresh` lowers `m_refreshQueued` first.
    void scheduleRefresh();

    virtual QList<SubtitleCue> resultCues() const = 0;
    virtual void cancelJob() = 0;
    virtual void dismiss() = 0;

    PlayerViewModel* m_player;
    bool m_refreshQueued = false;
    QVBoxLayout* m_headerLayout;  // the sheet adds what follows the title
    QLabel* m_title;
    QVBoxLayout* m_scrollLayout;
    QPushButton* m_apply;
    QPushButton* m_cancel;
    QPushButton* m_close;

private:
    void apply();
};
