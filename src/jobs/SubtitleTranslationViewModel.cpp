/*
 * Drives a translation job in two halves joined by shared state. The `startTranslation` coroutine
 * walks the stages up to an installed chunk plan; from there callbacks carry the job:
 * `scheduleChunks` starts tasks, `runChunk` awaits the engine, `completeChunk` or `failChunk`
 * records the outcome, and `checkJobCompletion` refills the window or hands over to `finalizeJob`.
 * `m_currentJob` is what the steps consult. A coroutine can resume after that job was replaced or
 * the model destroyed, so code after a suspension tests the model first, then finds its job or
 * chunk by id and quits when it is gone.
 */
#include "jobs/SubtitleTranslationViewModel.h"

#include "ai/EngineFactory.h"
#include "ai/SubtitleTranslationEngine.h"
#include "core/DescribedError.h"
#include "core/LocalizationManager.h"
#include "core/TranscriptionError.h"
#include "jobs/AudioExtractor.h"
#include "jobs/PlatformFailure.h"
#include "jobs/SubtitleTextWriter.h"
#include "jobs/TranslationChunkPlanner.h"
#include "jobcontracts/TranslationSettings.h"
#include "platform/JobWorkFolder.h"
#include "platform/StoredFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTime>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

using JobStatus = SubtitleTranslationJob::JobStatus;
using ChunkStatus = SubtitleTranslationChunk::ChunkStatus;

