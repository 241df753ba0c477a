#pragma once

#include "jobcontracts/TranscriptionJob.h"

#include "core/SubtitleCue.h"
#include "ui/jobs/JobProgressSheet.h"
#include "ui/jobs/JobSheetParts.h"

#include <QList>
#include <QPointer>

#include <array>

class ElidedLabel;
class PlayerViewModel;
class QFrame;
class QLabel;
class QWidget;
class StageNodeView;
class TranscriptionViewModel;

// The window-modal sheet that follows one subtitle-generation job. It keeps no state of its own:
// every change of the model, its job or the interface language redraws it from the model.
// A redraw changes its widgets in place: each chunk keeps its row while it stays in its group
// (a progress tick only moves that row's bar), and the other items are remade only when what
// they show changed. Dismissing it (Close, Escape, Apply) lowers the model's sheet flag; the
// host hides it then.
class TranscriptionProgressSheet : public JobProgressSheet {
    Q_OBJECT

public:
    TranscriptionProgressSheet(TranscriptionViewModel* transcriptionVM, PlayerViewModel* playerVM,
                               QWidget* parent = nullptr);

    struct Stage {
        QString title;
        QList<TranscriptionJob::JobStatus> statuses;
    };
    static QList<Stage> pipelineStages();
    static int currentStageIndex(TranscriptionJob::JobStatus status);
    static QString stageDescription(TranscriptionJob::JobStatus status);
    static QString engineDisplayName(TranscriptionEngineType engine);

    QList<StageNodeView*> stageNodes() const { return m_nodes; }
    void refresh() override;

    static constexpr int resultRowLimit = 20;

private:
    QList<SubtitleCue> resultCues() const override;
    void cancelJob() override;
    void dismiss() override;
    void showChunkGroups(const TranscriptionJob* job);
    void showResultList(const TranscriptionJob* job);
    void showStateView(const TranscriptionJob* job);
    QWidget* buildCueList(const QList<SubtitleCue>& cues);

    TranscriptionViewModel* m_vm;
    QWidget* m_jobRow;
    ElidedLabel* m_mediaTitle;
    QLabel* m_engine;
    QLabel* m_language;
    QWidget* m_pipeline;
    QList<StageNodeView*> m_nodes;
    QList<QLabel*> m_arrows;
    QLabel* m_description;
    QWidget* m_progressBlock;
    JobSheetParts::ProgressRows m_progress;
    // The scrolling region's items, in their order: the state view (a stage message, the
    // failure or the cancellation), the three chunk groups, then the result list's parts.
    QPointer<QWidget> m_stateView;
    QString m_stateKey;
    std::array<JobSheetParts::ChunkGroup, 3> m_groups;
    QWidget* m_resultHeading;
    QLabel* m_resultHeadingText;
    QPointer<QWidget> m_cueList;
    QList<SubtitleCue> m_listedCues;
    QString m_cueListKey;
    QFrame* m_failedDivider;
    JobSheetParts::ChunkGroup m_failedSegments;
};
