/*
 * Runs the chunks of the current job through a transcription engine, a limited number at a time.
 * scheduleChunks() starts pending chunks, each as a coroutine that ends in completeChunk() or
 * failChunk(); both lead through finishChunk() to checkJobCompletion(), which starts more chunks
 * or ends the job. Job, running count, cancel tokens and progress values live in the view model,
 * so chunks are looked up there by id each time, and results for a chunk that the current job does
 * not have are dropped. While a chunk runs, a timer mixes elapsed time with the engine's own
 * reports into its progress.
 */
#include "jobs/TranscriptionChunkScheduler.h"

#include "core/DescribedError.h"
#include "core/LocalizationManager.h"
#include "core/LocalizedText.h"
#include "jobs/PlatformFailure.h"
#include "jobs/SubtitleTextWriter.h"
#include "jobs/TranscriptionArtifacts.h"
#include "jobs/TranscriptionViewModel.h"
#include "jobcontracts/TranscriptionSettings.h"
#include "platform/StoredFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace {

// Prefers the localized text of a DescribedError and falls back to what(), read as UTF-8.
QString describe(const std::exception& error)
{
    if (const auto* described = dynamic_cast<const DescribedError*>(&error))
        return described->localizedDescription();
    return QString::fromUtf8(error.what());
}

}  // namespace

// Maps elapsed seconds to a guessed progress that rises fast at first and then ever more slowly.
// The pieces meet at their borders (5 s gives 0.05, 30 s 0.35, 90 s 0.70, 180 s 0.85), so the bar
// does not jump. For example, 60 s gives 0.35 + 0.35 * 30 / 60 = 0.525. From 480 s on it stays at
// 0.95, leaving 1.0 to completeChunk().
double estimatedChunkProgress(double e)
{
    // Written as a negation so that NaN, for which each comparison is false, becomes 0 along with
    // negative values.
    if (!(e >= 0))
        e = 0;
    if (e < 5)
        return 0.01 + 0.04 * e / 5;
    if (e < 30)
        return 0.05 + 0.30 * (e - 5) / 25;
    if (e < 90)
        return 0.35 + 0.35 * (e - 30) / 60;
    if (e < 180)
        return 0.70 + 0.15 * (e - 90) / 90;
    return std::min(0.95, 0.85 + 0.10 * (e - 180) / 300);
}

QString indentedResponseText(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("(empty)");
    // "\r\n" stands first in the pattern so that it counts as one break; otherwise each such line
    // end would add an empty piece.
    QStringList pieces = trimmed.split(QRegularExpression(QStringLiteral("\\r\\n|[\\n\\r\\x{2028}\\x{2029}\\x0b\\x0c\\x85]")));
    for (QString& piece : pieces)
        piece.prepend(QStringLiteral("  "));
    return pieces.join(u'\n');
}

void appendText(const QString& text, const QString& filePath)
{
    // Never through a link planted at the path, and every write checked.
    FileSystemError error;
    if (!StoredFile::append(filePath, text.toUtf8(), &error))
        throw PlatformFailure(PlatformFailure::posixDomain, error.code, error.message);
}

// Pads to four digits, so 7 gives "0007"; larger numbers keep all their digits. The result is used
// in log lines and in file names.
QString chunkNumber(int index) { return QString::asprintf("%04d", index); }

TranscriptionChunkScheduler::TranscriptionChunkScheduler(TranscriptionViewModel& model,
                                                         TranscriptionEngineMaker makeEngine, QObject* parent)
    : QObject(parent), m_model(model), m_makeEngine(std::move(makeEngine))
{
}

// The pointer leads into the current job's own list, so it holds only until that list or the job
// changes. Callers therefore copy what they still need before they notify the model. A null result
// means that no job is current or that the chunk is not part of it.
TranscriptionChunk* TranscriptionChunkScheduler::findChunk(const QUuid& id)
{
    TranscriptionJob* job = m_model.currentJob();
    if (!job)
        return nullptr;
    for (TranscriptionChunk& chunk : job->chunks)
        if (chunk.id == id)
            return &chunk;
    return nullptr;
}

