#pragma once

#include "core/SubtitleCue.h"
#include "jobcontracts/SubtitleTranslationJob.h"
#include "platform/CancelToken.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class SubtitleTranslationEngine;

// The model behind subtitle translation in one main window: it runs one translation job at a
// time over the cues of the player's active track, keeps the job's console and exposes what the
// progress sheet and the sidebar show.
//
// Road of a job (main thread throughout):
// - `startTranslation` cancels the running job, refuses an empty cue list, publishes a new job
//   (validating), checks and prepares the chosen vendor's engine, makes the job's private work
//   folder, plans the chunks along the media's speech (extracting, analyzing), installs them
//   (chunking) and starts the chunk window (translating). A stage failure marks the job failed
//   with `errorMessage` and a console line. After every suspension the pipeline goes on only
//   while the job it started is still the current one and has not been cancelled; a replaced
//   or cancelled pipeline ends without touching the model (its own work folder is removed).
// - The chunk window runs at most `subtitle_translation_max_concurrent` chunk tasks (below 1:
//   2), each sending one chunk's cues to a fresh engine of the job's vendor shared by the
//   tasks that one scheduling pass starts. A chunk's failure stays on the chunk (Retry); when
//   every chunk failed the job fails; otherwise the completed chunks' cues are merged in chunk
//   order, sorted stably by start then end time, saved beside a local media file as
//   <name>-<code>.srt and the job completes. An existing file of that name that this job did not
//   write is kept as "<file>.backup-<UTC time>".
// - `cancelJob` cancels the chunk tasks (their requests are aborted), marks any job but a
//   completed one cancelled and removes the work folder.
//
// Work folders are "translation_" + the upper-case job id among the job work folders under the
// cache folder (JobWorkFolder): made private (0700) and refused when something is already
// there; removing one deletes the real folder made for the job with its contents, never
// following a link.
//
// Teardown releases the state only; chunk tasks still running find the model gone and drop
// their results.
class SubtitleTranslationViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString consoleLogText READ consoleLogText NOTIFY consoleLogTextChanged)
    Q_PROPERTY(bool isProgressSheetVisible READ isProgressSheetVisible WRITE setProgressSheetVisible NOTIFY
                   isProgressSheetVisibleChanged)
    Q_PROPERTY(qint64 runningChunkCount READ runningChunkCount NOTIFY runningChunkCountChanged)

public:
    explicit SubtitleTranslationViewModel(QObject* parent = nullptr);
    ~SubtitleTranslationViewModel() override;

    const std::optional<SubtitleTranslationJob>& currentJob() const { return m_currentJob; }
    const QList<SubtitleCue>& translatedCues() const { return m_translatedCues; }
    const QList<QUrl>& generatedSubtitleFiles() const { return m_generatedSubtitleFiles; }
    const QString& consoleLogText() const { return m_consoleLogText; }
    bool isProgressSheetVisible() const { return m_isProgressSheetVisible; }
    void setProgressSheetVisible(bool visible);
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    SubtitleTranslationVendor selectedVendor() const { return m_selectedVendor; }
    void setSelectedVendor(SubtitleTranslationVendor vendor);
    SubtitleTranslationLanguage selectedTargetLanguage() const { return m_selectedTargetLanguage; }
    void setSelectedTargetLanguage(SubtitleTranslationLanguage language);
    qint64 runningChunkCount() const { return m_runningChunkCount; }
    // The ids of the chunks whose task is in flight.
    QList<QUuid> runningChunkIDs() const { return m_chunkTasks.keys(); }

    // Returns once the chunk window has started or the job has failed (never throws).
    // Puts a job, its result and its error in place as a pipeline would, for the views that
    // follow them (the transcription model offers the same).
    void setCurrentJob(std::optional<SubtitleTranslationJob> job);
    void setErrorMessage(std::optional<QString> message);
    void setTranslatedCues(QList<SubtitleCue> cues);

    QCoro::Task<> startTranslation(QUrl mediaURL, QString mediaTitle, QList<SubtitleCue> sourceCues);

    // Offer `translatedCues` in a save panel as SubRip or WebVTT text, named after the job's
    // media title ("translation" without a job); nothing happens without cues.
    QCoro::Task<> exportSRT();
    QCoro::Task<> exportWebVTT();

    void appendLog(const QString& message);
    void cancelJob();
    void removeTemporaryFolder();

    void scheduleChunks();
    void retryChunk(const QUuid& chunkID);
    void updateChunkProgress(const SubtitleTranslationChunk& chunk, double progress);
    void completeChunk(const SubtitleTranslationChunk& chunk, const QList<SubtitleCue>& translatedCues);
    void failChunk(const SubtitleTranslationChunk& chunk, const QString& errorDescription);
    void checkJobCompletion();
    void finalizeJob();
    QList<QUrl> autoSaveTranslatedSubtitles(const QList<SubtitleCue>& cues, const QUrl& mediaURL,
                                            SubtitleTranslationLanguage language);

    // "translation_" + the upper-case id, among the job work folders (JobWorkFolder).
    static QString workFolderPath(const QUuid& jobID);

signals:
    // Any change of the current job: its status, its chunks, or another job.
    void currentJobChanged();
    void translatedCuesChanged();
    void generatedSubtitleFilesChanged();
    void consoleLogTextChanged();
    void isProgressSheetVisibleChanged();
    void errorMessageChanged();
    void selectedVendorChanged();
    void selectedTargetLanguageChanged();
    void runningChunkCountChanged();

private:
    struct ChunkTask {
        std::shared_ptr<CancelToken> cancelToken;
    };

    static QCoro::Task<> runChunk(QPointer<SubtitleTranslationViewModel> model,
                                  std::shared_ptr<SubtitleTranslationEngine> engine, SubtitleTranslationChunk chunk,
                                  SubtitleTranslationJob job, std::shared_ptr<CancelToken> cancelToken);

    QCoro::Task<> exportCues(QString fileExtension);
    // The current job when it is still `jobID` and not cancelled: the pipeline may go on.
    bool pipelineMayContinue(const QUuid& jobID) const;
    void failStage(const QUuid& jobID, const QString& description);
    void setStatus(SubtitleTranslationJob::JobStatus status);
    void setGeneratedSubtitleFiles(QList<QUrl> files);
    void setConsoleLogText(QString text);
    void setRunningChunkCount(qint64 count);
    bool createWorkFolder(const QUuid& jobID, QString* error);
    void removeWorkFolder(const QUuid& jobID);

    std::optional<SubtitleTranslationJob> m_currentJob;
    QList<SubtitleCue> m_translatedCues;
    QList<QUrl> m_generatedSubtitleFiles;
    QString m_consoleLogText;
    bool m_isProgressSheetVisible = false;
    std::optional<QString> m_errorMessage;
    SubtitleTranslationVendor m_selectedVendor;
    SubtitleTranslationLanguage m_selectedTargetLanguage;
    qint64 m_runningChunkCount = 0;
    QHash<QUuid, ChunkTask> m_chunkTasks;
    // The work folders this model made, by job: only these are ever removed.
    QHash<QUuid, QString> m_createdWorkFolders;
    // Per job, the subtitle files its automatic save wrote (rewritten without a backup).
    QHash<QUuid, QSet<QString>> m_writtenFiles;
};
