/*
 * Takes the shared frame's widgets, wires the buttons to virtual methods of the concrete sheet,
 * and leaves the layouts for that sheet to fill. Clicks go out to the player or the job; redraws
 * come back through the event queue.
 */
#include "ui/jobs/JobProgressSheet.h"

#include "playback/PlayerViewModel.h"
#include "ui/jobs/JobSheetParts.h"

#include <QPushButton>

JobProgressSheet::JobProgressSheet(PlayerViewModel* playerVM, const QString& objectName, QWidget* parent)
    : QDialog(parent), m_player(playerVM)
{
    const JobSheetParts::SheetFrame frame = JobSheetParts::buildSheetFrame(this, objectName);
    m_headerLayout = frame.header;
    m_title = frame.title;
    m_scrollLayout = frame.scrollLayout;
    m_apply = frame.apply;
    m_cancel = frame.cancel;
    m_close = frame.close;
    connect(m_apply, &QPushButton::clicked, this, &JobProgressSheet::apply);
    connect(m_cancel, &QPushButton::clicked, this, [this] { cancelJob(); });
    connect(m_close, &QPushButton::clicked, this, [this] { dismiss(); });
}

void JobProgressSheet::scheduleRefresh()
{
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    // Runs once control is back in the event loop; while the flag stays raised, further requests
    // end above.
    QMetaObject::invokeMethod(this, &JobProgressSheet::refresh, Qt::QueuedConnection);
}

void JobProgressSheet::apply()
{
    // The cues are read and handed over before the sheet is dismissed.
    m_player->replaceActiveSubtitleCues(resultCues());
    m_player->setSubtitlesEnabled(true);
    dismiss();
}

// Escape and the window's close button dismiss through the model's flag; the host hides the sheet.
void JobProgressSheet::reject() { dismiss(); }