// Fills the free places of the window with pending chunks in list order. It does nothing unless
// the job is transcribing, so it can be called whenever a place may have become free.
void TranscriptionChunkScheduler::scheduleChunks()
{
    const TranscriptionJob* job = m_model.currentJob();
    if (!job || job->status != TranscriptionJob::JobStatus::transcribing)
        return;
    const int windowSize = TranscriptionSettings::maxConcurrent();
    const std::shared_ptr<TranscriptionEngine> engine = m_makeEngine ? m_makeEngine(job->engine) : nullptr;
    const TranscriptionLanguage language = job->language;
    // The loop walks a copy because the calls inside it can change the job. The copy's statuses
    // grow stale, so each chunk is looked up again and its live status decides.
    const QList<TranscriptionChunk> chunks = job->chunks;
    for (const TranscriptionChunk& listed : chunks) {
        // Read anew on each turn: a chunk can end before transcribeChunk() returns, for instance
        // when there is no engine, and its end calls this method again from within the loop.
        if (m_model.runningChunkCount() >= windowSize)
            break;
        TranscriptionChunk* chunk = findChunk(listed.id);
        if (!chunk || chunk->status != TranscriptionChunk::ChunkStatus::pending)
            continue;
        // Marked before anything else is called, so that a nested pass does not start the same
        // chunk twice.
        chunk->status = TranscriptionChunk::ChunkStatus::processing;
        chunk->progress = 0;
        const TranscriptionChunk started = *chunk;
        m_model.jobChanged();
        m_model.setRunningChunkCount(m_model.runningChunkCount() + 1);
        m_model.chunkReportedProgress()[started.id] = 0;
        m_model.chunkProgressStartDates()[started.id] = QDateTime::currentDateTime();
        startProgressTicker(started.id);
        m_model.appendLog(LocalizedText::chunkTranscriptionStarted(
            chunkNumber(started.index), formatPreciseTime(started.coreStartTime), formatPreciseTime(started.coreEndTime)));
        auto token = std::make_shared<CancelToken>();
        // The token has to be stored before the coroutine starts. A chunk that ends at once
        // removes its entry in finishChunk(), and an insert after that would leave a token behind
        // for a finished chunk.
        m_model.chunkTasks().insert(started.id, token);
        // Detached: the task ends on its own and reports back only while this scheduler exists.
        transcribeChunk(QPointer<TranscriptionChunkScheduler>(this), started, engine, language, token);
    }
}

// The parameters are taken by value because the coroutine outlives the call: copies live in its
// frame, while references could dangle after the first suspension.
QCoro::Task<> TranscriptionChunkScheduler::transcribeChunk(QPointer<TranscriptionChunkScheduler> self,
                                                           TranscriptionChunk chunk,
                                                           std::shared_ptr<TranscriptionEngine> engine,
                                                           TranscriptionLanguage language,
                                                           std::shared_ptr<CancelToken> token)
{
    const QUuid id = chunk.id;
    const int index = chunk.index;
    // The engine may call these from any thread: each only posts the value to the main thread,
    // where the scheduler is looked up again.
    TranscriptionEngine::ProgressHandler onProgress = [self, id](double value) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, id, value] {
                if (self)
                    self->applyReportedProgress(value, id);
            },
            Qt::QueuedConnection);
    };
    TranscriptionEngine::RawResponseHandler onRawResponse = [self, id, index](const QString& text) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, id, index, text] {
                if (self)
                    self->recordChunkResponse(text, id, index);
            },
            Qt::QueuedConnection);
    };

    // Kept optional to tell an empty result from a failure: a chunk without any cues still counts
    // as completed.
    std::optional<QList<SubtitleCue>> cues;
    QString failure;
    if (!engine) {
        failure = tr3(QStringLiteral("Selected engine is unavailable"), QStringLiteral("선택한 엔진을 사용할 수 없습니다"),
                      QStringLiteral("選択したエンジンは使用できません"));
    } else {
        try {
            QCoro::Task<QList<SubtitleCue>> call
                = engine->transcribe(chunk.audioFileURL, language, onProgress, onRawResponse, token);
            cues = co_await call;
        } catch (const std::exception& error) {
            failure = describe(error);
        } catch (...) {
            failure = QStringLiteral("unknown error");
        }
    }
    // The scheduler may have been destroyed during the wait, so the pointer is tested again before
    // its first use after it.
    if (!self)
        co_return;
    if (cues)
        self->completeChunk(id, *cues);
    else
        self->failChunk(id, failure);
}

// Refreshes the chunk's progress every 400 ms until its token is cancelled or dropped. A ticker
// already registered for the id is cancelled first, so a chunk has at most one.
void TranscriptionChunkScheduler::startProgressTicker(const QUuid& id)
{
    if (const std::shared_ptr<CancelToken> previous = m_model.chunkProgressTasks().take(id))
        previous->cancel();
    auto token = std::make_shared<CancelToken>();
    auto* ticker = new QTimer(this);
    ticker->setTimerType(Qt::PreciseTimer);
    ticker->setInterval(400);
    connect(token.get(), &CancelToken::cancelled, ticker, &QObject::deleteLater);
    // The token is held weakly: once the model forgot it, nothing keeps the ticker's state.
    connect(ticker, &QTimer::timeout, this, [this, id, weak = std::weak_ptr<CancelToken>(token), ticker] {
        const std::shared_ptr<CancelToken> alive = weak.lock();
        if (!alive || alive->isCancelled()) {
            ticker->deleteLater();
            return;
        }
        refreshProgress(id);
    });
    // The model's entry is the only lasting owner of the token. Without it the token would die
    // when this method returns, and the first tick would remove the timer.
    m_model.chunkProgressTasks().insert(id, token);
    ticker->start();
}