namespace {

// Pads to at least four digits and cuts nothing: 7 gives "0007", 12345 stays "12345".
QString chunkNumber(int index) { return QString::asprintf("%04d", index); }

// The localized text is preferred because the result ends up in `errorMessage` and the console;
// any other exception falls back to `what()`, read as UTF-8.
QString describe(const std::exception& error)
{
    if (const auto* described = dynamic_cast<const DescribedError*>(&error))
        return described->localizedDescription();
    return QString::fromUtf8(error.what());
}

// `lstat` looks at the entry itself, so a link whose target is missing still counts as a link.
bool isLink(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

// A link that points to a directory gives false, which keeps `removeWorkFolder` from deleting
// through it.
bool isRealDirectory(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A dangling link counts as taken too, where a check that follows links would report nothing
// there.
bool pathIsTaken(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// `unlink` removes a link and not its target. The result is ignored, so an entry that is already
// gone is no error.
void unlinkEntry(const QString& path) { ::unlink(QFile::encodeName(path).constData()); }
// `rmdir` refuses a directory that still has entries, so files this model does not know keep their
// folder.
void removeEmptyDirectory(const QString& path) { ::rmdir(QFile::encodeName(path).constData()); }

}  // namespace

SubtitleTranslationViewModel::SubtitleTranslationViewModel(QObject* parent)
    : QObject(parent),
      m_selectedVendor(TranslationSettings::defaultVendor()),
      m_selectedTargetLanguage(TranslationSettings::defaultTargetLanguage())
{
}

SubtitleTranslationViewModel::~SubtitleTranslationViewModel()
{
    // The job ends with the model: no request outlives it. The chunks' coroutines finish as
    // their requests abort and find no job left to report to or to start more chunks for.
    m_currentJob.reset();
    // While this body runs, a QPointer to the model is still set, since QObject clears it only in
    // its own destructor; the job reset above is what turns late callbacks away. The hash is moved
    // out so that the loop walks a container no callback can change.
    const QHash<QUuid, ChunkTask> tasks = std::exchange(m_chunkTasks, {});
    for (const ChunkTask& task : tasks)
        if (task.cancelToken)
            task.cancelToken->cancel();
}

void SubtitleTranslationViewModel::setProgressSheetVisible(bool visible)
{
    if (m_isProgressSheetVisible == visible)
        return;
    m_isProgressSheetVisible = visible;
    emit isProgressSheetVisibleChanged();
}

void SubtitleTranslationViewModel::setSelectedVendor(SubtitleTranslationVendor vendor)
{
    if (m_selectedVendor == vendor)
        return;
    m_selectedVendor = vendor;
    emit selectedVendorChanged();
}

void SubtitleTranslationViewModel::setSelectedTargetLanguage(SubtitleTranslationLanguage language)
{
    if (m_selectedTargetLanguage == language)
        return;
    m_selectedTargetLanguage = language;
    emit selectedTargetLanguageChanged();
}

// Emits even when the new job equals the old one, unlike the setters that compare first. Tasks,
// running count and work folders are left as they are; `cancelJob` is the step that ends those.
void SubtitleTranslationViewModel::setCurrentJob(std::optional<SubtitleTranslationJob> job)
{
    m_currentJob = std::move(job);
    emit currentJobChanged();
}

void SubtitleTranslationViewModel::setErrorMessage(std::optional<QString> message)
{
    // An absent message and an empty one are different values here, so going from one to the other
    // is announced.
    if (m_errorMessage == message)
        return;
    m_errorMessage = std::move(message);
    emit errorMessageChanged();
}

void SubtitleTranslationViewModel::setTranslatedCues(QList<SubtitleCue> cues)
{
    if (m_translatedCues == cues)
        return;
    m_translatedCues = std::move(cues);
    emit translatedCuesChanged();
}

void SubtitleTranslationViewModel::setGeneratedSubtitleFiles(QList<QUrl> files)
{
    if (m_generatedSubtitleFiles == files)
        return;
    m_generatedSubtitleFiles = std::move(files);
    emit generatedSubtitleFilesChanged();
}

void SubtitleTranslationViewModel::setConsoleLogText(QString text)
{
    if (m_consoleLogText == text)
        return;
    m_consoleLogText = std::move(text);
    emit consoleLogTextChanged();
}

void SubtitleTranslationViewModel::setRunningChunkCount(qint64 count)
{
    if (m_runningChunkCount == count)
        return;
    m_runningChunkCount = count;
    emit runningChunkCountChanged();
}

// Does nothing without a job, and emits even when the status stays the same.
void SubtitleTranslationViewModel::setStatus(JobStatus status)
{
    if (!m_currentJob)
        return;
    m_currentJob->status = status;
    emit currentJobChanged();
}

QString SubtitleTranslationViewModel::workFolderPath(const QUuid& jobID)
{
    // `createWorkFolder` takes the last component of this path as the folder name, so the naming
    // rule lives here alone.
    return JobWorkFolder::path(u"translation_"_s + jobID.toString(QUuid::WithoutBraces).toUpper());
}

// ---- console and cancelling ------------------------------------------------------------------

void SubtitleTranslationViewModel::appendLog(const QString& message)
{
    // Gives lines such as "[14:03:09] text". The newline goes before each line but the first, so
    // the log has no trailing one.
    const QString line = u'[' + QTime::currentTime().toString(u"HH:mm:ss"_s) + u"] "_s + message;
    setConsoleLogText(m_consoleLogText.isEmpty() ? line : m_consoleLogText + u'\n' + line);
}

// Can be called at any time, also without a job or twice in a row. `startTranslation` uses it to
// clear the way for a new job.
void SubtitleTranslationViewModel::cancelJob()
{
    // The tasks move to a local hash first: a chunk that ends during `cancel()` removes its id
    // from `m_chunkTasks`, which would otherwise disturb this loop.
    const QHash<QUuid, ChunkTask> tasks = std::exchange(m_chunkTasks, {});
    for (const ChunkTask& task : tasks)
        if (task.cancelToken)
            task.cancelToken->cancel();
    // Set to zero at once instead of waiting for the tasks to end. Those that report later meet
    // the clamp in `completeChunk` and `failChunk`.
    setRunningChunkCount(0);
    // Only a completed job keeps its status; a failed one becomes cancelled here as well.
    if (m_currentJob && m_currentJob->status != JobStatus::completed) {
        setStatus(JobStatus::cancelled);
        appendLog(u"사용자가 번역 작업을 취소함"_s);
    }
    removeTemporaryFolder();
}

// Has no effect once the folder has been removed, because `removeWorkFolder` forgets a folder on
// its first call.
void SubtitleTranslationViewModel::removeTemporaryFolder()
{
    if (m_currentJob)
        removeWorkFolder(m_currentJob->id);
}

// `error` must not be null and is written only on failure. On success the path is recorded under
// the job id, and that record is what later entitles `removeWorkFolder` to delete.
bool SubtitleTranslationViewModel::createWorkFolder(const QUuid& jobID, QString* error)
{
    // A fresh id names a fresh folder: anything already there is not ours to write into.
    FileSystemError failure;
    const QString made = JobWorkFolder::create(QFileInfo(workFolderPath(jobID)).fileName(), &failure);
    if (made.isEmpty()) {
        *error = failure.message;
        return false;
    }
    m_createdWorkFolders.insert(jobID, made);
    return true;
}

// Deletes by known name only: audio.wav, the chunk files and meta.json. Anything else stays, and
// then the final `rmdir` leaves the folder standing.
void SubtitleTranslationViewModel::removeWorkFolder(const QUuid& jobID)
{
    const auto it = m_createdWorkFolders.constFind(jobID);
    if (it == m_createdWorkFolders.constEnd())
        return;
    // Copied, because removing the entry on the next line invalidates `it`.
    const QString folder = it.value();
    m_createdWorkFolders.remove(jobID);
    // Whatever is left once the job's own files are gone is no longer held for this run.
    const auto release = qScopeGuard([folder] { JobWorkFolder::release(folder); });
    // If a link now stands in the folder's place, only the link goes. If the path is missing or is
    // some other kind of entry, nothing is deleted.
    if (!isRealDirectory(folder)) {
        if (isLink(folder))
            unlinkEntry(folder);
        return;
    }
    // Contents go before their directories, since `rmdir` takes only empty ones.
    unlinkEntry(QDir(folder).filePath(u"audio.wav"_s));
    const QString chunks = QDir(folder).filePath(u"chunks"_s);
    if (isRealDirectory(chunks)) {
        // Accepts chunk_0007.wav and chunk_12345.wav but not chunk_7.wav or chunk_0007.wav.tmp.
        static const QRegularExpression chunkFile(u"^chunk_[0-9]{4,}\\.wav$"_s);
        // QDir leaves hidden entries and broken links out unless Hidden and System are asked for;
        // an unseen one would keep the directory from being removed.
        const QStringList entries = QDir(chunks).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QString& entry : entries)
            if (chunkFile.match(entry).hasMatch() || entry == u"meta.json"_s)
                unlinkEntry(QDir(chunks).filePath(entry));
        removeEmptyDirectory(chunks);
    } else if (isLink(chunks)) {
        unlinkEntry(chunks);
    }
    removeEmptyDirectory(folder);
}

// ---- start -----------------------------------------------------------------------------------

bool SubtitleTranslationViewModel::pipelineMayContinue(const QUuid& jobID) const
{
    // The id test catches a newer start; the status test catches a cancel, which leaves the same
    // job in place.
    return m_currentJob && m_currentJob->id == jobID && m_currentJob->status != JobStatus::cancelled;
}

void SubtitleTranslationViewModel::failStage(const QUuid& jobID, const QString& description)
{
    // A replaced or cancelled job's late failure belongs to no job the user is looking at.
    if (!pipelineMayContinue(jobID)) {
        // A stale job only gets its folder cleaned up. A live job that fails keeps its folder
        // until `cancelJob` runs, which the next start also does.
        removeWorkFolder(jobID);
        return;
    }
    setStatus(JobStatus::failed);
    setErrorMessage(description);
    appendLog(u"작업 실패: "_s + description);
}

// The arguments are taken by value because the coroutine frame has to own them across its
// suspensions.
QCoro::Task<> SubtitleTranslationViewModel::startTranslation(QUrl mediaURL, QString mediaTitle,
                                                              QList<SubtitleCue> sourceCues)
{
    QPointer<SubtitleTranslationViewModel> self(this);
    // Comes before the empty check, so a start without cues still ends the running job and leaves
    // that job as the current one.
    cancelJob();
    if (sourceCues.isEmpty()) {
        setErrorMessage(u"번역할 자막이 없습니다"_s);
        co_return;
    }

    SubtitleTranslationJob job;
    job.mediaTitle = mediaTitle;
    job.mediaURL = mediaURL;
    // Vendor and language are copied into the job, so changing the selection during a run affects
    // only the next one.
    job.vendor = m_selectedVendor;
    job.targetLanguage = m_selectedTargetLanguage;
    job.status = JobStatus::validating;
    // This id is the pipeline's identity: after each suspension it is compared with the current
    // job, which may by then be another.
    const QUuid jobID = job.id;

    m_currentJob = job;
    emit currentJobChanged();
    setTranslatedCues({});
    setGeneratedSubtitleFiles({});
    // Also wipes the line that `cancelJob` may have logged for the previous job.
    setConsoleLogText({});
    setErrorMessage(std::nullopt);
    setProgressSheetVisible(true);
    appendLog(u"자막 번역 작업 시작"_s);

    std::shared_ptr<SubtitleTranslationEngine> engine = makeEngine(job.vendor);
    // Checked before the work folder is made, so a misconfigured engine leaves nothing on disk to
    // clean up.
    if (!engine->isConfigured()) {
        const TranscriptionError error = TranscriptionError::invalidConfiguration(
            engine->configurationMessage().value_or(u"선택한 번역 엔진을 사용할 수 없습니다"_s));
        failStage(jobID, error.localizedDescription());
        co_return;
    }
    // The handler only stores the text. It must not touch members, because the model may have been
    // destroyed during the wait; that is tested after the try block, for success and failure
    // alike.
    std::optional<QString> prepareFailure;
    try {
        QCoro::Task<> preparing = engine->prepare();
        co_await std::move(preparing);
    } catch (const std::exception& error) {
        prepareFailure = describe(error);
    }
    if (!self)
        co_return;
    // Comes before the staleness test because `failStage` does that test itself and cleans up for
    // a stale job.
    if (prepareFailure) {
        failStage(jobID, *prepareFailure);
        co_return;
    }
    if (!pipelineMayContinue(jobID))
        co_return;

    setStatus(JobStatus::extracting);
    appendLog(u"오디오 추출 시작"_s);
    QString folderError;
    if (!createWorkFolder(jobID, &folderError)) {
        failStage(jobID, folderError);
        co_return;
    }
    const QUrl workFolder = QUrl::fromLocalFile(workFolderPath(jobID));

    setStatus(JobStatus::analyzing);
    appendLog(u"VAD 분석 및 청크 준비 시작"_s);
    QList<SubtitleTranslationChunk> plan;
    std::optional<QString> planFailure;
    // Both waits share one try block, so a failed space check skips the planning and is reported
    // the same way as a planning error.
    try {
        // The extracted audio and its chunks must fit before the planner extracts.
        QCoro::Task<> checking = AudioExtractor::requireSpaceForJob(mediaURL, workFolder.toLocalFile());
        co_await std::move(checking);
        QCoro::Task<QList<SubtitleTranslationChunk>> planning = planTranslationChunks(mediaURL, sourceCues, workFolder);
        plan = co_await std::move(planning);
    } catch (const std::exception& error) {
        planFailure = describe(error);
    }
    if (!self)
        co_return;
    if (planFailure) {
        failStage(jobID, *planFailure);
        co_return;
    }
    if (!pipelineMayContinue(jobID)) {
        // Files the planner wrote after a cancel or a newer start removed the folder.
        removeWorkFolder(jobID);
        co_return;
    }
    if (plan.isEmpty()) {
        failStage(jobID, TranscriptionError::parseError(u"번역할 VAD 청크를 만들지 못했습니다"_s).localizedDescription());
        co_return;
    }

    // Used without a null test: `pipelineMayContinue` has just confirmed the job, and nothing
    // suspends in between.
    m_currentJob->chunks = plan;
    setStatus(JobStatus::chunking);
    appendLog(u"번역 청크 생성 완료: "_s + QString::number(plan.size()) + u"개"_s);
    // Must be set before `scheduleChunks`, which returns at once for a job in any other status.
    setStatus(JobStatus::translating);
    scheduleChunks();
}

// ---- exports ---------------------------------------------------------------------------------

QCoro::Task<> SubtitleTranslationViewModel::exportSRT() { return exportCues(QStringLiteral("srt")); }

QCoro::Task<> SubtitleTranslationViewModel::exportWebVTT() { return exportCues(QStringLiteral("vtt")); }

QCoro::Task<> SubtitleTranslationViewModel::exportCues(QString fileExtension)
{
    if (m_translatedCues.isEmpty())
        co_return;
    const QString defaultName = m_currentJob ? m_currentJob->mediaTitle : u"translation"_s;
    // Any extension other than "vtt" gives SubRip text. The text is built before the save
    // suspends, so cues that change meanwhile do not alter what is saved.
    const QString text = fileExtension == u"vtt"_s ? makeWebVTTText(m_translatedCues) : makeSRTText(m_translatedCues);
    QCoro::Task<> saving = saveSubtitleText(text, fileExtension, defaultName);
    co_await std::move(saving);
}

// ---- the chunk window ------------------------------------------------------------------------

void SubtitleTranslationViewModel::scheduleChunks()
{
    // This gate stops a cancelled, failed or merging job from starting further chunks.
    if (!m_currentJob || m_currentJob->status != JobStatus::translating)
        return;
    const int limit = TranslationSettings::maxConcurrent();
    std::shared_ptr<SubtitleTranslationEngine> engine = makeEngine(m_currentJob->vendor);
    // The loop is bounded by a copy because the job can change under it: handlers of the signals
    // below may replace it, and a chunk that ends without suspending comes back in here through
    // `checkJobCompletion`. Hence each round tests `m_currentJob` and the chunk's live status
    // again.
    const QList<SubtitleTranslationChunk> chunks = m_currentJob->chunks;
    for (qsizetype i = 0; i < chunks.size(); ++i) {
        // With a limit of 2 and five pending chunks, the first pass starts chunks 0 and 1 and
        // stops at 2. When one of them ends, the count drops to 1 and the next pass starts chunk
        // 2.
        if (m_runningChunkCount >= limit)
            break;
        if (!m_currentJob || i >= m_currentJob->chunks.size()
            || m_currentJob->chunks[i].status != ChunkStatus::pending)
            continue;
        SubtitleTranslationChunk& chunk = m_currentJob->chunks[i];
        // Marked before the task starts, so a nested pass does not pick the same chunk again.
        chunk.status = ChunkStatus::processing;
        // `updateChunkProgress` accepts only increases, so a value left from an earlier attempt
        // would hide the new one's progress.
        chunk.progress = 0;
        emit currentJobChanged();
        setRunningChunkCount(m_runningChunkCount + 1);
        appendLog(u"청크 #"_s + chunkNumber(chunk.index) + u" 번역 시작"_s);

        auto token = std::make_shared<CancelToken>();
        // Entered before the call below: a chunk that ends at once removes its own entry, and
        // inserting afterwards would leave a finished task listed as running.
        m_chunkTasks.insert(chunk.id, ChunkTask{token});
        // The returned task is not awaited. Its outcome comes back only through `completeChunk` or
        // `failChunk`.
        runChunk(QPointer<SubtitleTranslationViewModel>(this), engine, m_currentJob->chunks[i], *m_currentJob, token);
    }
}

// Static, and tied to the model only by a QPointer, so the model may die while the request runs.
// Chunk and job are copies, and the shared pointer keeps the engine alive until the last task
// using it ends.
QCoro::Task<> SubtitleTranslationViewModel::runChunk(QPointer<SubtitleTranslationViewModel> model,
                                                     std::shared_ptr<SubtitleTranslationEngine> engine,
                                                     SubtitleTranslationChunk chunk, SubtitleTranslationJob job,
                                                     std::shared_ptr<CancelToken> cancelToken)
{
    SubtitleTranslationEngine::ProgressHandler onProgress = [model, chunk](double progress) {
        if (model)
            model->updateChunkProgress(chunk, progress);
    };
    QList<SubtitleCue> result;
    std::optional<QString> failure;
    try {
        QCoro::Task<QList<SubtitleCue>> translating
            = engine->translate(chunk.sourceCues, job.targetLanguage, std::move(onProgress), cancelToken);
        result = co_await std::move(translating);
    } catch (const std::exception& error) {
        failure = describe(error);
    } catch (...) {
        // Nobody awaits this coroutine, so an exception that got out would leave the chunk in
        // processing, and `checkJobCompletion` would wait for it without end.
        failure = TranscriptionError::processError(u"알 수 없는 오류"_s).localizedDescription();
    }
    if (!model)
        co_return;
    if (failure)
        model->failChunk(chunk, *failure);
    else
        model->completeChunk(chunk, result);
}

void SubtitleTranslationViewModel::updateChunkProgress(const SubtitleTranslationChunk& chunk, double progress)
{
    // Reported from inside the engine's call: applied on a later turn, as a separate step.
    QPointer<SubtitleTranslationViewModel> self(this);
    // Only the id is captured; the caller's chunk may be gone when the queued step runs, and the
    // id finds nothing if the job was replaced meanwhile.
    const QUuid chunkID = chunk.id;
    QMetaObject::invokeMethod(
        this,
        [self, chunkID, progress] {
            if (!self || !self->m_currentJob)
                return;
            SubtitleTranslationChunk* current = self->m_currentJob->chunk(chunkID);
            // Progress only rises: 0.3 after 0.4 is dropped, as is a late 0.9 once completion has
            // set 1.0. Written as a negated comparison, the test rejects NaN as well.
            if (!current || !(progress > current->progress))
                return;
            current->progress = progress;
            emit self->currentJobChanged();
        },
        Qt::QueuedConnection);
}

void SubtitleTranslationViewModel::completeChunk(const SubtitleTranslationChunk& chunk,
                                                 const QList<SubtitleCue>& translatedCues)
{
    if (!m_currentJob)
        return;
    // Looked up by id, so a result for a replaced job finds no chunk and does not lower the new
    // job's running count.
    SubtitleTranslationChunk* current = m_currentJob->chunk(chunk.id);
    if (!current)
        return;
    current->status = ChunkStatus::completed;
    current->progress = 1.0;
    current->translatedCues = translatedCues;
    // Read before the signal, whose handlers may replace the job and leave `current` dangling.
    const int index = current->index;
    emit currentJobChanged();
    // After a cancel the count is already 0 while tasks of the same job still report; the clamp
    // then gives max(0, 0 - 1) = 0.
    setRunningChunkCount(std::max<qint64>(0, m_runningChunkCount - 1));
    m_chunkTasks.remove(chunk.id);
    appendLog(u"청크 #"_s + chunkNumber(index) + u" 완료"_s);
    // Last, so that the slot is already free when this leads to `scheduleChunks`.
    checkJobCompletion();
}

// A failure frees the slot just as a success does and the remaining chunks go on; whether the
// whole job fails is decided in `checkJobCompletion`.
void SubtitleTranslationViewModel::failChunk(const SubtitleTranslationChunk& chunk, const QString& errorDescription)
{
    if (!m_currentJob)
        return;
    SubtitleTranslationChunk* current = m_currentJob->chunk(chunk.id);
    if (!current)
        return;
    current->status = ChunkStatus::failed;
    current->errorMessage = errorDescription;
    const int index = current->index;
    emit currentJobChanged();
    setRunningChunkCount(std::max<qint64>(0, m_runningChunkCount - 1));
    m_chunkTasks.remove(chunk.id);
    appendLog(u"청크 #"_s + chunkNumber(index) + u" 실패: "_s + errorDescription);
    checkJobCompletion();
}

// Runs after each chunk ends. The order matters: pending chunks refill the window, running ones
// mean waiting, and only when neither is left is the result judged. Completed, failed, completed
// thus goes on to merging with the cues of two chunks.
void SubtitleTranslationViewModel::checkJobCompletion()
{
    if (!m_currentJob || m_currentJob->status != JobStatus::translating)
        return;
    const QList<SubtitleTranslationChunk>& chunks = m_currentJob->chunks;
    const auto has = [&chunks](ChunkStatus status) {
        return std::any_of(chunks.begin(), chunks.end(),
                           [status](const SubtitleTranslationChunk& c) { return c.status == status; });
    };
    if (has(ChunkStatus::pending)) {
        scheduleChunks();
        return;
    }
    if (has(ChunkStatus::processing))
        return;
    // `all_of` is true for an empty list, so a job without chunks would count as failed;
    // `startTranslation` refuses an empty plan before it gets here.
    const bool allFailed = std::all_of(chunks.begin(), chunks.end(), [](const SubtitleTranslationChunk& c) {
        return c.status == ChunkStatus::failed;
    });
    if (allFailed) {
        setStatus(JobStatus::failed);
        setErrorMessage(u"모든 번역 청크 처리에 실패했습니다"_s);
        return;
    }
    finalizeJob();
}

void SubtitleTranslationViewModel::finalizeJob()
{
    if (!m_currentJob)
        return;
    // Merging works on a copy, so handlers of the signals below cannot change the chunks while
    // they are being read.
    const SubtitleTranslationJob job = *m_currentJob;
    // Leaving the translating status also makes `scheduleChunks` and `checkJobCompletion` return
    // early from here on.
    setStatus(JobStatus::merging);
    appendLog(u"번역 결과 병합 시작"_s);

    QList<SubtitleCue> merged;
    for (const SubtitleTranslationChunk& chunk : job.chunks)
        if (chunk.status == ChunkStatus::completed)
            merged.append(chunk.translatedCues);
    // Cues of 2.0-3.0, 1.0-4.0 and 1.0-2.0 come out as 1.0-2.0, 1.0-4.0, 2.0-3.0. Being stable,
    // the sort leaves cues with equal times in chunk order.
    std::stable_sort(merged.begin(), merged.end(), [](const SubtitleCue& a, const SubtitleCue& b) {
        if (a.startTime != b.startTime)
            return a.startTime < b.startTime;
        return a.endTime < b.endTime;
    });
    // Published before the save, so the cues are there even when writing the file fails.
    setTranslatedCues(merged);
    const QList<QUrl> saved = autoSaveTranslatedSubtitles(merged, job.mediaURL, job.targetLanguage);
    setGeneratedSubtitleFiles(saved);
    // A local media file always gets its file: none means the save failed (its error is set).
    // The job then ends failed at its last step; the cues stay for Apply and the save panel.
    if (job.mediaURL.isLocalFile() && saved.isEmpty()) {
        setStatus(JobStatus::failed);
    } else {
        setStatus(JobStatus::completed);
        appendLog(u"번역 완료: "_s + QString::number(merged.size()) + u"개 자막"_s);
    }
    removeTemporaryFolder();
}

QList<QUrl> SubtitleTranslationViewModel::autoSaveTranslatedSubtitles(const QList<SubtitleCue>& cues,
                                                                      const QUrl& mediaURL,
                                                                      SubtitleTranslationLanguage language)
{
    if (!mediaURL.isLocalFile())
        return {};
    const QString code = rawValue(language).trimmed();
    const QFileInfo media(mediaURL.toLocalFile());
    // Only the last suffix is dropped: for movie.part1.mkv and a code of "en" the name is
    // movie.part1-en.srt.
    const QString path = media.dir().filePath(media.completeBaseName() + u'-' + code + u".srt"_s);
    // Without a job the null id serves as key, so files saved that way share one entry in
    // `m_writtenFiles`.
    const QUuid jobID = m_currentJob ? m_currentJob->id : QUuid();

    // The empty list returned here is what `finalizeJob` takes as a failed save when the media is
    // local.
    const auto fail = [this](const QString& description) {
        setErrorMessage(tr3(u"Auto-save of the translated subtitles failed: "_s, u"번역 자막 파일 자동 저장 실패: "_s,
                            u"翻訳字幕ファイルの自動保存に失敗しました: "_s)
                        + description);
        appendLog(u"자동 저장 실패: "_s + description);
        return QList<QUrl>{};
    };

    // What an earlier save that was killed left beside the media.
    StoredFile::removeStaleTemporaries(path);
    // Stays empty unless this call makes a backup, so the failure path restores only what was
    // moved here. After a retry the same job saves again; its path is then in `m_writtenFiles` and
    // its own file is replaced without a backup.
    QString backupMade;
    // A file of that name that this job did not write (the user's own movie-en.srt, or an
    // earlier job's result) is kept under a backup name rather than replaced.
    if (pathIsTaken(path) && !isRealDirectory(path) && !m_writtenFiles.value(jobID).contains(path)) {
        FileSystemError backupFailure;
        // If no backup can be made the save ends here, before anything is written to the path.
        const QString backup = StoredFile::keepAsBackup(path, &backupFailure);
        if (backup.isEmpty())
            return fail(backupFailure.message);
        backupMade = backup;
        appendLog(u"기존 자막 파일을 백업함: "_s + QFileInfo(backup).fileName());
    }

    FileSystemError failure;
    if (!StoredFile::replace(path, makeSRTText(cues).toUtf8(), &failure)) {
        // The user's file goes back where it was.
        if (!backupMade.isEmpty() && StoredFile::restoreBackup(backupMade, path))
            appendLog(u"기존 자막 파일을 복원함: "_s + QFileInfo(path).fileName());
        return fail(failure.message);
    }
    // Recorded only after a successful write, since the entry exempts the path from being backed
    // up on this job's next save.
    m_writtenFiles[jobID].insert(path);
    appendLog(u"자동 저장 완료: "_s + QFileInfo(path).fileName());
    return {QUrl::fromLocalFile(path)};
}

// Also works on a job that has already ended: it returns to translating, the other chunks keep
// their results, and `finalizeJob` merges and saves everything again.
void SubtitleTranslationViewModel::retryChunk(const QUuid& chunkID)
{
    if (!m_currentJob)
        return;
    SubtitleTranslationChunk* chunk = m_currentJob->chunk(chunkID);
    if (!chunk)
        return;
    chunk->status = ChunkStatus::pending;
    chunk->progress = 0;
    chunk->errorMessage.reset();
    chunk->translatedCues.clear();
    // Assigned directly instead of through `setStatus`, so one signal announces the chunk and the
    // job together.
    m_currentJob->status = JobStatus::translating;
    emit currentJobChanged();
    // If the window is full the chunk simply stays pending, and a later `checkJobCompletion` picks
    // it up.
    scheduleChunks();
}
