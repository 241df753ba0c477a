#pragma once

#include "jobs/TranscriptionChunkScheduler.h"
#include "jobcontracts/TranscriptionJob.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <functional>

class TranscriptionViewModel;

// The start of a subtitle-generation job: the question asked when subtitle files of the media
// already exist, and the pipeline from validating through extracting, analysing and chunking
// to the hand-over of the chunks to the chunk window (`startTranscribing`).
//
// Main thread only. Each pipeline is a detached coroutine that holds the pipeline object weakly
// and, after every suspension, goes on only while the model's current job is still the job it
// created and that job has not been cancelled; otherwise it ends silently, its errors included.
class TranscriptionJobPipeline : public QObject {
    Q_OBJECT
public:
    using StartTranscribing = std::function<void()>;

    TranscriptionJobPipeline(TranscriptionViewModel& model, TranscriptionEngineMaker makeEngine,
                             StartTranscribing startTranscribing, QObject* parent = nullptr);

    // Asks first when subtitle files of the media exist; else starts the job at once.
    void requestTranscription(const QUrl& mediaURL, const QString& title);
    // Starts the job that the question held; nothing when no question is open.
    void confirmOverwrite();
    void cancelOverwrite();

    // The existing files a job for this media would overwrite: <name>.srt, .vtt, .meta.json and
    // .full_subtitle.json beside a local file, in this order; none for other URLs. Anything at
    // such a path but a folder counts, a symbolic link too (dangling or not).
    static QList<QUrl> findExistingSubtitleFiles(const QUrl& mediaURL);

    static constexpr double kMergeGap = 0.5;
    static constexpr double kMaxSegmentDuration = 300;
    static constexpr double kBoundarySearchWindow = 45;
    static constexpr double kOverlapSeconds = 5;
    static constexpr double kMinLastChunkDuration = 30;

private:
    static QCoro::Task<> runJob(QPointer<TranscriptionJobPipeline> self, QUrl mediaURL, QString title);
    // The job this pipeline created is still the model's current job, and not cancelled (the
    // folder of a job found cancelled is removed).
    bool isCurrent(const QUuid& jobID);
    void setStatus(TranscriptionJob::JobStatus status);
    void failJob(const QUuid& jobID, const QString& description);
    void startJob(const QUrl& mediaURL, const QString& title);

    TranscriptionViewModel& m_model;
    TranscriptionEngineMaker m_makeEngine;
    StartTranscribing m_startTranscribing;
};
