#pragma once

#include "jobcontracts/SubtitleTranslationJob.h"

#include "core/SubtitleCue.h"
#include "ui/jobs/JobProgressSheet.h"
#include "ui/jobs/JobSheetParts.h"

#include <QPointer>

#include <array>

class ElidedLabel;
class PlayerViewModel;
class QLabel;
class SubtitleTranslationViewModel;

// The window-modal sheet that follows one subtitle translation job. It keeps no state of its
// own: every change of the model, its job or the interface language redraws it from the model.
// A redraw changes its widgets in place: each chunk keeps its row while it stays in its group
// (a progress change only moves that row's bar), and the other items are remade only when what
// they show changed. Dismissing it (Close, Escape, Apply) lowers the model's sheet flag; the host hides it then.
class SubtitleTranslationProgressSheet : public JobProgressSheet {
    Q_OBJECT

public:
    SubtitleTranslationProgressSheet(SubtitleTranslationViewModel* translationVM, PlayerViewModel* playerVM,
                                     QWidget* parent = nullptr);

    void refresh() override;

    static constexpr int resultRowLimit = 20;

private:
    QList<SubtitleCue> resultCues() const override;
    void cancelJob() override;
    void dismiss() override;
    void showChunkGroups(const SubtitleTranslationJob* job);
    void showStateView(const SubtitleTranslationJob* job);

    SubtitleTranslationViewModel* m_vm;
    QWidget* m_jobBlock;
    ElidedLabel* m_mediaTitle;
    QLabel* m_vendor;
    QLabel* m_target;
    JobSheetParts::ProgressRows m_progress;
    // The scrolling region's items: the state view (a stage message, the result list, the
    // failure or the cancellation) and the three chunk groups.
    QPointer<QWidget> m_stateView;
    QString m_stateKey;
    QList<SubtitleCue> m_listedCues;
    std::array<JobSheetParts::ChunkGroup, 3> m_groups;
};