void TranscriptionChunkScheduler::refreshProgress(const QUuid& id)
{
    const auto start = m_model.chunkProgressStartDates().constFind(id);
    if (start == m_model.chunkProgressStartDates().constEnd())
        return;
    TranscriptionChunk* chunk = findChunk(id);
    if (!chunk || chunk->status != TranscriptionChunk::ChunkStatus::processing)
        return;
    // This is wall-clock time, so a clock set back can make it negative; the estimate then starts
    // from 0 and the maximum below keeps the bar where it was.
    const double elapsed = double(start->msecsTo(QDateTime::currentDateTime())) / 1000;
    const double estimate = estimatedChunkProgress(elapsed);
    const double reported = m_model.chunkReportedProgress().value(id, 0);
    // Takes the largest of the three, so progress does not fall. After 60 s the estimate is 0.525:
    // a report of 0.6 wins over it, a report of 0.4 does not.
    chunk->progress = std::max({chunk->progress, reported, estimate});
    m_model.jobChanged();
}

// Ends the ticker through its token and forgets the values that fed it. An id without entries is
// fine. The token of the transcription itself is left to finishChunk().
void TranscriptionChunkScheduler::stopProgressTracking(const QUuid& id)
{
    if (const std::shared_ptr<CancelToken> ticker = m_model.chunkProgressTasks().take(id))
        ticker->cancel();
    m_model.chunkReportedProgress().remove(id);
    m_model.chunkProgressStartDates().remove(id);
}

void TranscriptionChunkScheduler::applyReportedProgress(double value, const QUuid& id)
{
    TranscriptionChunk* chunk = findChunk(id);
    if (!chunk || !std::isfinite(value))
        return;
    // The highest report is kept even when the bar is already further along, so that
    // refreshProgress() can compare it with later estimates.
    m_model.chunkReportedProgress()[id] = std::max(m_model.chunkReportedProgress().value(id, 0), value);
    if (value > chunk->progress) {
        chunk->progress = value;
        m_model.jobChanged();
    }
}

void TranscriptionChunkScheduler::recordChunkResponse(const QString& text, const QUuid& id, int index)
{
    // A reply of a chunk whose job was replaced would land in the newer job's console and logs.
    if (!findChunk(id))
        return;
    m_model.appendLog(LocalizedText::chunkResponseTitle(chunkNumber(index)));
    m_model.appendLog(indentedResponseText(text));
    appendChunkResponseLog(index, text);
}

// Appends the reply under a time line such as "[14:05:09]", so a retried chunk adds a second entry
// below the first. Only local media has such a log, and a failed write is reported in the console
// without failing the chunk.
void TranscriptionChunkScheduler::appendChunkResponseLog(int index, const QString& text)
{
    const TranscriptionJob* job = m_model.currentJob();
    if (!job || !job->mediaURL.isLocalFile())
        return;
    const QString folder = m_model.logFolderURL(job->mediaURL).toLocalFile();
    const QString file = QDir(folder).filePath(QStringLiteral("chunk_") + chunkNumber(index) + QStringLiteral(".response.log"));
    const QString entry = u'[' + QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("]\n")
        + text.trimmed() + u'\n';
    try {
        appendText(entry, file);
    } catch (const std::exception& error) {
        m_model.appendLog(LocalizedText::chunkResponseLogSaveFailed(chunkNumber(index), describe(error)));
    }
}

// The chunk is changed in full and copied before the model is notified, since the pointer may not
// hold afterwards. Saving comes before finishChunk(), which may finalize the job.
void TranscriptionChunkScheduler::completeChunk(const QUuid& id, const QList<SubtitleCue>& cues)
{
    TranscriptionChunk* chunk = findChunk(id);
    if (!chunk)
        return;
    stopProgressTracking(id);
    chunk->status = TranscriptionChunk::ChunkStatus::completed;
    chunk->progress = 1.0;
    chunk->resultCues = cues;
    const TranscriptionChunk done = *chunk;
    m_model.jobChanged();
    saveChunkJSON(done);
    m_model.appendLog(LocalizedText::chunkComplete(chunkNumber(done.index), cues.size()));
    finishChunk(id);
}

