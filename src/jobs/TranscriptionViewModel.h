#pragma once

#include "core/SubtitleCue.h"
#include "jobs/TranscriptionChunkManifest.h"
#include "jobs/TranscriptionChunkMetadata.h"
#include "jobcontracts/RawValue.h"
#include "jobcontracts/TranscriptionEngineType.h"
#include "jobcontracts/TranscriptionJob.h"
#include "jobcontracts/TranscriptionLanguage.h"
#include "platform/CancelToken.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class TranscriptionChunkScheduler;
class TranscriptionJobPipeline;

// The model behind AI subtitle generation for one window: the job shown, its console, the
// bookkeeping of the chunk window, the overwrite question and the user's choices of engine,
// language and chunk count; and the services every stage shares (console, log folder beside
// the media, private job folder, cancel) and the merge of the chunk results into the final
// subtitles with the files written beside the media.
//
// Main thread only. Setters notify only on a change, except `setCurrentJob` and `jobChanged`,
// which always notify (a job has no equality).
class TranscriptionViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<SubtitleCue> transcriptionCues READ transcriptionCues NOTIFY transcriptionCuesChanged)
    Q_PROPERTY(QList<QUrl> generatedSubtitleFiles READ generatedSubtitleFiles NOTIFY generatedSubtitleFilesChanged)
    Q_PROPERTY(QString consoleLogText READ consoleLogText NOTIFY consoleLogTextChanged)
    Q_PROPERTY(int runningChunkCount READ runningChunkCount WRITE setRunningChunkCount NOTIFY runningChunkCountChanged)
    Q_PROPERTY(bool isProgressSheetVisible READ isProgressSheetVisible WRITE setIsProgressSheetVisible NOTIFY
                   isProgressSheetVisibleChanged)
    Q_PROPERTY(bool isOverwriteConfirmationVisible READ isOverwriteConfirmationVisible WRITE
                   setIsOverwriteConfirmationVisible NOTIFY isOverwriteConfirmationVisibleChanged)
    Q_PROPERTY(QList<QUrl> existingSubtitleFiles READ existingSubtitleFiles WRITE setExistingSubtitleFiles NOTIFY
                   existingSubtitleFilesChanged)

