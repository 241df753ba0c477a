#pragma once

#include "jobs/contracts/TranscriptionJob.h"

#include <QDialog>
#include <QList>

class PlayerViewModel;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class QWidget;
class StageNodeView;
class TranscriptionViewModel;

// The window-modal sheet that follows one subtitle-generation job. It keeps no state of its own:
// every change of the model, its job or the interface language redraws it from the model.
// Dismissing it (Close, Escape, Apply) lowers the model's sheet flag; the host hides it then.
class TranscriptionProgressSheet : public QDialog {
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
    void refresh();

    static constexpr int resultRowLimit = 20;

public slots:
    void reject() override;

private:
    void dismiss();
    void apply();
    void buildChunkGroups(const TranscriptionJob& job);
    void buildResultList(const TranscriptionJob& job);
    QWidget* failedRow(const TranscriptionChunk& chunk);
    void addScrollItem(QWidget* item);

    TranscriptionViewModel* m_vm;
    PlayerViewModel* m_player;
    bool m_refreshQueued = false;
    QLabel* m_title;
    QWidget* m_jobRow;
    QLabel* m_mediaTitle;
    QLabel* m_engine;
    QLabel* m_language;
    QWidget* m_pipeline;
    QList<StageNodeView*> m_nodes;
    QList<QLabel*> m_arrows;
    QLabel* m_description;
    QWidget* m_progressBlock;
    QProgressBar* m_progressBar;
    QLabel* m_percent;
    QLabel* m_counter;
    QVBoxLayout* m_scrollLayout;
    QPushButton* m_apply;
    QPushButton* m_cancel;
    QPushButton* m_close;
};
