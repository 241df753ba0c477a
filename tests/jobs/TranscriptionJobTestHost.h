/*
 * Keeps the state of one transcription job in plain public fields and hands it to a pipeline and a
 * chunk scheduler through the host interface, so tests can run both without the application's
 * model. The two members share one engine maker and get this object as their host; the pipeline's
 * callback starts the scheduler. A test sets the engine, language or limit fields first, starts
 * the work, then runs the event loop through waitUntil() or waitForStatus() and reads the fields.
 */
#pragma once

#include "jobs/TranscriptionChunkScheduler.h"
#include "jobs/TranscriptionJobPipeline.h"
#include "platform/PrivateTempFolder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <functional>

// The owner of a pipeline and a chunk window for their tests: the job, the console, the
// folders and cancellation as the transcription model keeps them. `onLog` sees every console
// message as it is written, so a test can act at an exact stage.
class TranscriptionJobTestHost : public QObject, public TranscriptionJobHost {
public:
    // Both members get a reference to this object before job, console and the other fields below
    // them are constructed, so their constructors must not use the host's state.
    explicit TranscriptionJobTestHost(TranscriptionEngineMaker maker = makeCloudTranscriptionEngine)
        : scheduler(*this, maker, this), pipeline(*this, maker, [this] { scheduler.scheduleChunks(); }, this)
    {
    }

    QObject* hostObject() override { return this; }
    // The pointer leads into the optional itself: it is good only while job holds a value, and
    // setCurrentJob() changes what it shows.
    TranscriptionJob* currentJob() override { return job ? &*job : nullptr; }
    void setCurrentJob(TranscriptionJob value) override { job = std::move(value); ++jobWrites; }
    void jobChanged() override { ++jobWrites; }
    void appendLog(const QString& message) override
    {
        messages.append(message);
        const QString line = u'[' + QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("] ")
            + message;
        console = console.isEmpty() ? line : console + u'\n' + line;
        // Called last, when the message is already in messages and console. A callback that
        // cancels the job is entered again for the cancellation message.
        if (onLog)
            onLog(message);
    }
    void setErrorMessage(std::optional<QString> message) override { errorMessage = std::move(message); }
    void resetForNewJob() override
    {
        // Leaves job, the counters, question and onLog alone, so a test's hook and counts carry
        // on.
        errorMessage.reset();
        console.clear();
        messages.clear();
    }
    TranscriptionEngineType selectedEngine() const override { return engine; }
    TranscriptionLanguage selectedLanguage() const override { return language; }
    std::optional<int> selectedChunkLimit() const override { return chunkLimit; }
    std::optional<TranscriptionOverwriteQuestion> overwriteQuestion() const override { return question; }
    void setOverwriteQuestion(std::optional<TranscriptionOverwriteQuestion> value) override { question = value; }
    QUrl logFolderURL(const QUrl& mediaURL) const override
    {
        const QFileInfo info(mediaURL.toLocalFile());
        // completeBaseName() cuts only the last suffix: talk.part1.mp4 gives
        // talk.part1_transcription_logs beside it.
        return QUrl::fromLocalFile(QDir(info.path()).filePath(info.completeBaseName()
                                                               + QStringLiteral("_transcription_logs")));
    }
    void prepareLogFolder(const QUrl& mediaURL) override
    {
        if (!mediaURL.isLocalFile())
            return;
        const QString folder = logFolderURL(mediaURL).toLocalFile();
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
    }
    static QString folderName(const TranscriptionJob& job)
    {
        return QStringLiteral("transcription_") + job.id.toString(QUuid::WithoutBraces);
    }
    QString createJobFolder(const TranscriptionJob& job) override
    {
        const QString path = PrivateTempFolder::ensure(folderName(job));
        if (path.isEmpty())
            throw std::runtime_error("job folder");
        return path;
    }
    QString jobFolderPath(const TranscriptionJob& job) const override { return PrivateTempFolder::path(folderName(job)); }
    void cancelJob() override
    {
        // The chunks are stopped before the status changes and the folder goes. A completed job
        // keeps its status and gets no log message, yet its folder is removed too.
        scheduler.stopAll();
        if (job && job->status != TranscriptionJob::JobStatus::completed) {
            job->status = TranscriptionJob::JobStatus::cancelled;
            appendLog(QStringLiteral("User cancelled the job"));
        }
        if (job)
            QDir(jobFolderPath(*job)).removeRecursively();
    }
    void finalizeJob() override
    {
        // Writes no output files, only counts and marks; job must hold a value.
        ++finalizeCalls;
        job->status = TranscriptionJob::JobStatus::completed;
    }

    // Runs the event loop until `done` holds or the time is up; returns `done()`.
    static bool waitUntil(const std::function<bool()>& done, int timeoutMs = 60000)
    {
        // done() is called before each round and again for the result, so it must have no side
        // effects.
        QDeadlineTimer deadline(timeoutMs);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        return done();
    }
    bool waitForStatus(TranscriptionJob::JobStatus status, int timeoutMs = 60000)
    {
        return waitUntil([&] { return job && job->status == status; }, timeoutMs);
    }

    TranscriptionChunkScheduler scheduler;
    TranscriptionJobPipeline pipeline;
    std::optional<TranscriptionJob> job;
    int jobWrites = 0;
    int finalizeCalls = 0;
    QString console;
    QStringList messages;
    std::optional<QString> errorMessage;
    TranscriptionEngineType engine = TranscriptionEngineType::gemini;
    TranscriptionLanguage language = TranscriptionLanguage::english;
    std::optional<int> chunkLimit;
    std::optional<TranscriptionOverwriteQuestion> question;
    std::function<void(const QString&)> onLog;
};