void TranscriptionChunkScheduler::failChunk(const QUuid& id, const QString& message)
{
    TranscriptionChunk* chunk = findChunk(id);
    if (!chunk)
        return;
    stopProgressTracking(id);
    chunk->status = TranscriptionChunk::ChunkStatus::failed;
    chunk->errorMessage = message;
    // Copied now because the chunk pointer is not used again once the model has been notified.
    const int index = chunk->index;
    m_model.jobChanged();
    m_model.appendLog(LocalizedText::chunkFailed(chunkNumber(index), message));
    finishChunk(id);
}

void TranscriptionChunkScheduler::finishChunk(const QUuid& id)
{
    // The place must be given back before the completion check: with a window of 2 and 2 running,
    // scheduleChunks() would otherwise find no room. The floor at 0 keeps a negative count from
    // widening the window.
    m_model.setRunningChunkCount(std::max(0, m_model.runningChunkCount() - 1));
    m_model.chunkTasks().remove(id);
    checkJobCompletion();
}

// Writes the result into the job's "chunks" folder and, for local media, also into the log folder,
// as chunk_0007.json and chunk_0007.output.json for index 7. An error skips the remaining steps
// and is only logged; the chunk stays completed because its cues are in memory.
void TranscriptionChunkScheduler::saveChunkJSON(const TranscriptionChunk& chunk)
{
    const TranscriptionJob* job = m_model.currentJob();
    if (!job)
        return;
    const QString chunksFolder = QDir(TranscriptionViewModel::jobFolderPath(*job)).filePath(QStringLiteral("chunks"));
    const QString name = QStringLiteral("chunk_") + chunkNumber(chunk.index);
    try {
        const TranscriptionChunkJSONArtifact artifact(chunk, chunk.resultCues);
        writeJSONArtifact(artifact, QDir(chunksFolder).filePath(name + QStringLiteral(".json")));
        if (job->mediaURL.isLocalFile()) {
            const QString logFolder = m_model.logFolderURL(job->mediaURL).toLocalFile();
            QString failure;
            // Thrown so that a folder problem reaches the same log message as a failed write.
            if (!TranscriptionViewModel::ensureLogFolder(logFolder, &failure))
                throw PlatformFailure(PlatformFailure::posixDomain, ENOTDIR, failure);
            writeJSONArtifact(artifact, QDir(logFolder).filePath(name + QStringLiteral(".output.json")));
        }
    } catch (const std::exception& error) {
        m_model.appendLog(LocalizedText::chunkJSONSaveFailed(chunkNumber(chunk.index), describe(error)));
    }
}

// Decides what follows after a chunk has ended. While one is pending or processing the job goes
// on, and pending ones are offered the free place. Once all have ended, a single completed chunk
// is enough to finalize: completed, failed, completed still goes to finalizeJob().
void TranscriptionChunkScheduler::checkJobCompletion()
{
    TranscriptionJob* job = m_model.currentJob();
    if (!job || job->status != TranscriptionJob::JobStatus::transcribing)
        return;
    bool finished = true;
    bool anyPending = false;
    bool allFailed = true;
    for (const TranscriptionChunk& chunk : job->chunks) {
        const auto status = chunk.status;
        if (status != TranscriptionChunk::ChunkStatus::completed && status != TranscriptionChunk::ChunkStatus::failed)
            finished = false;
        if (status == TranscriptionChunk::ChunkStatus::pending)
            anyPending = true;
        if (status != TranscriptionChunk::ChunkStatus::failed)
            allFailed = false;
    }
    if (!finished) {
        if (anyPending)
            scheduleChunks();
        return;
    }
    if (allFailed) {
        job->status = TranscriptionJob::JobStatus::failed;
        m_model.jobChanged();
        m_model.setErrorMessage(tr3(QStringLiteral("All segments failed to transcribe"),
                                   QStringLiteral("모든 세그먼트 전사에 실패했습니다"),
                                   QStringLiteral("すべてのセグメントの文字起こしに失敗しました")));
        return;
    }
    m_model.finalizeJob();
}

// Puts a failed chunk back in the queue, cleared of its error and cues; a chunk in another state
// is left alone.
void TranscriptionChunkScheduler::retryChunk(const QUuid& id)
{
    TranscriptionJob* job = m_model.currentJob();
    TranscriptionChunk* chunk = findChunk(id);
    if (!job || !chunk || chunk->status != TranscriptionChunk::ChunkStatus::failed)
        return;
    chunk->status = TranscriptionChunk::ChunkStatus::pending;
    chunk->progress = 0;
    chunk->errorMessage.reset();
    chunk->resultCues.clear();
    // The job may already have ended, and scheduleChunks() ignores a job that is not transcribing.
    // If the window is full, the chunk stays pending until finishChunk() of another one leads back
    // to scheduling.
    job->status = TranscriptionJob::JobStatus::transcribing;
    m_model.jobChanged();
    scheduleChunks();
}