public:
    enum class ChunkSelectionOption { all, one, three, five, ten };

    // The duplicate window of the merge, in seconds.
    static constexpr double overlapDedupeTolerance = 0.1;
    // The tolerance with which merged cues snap to the speech segments.
    static constexpr double refinementTolerance = 0.35;

    explicit TranscriptionViewModel(QObject* parent = nullptr);
    ~TranscriptionViewModel() override;

    // --- state ---
    const TranscriptionJob* currentJob() const { return m_currentJob ? &*m_currentJob : nullptr; }
    // Changed in place by the stages; call `jobChanged()` afterwards.
    TranscriptionJob* currentJob() { return m_currentJob ? &*m_currentJob : nullptr; }
    void setCurrentJob(TranscriptionJob job);
    void jobChanged();
    // True while the current job stands failed because its files could not be written beside the
    // media: every step before the save ran. Changes together with `currentJobChanged`.
    bool failedAtSave() const { return m_failedAtSave; }

    const QList<SubtitleCue>& transcriptionCues() const { return m_transcriptionCues; }
    void setTranscriptionCues(const QList<SubtitleCue>& cues);
    const QList<QUrl>& generatedSubtitleFiles() const { return m_generatedSubtitleFiles; }
    void setGeneratedSubtitleFiles(const QList<QUrl>& files);
    const QString& consoleLogText() const { return m_consoleLogText; }
    void clearConsole();
    int runningChunkCount() const { return m_runningChunkCount; }
    void setRunningChunkCount(int count);  // never below 0

    // The chunk window's handles, by chunk id: a task stops when its token is cancelled.
    QHash<QUuid, std::shared_ptr<CancelToken>>& chunkTasks() { return m_chunkTasks; }
    QHash<QUuid, std::shared_ptr<CancelToken>>& chunkProgressTasks() { return m_chunkProgressTasks; }
    QHash<QUuid, double>& chunkReportedProgress() { return m_chunkReportedProgress; }
    QHash<QUuid, QDateTime>& chunkProgressStartDates() { return m_chunkProgressStartDates; }

    bool isProgressSheetVisible() const { return m_isProgressSheetVisible; }
    void setIsProgressSheetVisible(bool visible);
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    void setErrorMessage(const std::optional<QString>& message);
    bool isOverwriteConfirmationVisible() const { return m_isOverwriteConfirmationVisible; }
    void setIsOverwriteConfirmationVisible(bool visible);
    const QList<QUrl>& existingSubtitleFiles() const { return m_existingSubtitleFiles; }
    void setExistingSubtitleFiles(const QList<QUrl>& files);
    const std::optional<QUrl>& pendingMediaURL() const { return m_pendingMediaURL; }
    void setPendingMediaURL(const std::optional<QUrl>& url);
    const std::optional<QString>& pendingTitle() const { return m_pendingTitle; }
    void setPendingTitle(const std::optional<QString>& title);

    TranscriptionEngineType selectedEngine() const { return m_selectedEngine; }
    void setSelectedEngine(TranscriptionEngineType engine);
    TranscriptionLanguage selectedLanguage() const { return m_selectedLanguage; }
    void setSelectedLanguage(TranscriptionLanguage language);
    ChunkSelectionOption selectedChunkSelectionOption() const { return m_selectedChunkSelectionOption; }
    void setSelectedChunkSelectionOption(ChunkSelectionOption option);

    // --- console, folders, cancel ---
    // Adds "[HH:mm:ss] message" (local time) on a line of its own.
    void appendLog(const QString& message);

    // <media folder>/<media name without extension>_transcription_logs; empty for other URLs.
    static QUrl logFolderURL(const QUrl& mediaURL);
    // Makes the log folder ready for a new job and logs the outcome; nothing for web media.
    // A symbolic link at the path is removed itself (never followed); any other entry that is no
    // folder (a file of the user's) is left alone and reported; an existing folder keeps
    // everything but the chunk logs of earlier jobs, which are removed. The folder is 0700.
    void prepareLogFolder(const QUrl& mediaURL);
    // The log folder at `path` is a real folder, made (0700) when missing; else false with the
    // reason in `failure`. A link or a file at the path is never followed or removed here.
    static bool ensureLogFolder(const QString& path, QString* failure);
    // "<path> is not a folder ...", in the interface language.
    static QString notAFolderMessage(const QString& path);

    // The job's folder: "transcription_<id>" among the job work folders under the cache folder
    // (JobWorkFolder), whether or not it exists.
    static QString jobFolderPath(const TranscriptionJob& job);
    // Creates that folder, private to the user; refuses a path that already exists. Throws a
    // PlatformFailure when it cannot be made.
    QString createJobFolder(const TranscriptionJob& job);
    // Removes the current job's folder with its contents, if this model created it; links
    // inside are removed, never followed. Errors are ignored.
    void removeTemporaryFiles();
    bool hasFailedChunks() const;

    // Stops every chunk task and ticker, marks a job that is not completed as cancelled (with a
    // console line) and removes the job folder. Chunk statuses stay as they are.
    void cancelJob();

    // --- starting a job and its chunk window ---
    // Asks first (the overwrite question) when subtitle files of the media exist, else starts
    // the job: validating, extracting, analysing, chunking, then the chunk window.
    void requestTranscription(const QUrl& mediaURL, const QString& title);
    void confirmOverwrite();
    void cancelOverwrite();
    // Starts pending chunks of the current job until the window is full.
    void scheduleChunks();
    // Fails, finalises or refills the current job once its chunks end.
    void checkJobCompletion();
    // Puts one failed chunk of the current job back into the window.
    void retryChunk(const QUuid& id);

    // --- merging and finalisation ---
    struct MergedCueCandidate {
        SubtitleCue cue;
        int chunkIndex = 0;
        double ownerDistance = 0;
    };

    // Merges the completed chunks of the current job, refines the boundaries, publishes the
    // cues, writes the files beside the media and completes the job.
    void finalizeJob();
    // Every completed chunk's cues in media time, clipped to the chunk's source window, with
    // their distance from the chunk's core range; sorted by start, end, text, chunk index.
    static QList<MergedCueCandidate> collectMergedCandidates(const TranscriptionJob& job,
                                                             const QMap<int, TranscriptionChunkMetadata>& metadataByIndex);
    // Trimmed, blanks collapsed to single spaces, lower case.
    static QString normalizedCueText(const QString& text);
    // Merges neighbours in sort order that say the same within the duplicate window, keeping the
    // copy nearest to its chunk's core range (the later chunk on a tie).
    static QList<SubtitleCue> removeDuplicateCandidates(const QList<MergedCueCandidate>& candidates);
    // Writes <base>.meta.json, .full_subtitle.json and .srt beside a local media file; logs and
    // returns the written files, or sets the error and returns none.
    QList<QUrl> saveArtifacts(const QString& mediaTitle, const QList<SubtitleCue>& cues, const QUrl& mediaURL,
                              const std::optional<TranscriptionChunkManifest>& manifest);

    // Offer the final cues in a save panel; nothing without cues.
    QCoro::Task<> exportSRT();
    QCoro::Task<> exportWebVTT();

