#pragma once

#include "ai/TranscriptionEngine.h"
#include "jobs/contracts/TranscriptionEngineType.h"
#include "jobs/contracts/TranscriptionJob.h"
#include "jobs/contracts/TranscriptionLanguage.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

// Makes a new transcription engine for the user's choice; null when that engine is not
// available in this build (the job then fails as "Selected engine is unavailable").
using TranscriptionEngineMaker = std::function<std::shared_ptr<TranscriptionEngine>(TranscriptionEngineType)>;

// The Gemini and OpenAI engines over clients on the shared network manager; null for the
// on-device engine, which this build does not link.
std::shared_ptr<TranscriptionEngine> makeCloudTranscriptionEngine(TranscriptionEngineType type);

// The question asked before a job would overwrite the subtitle files of its media.
struct TranscriptionOverwriteQuestion {
    QList<QUrl> existingFiles;
    QUrl mediaURL;
    QString title;
};

// What the job pipeline and the chunk window need of the transcription view model that owns
// them: its observable state (the current job, the console, the job-level message), its
// folders, and the steps that other parts of the model own (cancelling, finalising).
//
// Main thread only. `currentJob()` points into the model's state and stays valid until the
// next call into the model; after changing the job in place the caller calls `jobChanged()`.
class TranscriptionJobHost {
public:
    virtual ~TranscriptionJobHost() = default;

    // The object whose lifetime guards late work (QPointer); the model itself.
    virtual QObject* hostObject() = 0;

    virtual TranscriptionJob* currentJob() = 0;
    // Replaces the current job.
    virtual void setCurrentJob(TranscriptionJob job) = 0;
    // Notifies the observers of `currentJob` after an in-place change.
    virtual void jobChanged() = 0;

    virtual void appendLog(const QString& message) = 0;
    virtual void setErrorMessage(std::optional<QString> message) = 0;
    // A job starts: the progress sheet shows, and the message, the final cues, the written
    // files and the console of the previous job are cleared.
    virtual void resetForNewJob() = 0;

    virtual TranscriptionEngineType selectedEngine() const = 0;
    virtual TranscriptionLanguage selectedLanguage() const = 0;
    // How many leading chunks a job transcribes; none for all of them.
    virtual std::optional<int> selectedChunkLimit() const = 0;

    virtual std::optional<TranscriptionOverwriteQuestion> overwriteQuestion() const = 0;
    virtual void setOverwriteQuestion(std::optional<TranscriptionOverwriteQuestion> question) = 0;

    // The folder beside a local media file that holds the per-chunk logs.
    virtual QUrl logFolderURL(const QUrl& mediaURL) const = 0;
    // Empties (recreates) that folder and logs the outcome.
    virtual void prepareLogFolder(const QUrl& mediaURL) = 0;
    // The job's private temporary folder: created (with its parents) when missing, and its
    // path returned; throws a DescribedError when it cannot be made.
    virtual QString createJobFolder(const TranscriptionJob& job) = 0;
    // Its path, whether or not it exists.
    virtual QString jobFolderPath(const TranscriptionJob& job) const = 0;

    // Stops the chunk window and marks the job cancelled (removes the job folder).
    virtual void cancelJob() = 0;
    // Merges the completed chunks, refines, writes the files and completes the job.
    virtual void finalizeJob() = 0;
};