signals:
    void currentJobChanged();
    void transcriptionCuesChanged();
    void generatedSubtitleFilesChanged();
    void consoleLogTextChanged();
    void runningChunkCountChanged();
    void isProgressSheetVisibleChanged();
    void errorMessageChanged();
    void isOverwriteConfirmationVisibleChanged();
    void existingSubtitleFilesChanged();
    void pendingMediaURLChanged();
    void pendingTitleChanged();
    void selectedEngineChanged();
    void selectedLanguageChanged();
    void selectedChunkSelectionOptionChanged();

private:
    void setStatus(TranscriptionJob::JobStatus status);
    // Moves each (path, backup) pair's backup back to a path that is empty again.
    void restoreBackups(const QList<QPair<QString, QString>>& backups);
    QCoro::Task<> exportText(QString text, QString fileExtension);

    std::optional<TranscriptionJob> m_currentJob;
    bool m_failedAtSave = false;
    QList<SubtitleCue> m_transcriptionCues;
    QList<QUrl> m_generatedSubtitleFiles;
    QString m_consoleLogText;
    int m_runningChunkCount = 0;
    QHash<QUuid, std::shared_ptr<CancelToken>> m_chunkTasks;
    QHash<QUuid, std::shared_ptr<CancelToken>> m_chunkProgressTasks;
    QHash<QUuid, double> m_chunkReportedProgress;
    QHash<QUuid, QDateTime> m_chunkProgressStartDates;
    bool m_isProgressSheetVisible = false;
    std::optional<QString> m_errorMessage;
    bool m_isOverwriteConfirmationVisible = false;
    QList<QUrl> m_existingSubtitleFiles;
    std::optional<QUrl> m_pendingMediaURL;
    std::optional<QString> m_pendingTitle;
    TranscriptionEngineType m_selectedEngine;
    TranscriptionLanguage m_selectedLanguage;
    ChunkSelectionOption m_selectedChunkSelectionOption = ChunkSelectionOption::all;
    TranscriptionChunkScheduler* m_scheduler = nullptr;
    TranscriptionJobPipeline* m_pipeline = nullptr;
    // The files beside the media that the job `m_artifactsJobID` wrote: a second save of the
    // same job (after a retried chunk) replaces them without another backup.
    QUuid m_artifactsJobID;
    QSet<QString> m_writtenArtifacts;
    // The job folders this model made; only these are ever removed.
    QSet<QString> m_createdJobFolders;
};

// "all", "one", "three", "five", "ten".
QString rawValue(TranscriptionViewModel::ChunkSelectionOption option);
// How many leading chunks the option keeps; none for all.
std::optional<int> chunkLimit(TranscriptionViewModel::ChunkSelectionOption option);

template <>
std::optional<TranscriptionViewModel::ChunkSelectionOption>
fromRawValue<TranscriptionViewModel::ChunkSelectionOption>(const QString& text);
template <>
QList<TranscriptionViewModel::ChunkSelectionOption> allCases<TranscriptionViewModel::ChunkSelectionOption>();
