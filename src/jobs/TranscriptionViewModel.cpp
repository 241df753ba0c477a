/*
 * Holds the observable state of subtitle generation and does a job's closing work, while a
 * pipeline object prepares jobs and a scheduler object runs their chunks, both working on the
 * state kept here. When the chunks have ended, finalizeJob collects their cues on the media's
 * timeline, drops the copies that overlapping chunks produce, refines the boundaries and saves the
 * files. Files of other origin at the target names are first moved to backups and put back if
 * saving fails. cancelJob stops the work through the registered tokens and also runs before a new
 * job starts. The job's temporary folder outlives finalizeJob while failed chunks may be retried.
 */
#include "jobs/TranscriptionViewModel.h"

#include "ai/EngineFactory.h"
#include "jobs/TranscriptionChunkScheduler.h"
#include "jobs/TranscriptionJobPipeline.h"

#include "core/DescribedError.h"
#include "core/ItemUuid.h"
#include "core/LocalizationManager.h"
#include "core/LocalizedText.h"
#include "jobs/CueBoundaryRefinement.h"
#include "jobs/PlatformFailure.h"
#include "jobs/SubtitleTextWriter.h"
#include "jobs/TranscriptionArtifacts.h"
#include "jobcontracts/TranscriptionResponseItem.h"
#include "jobcontracts/TranscriptionSettings.h"
#include "platform/JobWorkFolder.h"
#include "platform/StoredFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTime>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// English is also the fallback for a value outside the listed cases. The literals are UTF-8, hence
// fromUtf8.
QString inLanguage(const char* english, const char* korean, const char* japanese)
{
    switch (LocalizationManager::shared().currentLanguage()) {
    case AppLanguage::korean:
        return QString::fromUtf8(korean);
    case AppLanguage::japanese:
        return QString::fromUtf8(japanese);
    case AppLanguage::english:
        break;
    }
    return QString::fromUtf8(english);
}

QString describe(const std::exception& error)
{
    if (const auto* described = dynamic_cast<const DescribedError*>(&error))
        return described->localizedDescription();
    return QString::fromUtf8(error.what());
}

// strerror returns text in the locale's encoding, hence fromLocal8Bit. The code is a parameter so
// that the caller decides which errno value is reported.
QString systemError(int code, const QString& path)
{
    return path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(code));
}

// The file names the chunk window writes into the log folder.
bool isChunkLogName(const QString& name)
{
    // Four digits or more, because chunk numbers are padded to four and grow beyond that from
    // 10000 on. chunk_0007.response.log and chunk_12345.output.json match; chunk_7.response.log
    // and notes.txt do not, so prepareLogFolder leaves them alone.
    static const QRegularExpression pattern(QStringLiteral(R"(^chunk_\d{4,}\.(output\.json|response\.log)$)"));
    return pattern.match(name).hasMatch();
}

// Compares texts as sequences of Unicode scalars of their composed forms.
int compareTexts(const QString& a, const QString& b)
{
    // Composing first makes an accented letter equal to the same letter followed by a combining
    // accent. UCS-4 gives the order of the scalars themselves; UTF-16 units would put U+1F600,
    // stored as a surrogate pair starting with D83D, before U+FF01. A result of 0 is what the
    // duplicate check takes as equal text.
    const QList<uint> left = a.normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> right = b.normalized(QString::NormalizationForm_C).toUcs4();
    const auto result = std::lexicographical_compare_three_way(left.begin(), left.end(), right.begin(), right.end());
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

}  // namespace

QString rawValue(TranscriptionViewModel::ChunkSelectionOption option)
{
    using O = TranscriptionViewModel::ChunkSelectionOption;
    switch (option) {
    case O::all: return QStringLiteral("all");
    case O::one: return QStringLiteral("one");
    case O::three: return QStringLiteral("three");
    case O::five: return QStringLiteral("five");
    case O::ten: return QStringLiteral("ten");
    }
    return QStringLiteral("all");
}

// No value means no limit, and the pipeline then keeps the whole chunk list. A value outside the
// enum is treated the same way, matching the "all" that rawValue returns for it.
std::optional<int> chunkLimit(TranscriptionViewModel::ChunkSelectionOption option)
{
    using O = TranscriptionViewModel::ChunkSelectionOption;
    switch (option) {
    case O::all: return std::nullopt;
    case O::one: return 1;
    case O::three: return 3;
    case O::five: return 5;
    case O::ten: return 10;
    }
    return std::nullopt;
}

template <>
std::optional<TranscriptionViewModel::ChunkSelectionOption>
fromRawValue<TranscriptionViewModel::ChunkSelectionOption>(const QString& text)
{
    return matchRawValue<TranscriptionViewModel::ChunkSelectionOption>(text);
}

// A new option has to be added here and in the switches of rawValue and chunkLimit; left out of
// those, it would act as "all".
template <>
QList<TranscriptionViewModel::ChunkSelectionOption> allCases<TranscriptionViewModel::ChunkSelectionOption>()
{
    using O = TranscriptionViewModel::ChunkSelectionOption;
    return {O::all, O::one, O::three, O::five, O::ten};
}

// The engine and language choices start from the settings and are changed through the setters
// afterwards. Both helpers are children of this object, so Qt deletes them with it, and both get
// the same engine maker. The callback links them: when the pipeline has stored the chunks in the
// current job, it calls scheduleChunks, which passes to the scheduler.
TranscriptionViewModel::TranscriptionViewModel(QObject* parent)
    : QObject(parent),
      m_selectedEngine(TranscriptionSettings::defaultEngine()),
      m_selectedLanguage(TranscriptionSettings::defaultLanguage())
{
    const TranscriptionEngineMaker maker = [](TranscriptionEngineType type) { return makeEngine(type); };
    m_scheduler = new TranscriptionChunkScheduler(*this, maker, this);
    m_pipeline = new TranscriptionJobPipeline(*this, maker, [this] { scheduleChunks(); }, this);
}

void TranscriptionViewModel::requestTranscription(const QUrl& mediaURL, const QString& title)
{
    m_pipeline->requestTranscription(mediaURL, title);
}
void TranscriptionViewModel::confirmOverwrite() { m_pipeline->confirmOverwrite(); }
void TranscriptionViewModel::cancelOverwrite() { m_pipeline->cancelOverwrite(); }
void TranscriptionViewModel::scheduleChunks() { m_scheduler->scheduleChunks(); }
void TranscriptionViewModel::checkJobCompletion() { m_scheduler->checkJobCompletion(); }
void TranscriptionViewModel::retryChunk(const QUuid& id) { m_scheduler->retryChunk(id); }

// Registered tasks are left alone: each holds the model weakly and records nothing once it
// is gone.
TranscriptionViewModel::~TranscriptionViewModel() = default;

// --- state ---

void TranscriptionViewModel::setCurrentJob(TranscriptionJob job)
{
    // Sends the signal even for an equal job. The save mark belongs to the previous job and is
    // cleared first, so that no observer sees the new job with the old mark.
    m_currentJob = std::move(job);
    m_failedAtSave = false;
    emit currentJobChanged();
}

// Called after a change made through the currentJob pointer. While the status stays failed the
// save mark is kept, so another change to a job that failed at saving does not lose it.
void TranscriptionViewModel::jobChanged()
{
    // A stage that moved the job on (a retried chunk) ends the save failure's standing.
    if (!m_currentJob || m_currentJob->status != TranscriptionJob::JobStatus::failed)
        m_failedAtSave = false;
    emit currentJobChanged();
}

// An equal value is dropped without a signal, as in the setters that follow in this section, so
// repeated writes cause no needless updates in observers.
void TranscriptionViewModel::setTranscriptionCues(const QList<SubtitleCue>& cues)
{
    if (m_transcriptionCues == cues)
        return;
    m_transcriptionCues = cues;
    emit transcriptionCuesChanged();
}

void TranscriptionViewModel::setGeneratedSubtitleFiles(const QList<QUrl>& files)
{
    if (m_generatedSubtitleFiles == files)
        return;
    m_generatedSubtitleFiles = files;
    emit generatedSubtitleFilesChanged();
}

void TranscriptionViewModel::clearConsole()
{
    if (m_consoleLogText.isEmpty())
        return;
    m_consoleLogText.clear();
    emit consoleLogTextChanged();
}

void TranscriptionViewModel::setRunningChunkCount(int count)
{
    // A decrement that arrives after cancelJob has reset the count leaves it at 0 instead of -1.
    count = std::max(count, 0);
    if (m_runningChunkCount == count)
        return;
    m_runningChunkCount = count;
    emit runningChunkCountChanged();
}

void TranscriptionViewModel::setIsProgressSheetVisible(bool visible)
{
    if (m_isProgressSheetVisible == visible)
        return;
    m_isProgressSheetVisible = visible;
    emit isProgressSheetVisibleChanged();
}

void TranscriptionViewModel::setErrorMessage(const std::optional<QString>& message)
{
    if (m_errorMessage == message)
        return;
    m_errorMessage = message;
    emit errorMessageChanged();
}

void TranscriptionViewModel::setIsOverwriteConfirmationVisible(bool visible)
{
    if (m_isOverwriteConfirmationVisible == visible)
        return;
    m_isOverwriteConfirmationVisible = visible;
    emit isOverwriteConfirmationVisibleChanged();
}

void TranscriptionViewModel::setExistingSubtitleFiles(const QList<QUrl>& files)
{
    if (m_existingSubtitleFiles == files)
        return;
    m_existingSubtitleFiles = files;
    emit existingSubtitleFilesChanged();
}

void TranscriptionViewModel::setPendingMediaURL(const std::optional<QUrl>& url)
{
    if (m_pendingMediaURL == url)
        return;
    m_pendingMediaURL = url;
    emit pendingMediaURLChanged();
}

void TranscriptionViewModel::setPendingTitle(const std::optional<QString>& title)
{
    if (m_pendingTitle == title)
        return;
    m_pendingTitle = title;
    emit pendingTitleChanged();
}

void TranscriptionViewModel::setSelectedEngine(TranscriptionEngineType engine)
{
    if (m_selectedEngine == engine)
        return;
    m_selectedEngine = engine;
    emit selectedEngineChanged();
}

void TranscriptionViewModel::setSelectedLanguage(TranscriptionLanguage language)
{
    if (m_selectedLanguage == language)
        return;
    m_selectedLanguage = language;
    emit selectedLanguageChanged();
}

void TranscriptionViewModel::setSelectedChunkSelectionOption(ChunkSelectionOption option)
{
    if (m_selectedChunkSelectionOption == option)
        return;
    m_selectedChunkSelectionOption = option;
    emit selectedChunkSelectionOptionChanged();
}

// --- console, folders, cancel ---

void TranscriptionViewModel::appendLog(const QString& message)
{
    // The console is one growing text with lines such as "[14:03:07] Merge started". The newline
    // goes before a line and not after it, so the text has neither a leading nor a trailing one.
    const QString line = QLatin1Char('[') + QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))
        + QStringLiteral("] ") + message;
    if (m_consoleLogText.isEmpty())
        m_consoleLogText = line;
    else
        m_consoleLogText += QLatin1Char('\n') + line;
    emit consoleLogTextChanged();
}

// For /v/talk.mp4 this is /v/talk_transcription_logs. Other URLs have no folder beside them and
// give an empty URL.
QUrl TranscriptionViewModel::logFolderURL(const QUrl& mediaURL)
{
    if (!mediaURL.isLocalFile())
        return {};
    return QUrl::fromLocalFile(mediaPathWithoutExtension(mediaURL) + QStringLiteral("_transcription_logs"));
}

QString TranscriptionViewModel::notAFolderMessage(const QString& path)
{
    return inLanguage("%1 is not a folder; it was left as it is and no logs are written there",
                      "%1은(는) 폴더가 아닙니다. 그대로 두었으며 로그를 기록하지 않습니다",
                      "%1 はフォルダではありません。そのまま残し、ログは書き込みません")
        .arg(path);
}

// Returns true when a real folder is at the path, creating it if nothing is there. The failure
// text is written just when false is returned. lstat does not follow links, so a link to a folder
// is refused as well.
bool TranscriptionViewModel::ensureLogFolder(const QString& path, QString* failure)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(native.constData(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) {
            *failure = notAFolderMessage(path);
            return false;
        }
        return true;
    }
    // A missing entry is the one error that leads on to mkdir; another one, such as a denied
    // permission, is reported as it is.
    if (errno != ENOENT) {
        *failure = systemError(errno, path);
        return false;
    }
    // The logs hold what was said in the media: for the user alone.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        *failure = systemError(errno, path);
        return false;
    }
    // mkdir may have reported EEXIST because something appeared after the first lstat. Looking
    // again makes sure that it is a folder and not a file or link.
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        *failure = notAFolderMessage(path);
        return false;
    }
    return true;
}

// Leaves an empty log folder as far as chunk logs go, whatever was at the path before: a folder is
// cleaned, a link is removed, anything else is kept and reported. The failure text doubles as the
// stop signal: once it is set, the later steps are skipped. A failure ends in a console line and
// does not stop the job.
void TranscriptionViewModel::prepareLogFolder(const QUrl& mediaURL)
{
    if (!mediaURL.isLocalFile())
        return;
    const QString path = logFolderURL(mediaURL).toLocalFile();
    const QByteArray native = QFile::encodeName(path);
    QString failure;

    struct stat st {};
    if (::lstat(native.constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            // Earlier jobs' chunk logs go; whatever else the user keeps there stays.
            const QDir folder(path);
            // System is needed for links whose target is gone, which Files alone does not list.
            const QStringList names = folder.entryList(QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
            for (const QString& name : names) {
                if (!isChunkLogName(name))
                    continue;
                // Removes a link itself, never its target.
                if (::unlink(QFile::encodeName(folder.filePath(name)).constData()) != 0 && errno != ENOENT) {
                    // The first failure ends the cleaning. Logs not reached yet stay, and the
                    // message names the file that could not be removed.
                    failure = systemError(errno, folder.filePath(name));
                    break;
                }
            }
            // Narrows a folder that already existed to its owner, for example from 0755 to 0700.
            // The mask 07777 covers the setuid, setgid and sticky bits too, so 02700 is also
            // reset. A folder of another user is skipped, since an ordinary user may not change
            // its mode.
            if (failure.isEmpty() && st.st_uid == ::geteuid() && (st.st_mode & 07777) != 0700
                && ::chmod(native.constData(), 0700) != 0)
                failure = systemError(errno, path);
        } else if (S_ISLNK(st.st_mode)) {
            // A link in the way goes; what it points to stays.
            if (::unlink(native.constData()) != 0)
                failure = systemError(errno, path);
        } else {
            // A file of the user's (or anything else that is no folder) is never removed.
            failure = notAFolderMessage(path);
        }
    } else if (errno != ENOENT) {
        failure = systemError(errno, path);
    }

    // Creates the folder when nothing was there or a link has just been removed; for a folder that
    // was cleaned it merely confirms it.
    if (failure.isEmpty())
        ensureLogFolder(path, &failure);
    if (failure.isEmpty())
        appendLog(LocalizedText::logFolderCreated(path));
    else
        appendLog(LocalizedText::logFolderCreationFailed(failure));
}

// The name comes from the job's id, so finalizeJob and removeTemporaryFiles can work the path out
// again instead of storing it. createJobFolder must build the same name.
QString TranscriptionViewModel::jobFolderPath(const TranscriptionJob& job)
{
    return JobWorkFolder::path(QStringLiteral("transcription_") + job.id.toString(QUuid::WithoutBraces));
}

QString TranscriptionViewModel::createJobFolder(const TranscriptionJob& job)
{
    FileSystemError error;
    const QString path = JobWorkFolder::create(QStringLiteral("transcription_") + job.id.toString(QUuid::WithoutBraces), &error);
    // An empty path means failure. The exception reaches the extracting stage of the pipeline,
    // which fails the job with its text.
    if (path.isEmpty())
        throw PlatformFailure(PlatformFailure::posixDomain, error.code, error.message);
    // This entry is what later permits removal: removeTemporaryFiles skips a path that is not in
    // the set.
    m_createdJobFolders.insert(path);
    return path;
}

// Called from cancelJob, finalizeJob and the pipeline's isCurrent, so repeated calls are normal
// and do nothing once the entry is gone.
void TranscriptionViewModel::removeTemporaryFiles()
{
    if (!m_currentJob)
        return;
    const QString path = jobFolderPath(*m_currentJob);
    const QString canonicalParent = QFileInfo(JobWorkFolder::parentPath()).canonicalFilePath();
    // The set holds the path as create returned it, which can differ from jobFolderPath when the
    // parent is reached through a link. If /t/work links to /data/work, both
    // /data/work/transcription_x and /t/work/transcription_x are tried.
    const QString made = canonicalParent + QLatin1Char('/') + QFileInfo(path).fileName();
    for (const QString& candidate : {made, path}) {
        if (!m_createdJobFolders.contains(candidate))
            continue;
        // Only the real folder made here; a link put in its place is left alone.
        JobWorkFolder::remove(candidate);
        // While the folder is still reported as held, the entry stays, so that a later call can
        // try again.
        if (!JobWorkFolder::isHeld(candidate))
            m_createdJobFolders.remove(candidate);
    }
}

// finalizeJob uses this to decide whether the chunk files must stay for retryChunk.
bool TranscriptionViewModel::hasFailedChunks() const
{
    if (!m_currentJob)
        return false;
    return std::any_of(m_currentJob->chunks.begin(), m_currentJob->chunks.end(), [](const TranscriptionChunk& chunk) {
        return chunk.status == TranscriptionChunk::ChunkStatus::failed;
    });
}

void TranscriptionViewModel::cancelJob()
{
    // Cancelling may run code that touches the maps; take them first.
    const auto tasks = std::exchange(m_chunkTasks, {});
    // Signals the chunk work and then the tickers to stop; an entry without a token is passed
    // over. The counters are reset afterwards, so they describe an idle window by the time the
    // status changes.
    for (const auto& token : tasks)
        if (token)
            token->cancel();
    const auto tickers = std::exchange(m_chunkProgressTasks, {});
    for (const auto& token : tickers)
        if (token)
            token->cancel();
    m_chunkReportedProgress.clear();
    m_chunkProgressStartDates.clear();
    setRunningChunkCount(0);

    // A completed job keeps its status, so starting the next job does not turn a finished one into
    // a cancelled one. A failed job does become cancelled.
    if (m_currentJob && m_currentJob->status != TranscriptionJob::JobStatus::completed) {
        m_currentJob->status = TranscriptionJob::JobStatus::cancelled;
        m_failedAtSave = false;
        emit currentJobChanged();
        appendLog(inLanguage("User cancelled the job", "사용자가 작업을 취소함", "ユーザーがジョブをキャンセルしました"));
    }
    // Runs for a completed job too: chunk files that finalizeJob kept for a retry go at this
    // point.
    removeTemporaryFiles();
}

// --- merging and finalisation ---

void TranscriptionViewModel::setStatus(TranscriptionJob::JobStatus status)
{
    if (!m_currentJob)
        return;
    m_currentJob->status = status;
    // Because the mark is cleared here, finalizeJob sets the failed status of an unsuccessful save
    // by hand instead of calling this method.
    m_failedAtSave = false;
    emit currentJobChanged();
}

void TranscriptionViewModel::finalizeJob()
{
    setStatus(TranscriptionJob::JobStatus::merging);
    appendLog(inLanguage("Merge started", "병합 시작", "統合開始"));
    if (!m_currentJob)
        return;

    // The manifest is optional: without it the chunks' own ranges are used and nothing snaps.
    std::optional<TranscriptionChunkManifest> manifest;
    {
        QFile file(jobFolderPath(*m_currentJob) + QStringLiteral("/chunks/meta.json"));
        if (file.open(QIODevice::ReadOnly))
            manifest = TranscriptionChunkManifest::decode(file.readAll());
    }
    // Looked up by chunk index and not by list position, because a job limited to its first chunks
    // can have fewer chunks than the manifest has rows. If an index occurred twice, the later row
    // would count.
    QMap<int, TranscriptionChunkMetadata> metadataByIndex;
    if (manifest)
        for (const TranscriptionChunkMetadata& row : manifest->chunks)
            metadataByIndex.insert(row.index, row);

    const QList<MergedCueCandidate> candidates = collectMergedCandidates(*m_currentJob, metadataByIndex);
    // Compares neighbours, so it depends on the sorted order that collectMergedCandidates returns.
    QList<SubtitleCue> cues = removeDuplicateCandidates(candidates);
    // A stable sort, so cues with the same start and end keep the order the candidates gave them.
    std::stable_sort(cues.begin(), cues.end(), [](const SubtitleCue& a, const SubtitleCue& b) {
        if (a.startTime != b.startTime)
            return a.startTime < b.startTime;
        return a.endTime < b.endTime;
    });

    setStatus(TranscriptionJob::JobStatus::refining);
    appendLog(inLanguage("VAD refinement started", "VAD 후보정 시작", "VAD後補正開始"));
    const QList<SubtitleCue> refined = SileroVAD::refineCueBoundaries(
        cues, manifest ? manifest->vadSegments : QList<VADSegment>{}, refinementTolerance);
    setTranscriptionCues(refined);

    // Copies: saving logs, and a console observer must not see the job half-read.
    const QString title = m_currentJob->mediaTitle;
    const QUrl mediaURL = m_currentJob->mediaURL;
    const QList<QUrl> saved = saveArtifacts(title, refined, mediaURL, manifest);
    setGeneratedSubtitleFiles(saved);

    // A local media file always gets its files: none means the save failed (its error is set).
    // The job then ends failed at its last step; the cues stay for Apply and the save panel.
    const bool saveFailed = mediaURL.isLocalFile() && saved.isEmpty();
    if (saveFailed && m_currentJob) {
        // Set before the change is told, so the sheet marks the save step on its first redraw.
        m_currentJob->status = TranscriptionJob::JobStatus::failed;
        m_failedAtSave = true;
        emit currentJobChanged();
    } else {
        setStatus(TranscriptionJob::JobStatus::completed);
    }
    if (!saveFailed)
        appendLog(LocalizedText::jobComplete(refined.size()));
    // A retried chunk needs its audio file again, so the job folder stays while a chunk is failed.
    // Without failed chunks it goes even after an unsuccessful save, since the cues are held in
    // memory.
    if (hasFailedChunks())
        appendLog(inLanguage("Retaining temp chunk files for retry", "실패한 청크 재시도를 위해 임시 청크 파일 유지",
                             "失敗したチャンクの再試行のため一時ファイルを保持"));
    else
        removeTemporaryFiles();
}

QList<TranscriptionViewModel::MergedCueCandidate>
TranscriptionViewModel::collectMergedCandidates(const TranscriptionJob& job,
                                                const QMap<int, TranscriptionChunkMetadata>& metadataByIndex)
{
    QList<MergedCueCandidate> candidates;
    for (const TranscriptionChunk& chunk : job.chunks) {
        if (chunk.status != TranscriptionChunk::ChunkStatus::completed)
            continue;
        // The chunk's own ranges are the starting values; a manifest row with the same index
        // replaces the four of them together.
        double coreStart = chunk.coreStartTime, coreEnd = chunk.coreEndTime;
        double sourceStart = chunk.sourceStartTime, sourceEnd = chunk.sourceEndTime;
        if (const auto row = metadataByIndex.constFind(chunk.index); row != metadataByIndex.constEnd()) {
            coreStart = row->startTime;
            coreEnd = row->endTime;
            sourceStart = double(row->sourceStartTimeMS) / 1000.0;
            sourceEnd = double(row->sourceEndTimeMS) / 1000.0;
        }
        // The length of the chunk's audio in seconds. A reversed range gives 0, and then the chunk
        // contributes no cues, because no end can lie after its start.
        const double window = std::max(sourceEnd - sourceStart, 0.0);
        for (const SubtitleCue& cue : chunk.resultCues) {
            if (cue.endTime <= 0)
                continue;
            // Engine times count from the start of the chunk's audio and are cut to its length.
            // With a source range of 55 to 120 the window is 65: a cue from -0.5 to 3 becomes 55
            // to 58, one from 63 to 70 becomes 118 to 120, and one from 66 to 70 shrinks to
            // nothing and is dropped.
            const double start = cue.startTime <= 0 ? 0 : std::min(cue.startTime, window);
            const double end = std::min(cue.endTime, window);
            if (end <= start)
                continue;
            SubtitleCue moved{ItemUuid::make(), sourceStart + start, sourceStart + end, cue.text, cue.speaker};
            const double mid = (moved.startTime + moved.endTime) * 0.5;
            // Measures how far the cue's middle lies outside the chunk's core range, 0 being
            // inside or on an edge. With a core of 60 to 120, a middle of 119 gives 0 and a middle
            // of 122 gives min(2, 62) = 2.
            const double distance = (coreStart <= mid && mid <= coreEnd)
                ? 0.0
                : std::min(std::abs(mid - coreEnd), std::abs(mid - coreStart));
            candidates.append({std::move(moved), chunk.index, distance});
        }
    }
    // Text is compared before the chunk index so that, among cues with identical times, copies of
    // the same text end up next to each other, as the duplicate removal needs. The index settles
    // what is left, which makes the order repeatable.
    std::stable_sort(candidates.begin(), candidates.end(), [](const MergedCueCandidate& a, const MergedCueCandidate& b) {
        if (a.cue.startTime != b.cue.startTime)
            return a.cue.startTime < b.cue.startTime;
        if (a.cue.endTime != b.cue.endTime)
            return a.cue.endTime < b.cue.endTime;
        if (const int order = compareTexts(normalizedCueText(a.cue.text), normalizedCueText(b.cue.text)); order != 0)
            return order < 0;
        return a.chunkIndex < b.chunkIndex;
    });
    return candidates;
}

// Used for comparing alone; the cue keeps its text as received. "  Hello   World " and "hello
// world" come out equal.
QString TranscriptionViewModel::normalizedCueText(const QString& text)
{
    return text.simplified().toLower();
}

QList<SubtitleCue> TranscriptionViewModel::removeDuplicateCandidates(const QList<MergedCueCandidate>& candidates)
{
    QList<MergedCueCandidate> kept;
    for (const MergedCueCandidate& candidate : candidates) {
        if (kept.isEmpty()) {
            kept.append(candidate);
            continue;
        }
        MergedCueCandidate& last = kept.last();
        // A copy must have the same normalized text and lie within the tolerance at both its start
        // and its end, so a phrase really spoken twice in a row stays twice when its times are
        // further apart.
        const bool duplicate = compareTexts(normalizedCueText(candidate.cue.text), normalizedCueText(last.cue.text)) == 0
            && std::abs(candidate.cue.startTime - last.cue.startTime) <= overlapDedupeTolerance
            && std::abs(candidate.cue.endTime - last.cue.endTime) <= overlapDedupeTolerance;
        if (!duplicate) {
            kept.append(candidate);
            continue;
        }
        // The copy nearer to its own chunk's core wins. With cores of 60 to 120 and 120 to 180, a
        // middle of 122 is 2 away from the first and 0 from the second, so the second chunk's copy
        // replaces the kept one. A middle of exactly 120 is 0 for both, and then the higher chunk
        // index wins.
        if (candidate.ownerDistance < last.ownerDistance
            || (candidate.ownerDistance == last.ownerDistance && candidate.chunkIndex > last.chunkIndex))
            last = candidate;
    }
    QList<SubtitleCue> cues;
    cues.reserve(kept.size());
    for (const MergedCueCandidate& candidate : kept)
        cues.append(candidate.cue);
    return cues;
}

void TranscriptionViewModel::restoreBackups(const QList<QPair<QString, QString>>& backups)
{
    // The pairs hold the original path first and the backup second, as saveArtifacts appends them;
    // restoreBackup takes them the other way round.
    for (const auto& [path, backup] : backups)
        // Only into an empty place: a file this job did write stays, its backup too.
        if (StoredFile::restoreBackup(backup, path))
            appendLog(inLanguage("Existing file restored: ", "기존 파일을 복원함: ", "既存のファイルを復元: ")
                      + QFileInfo(path).fileName());
}

// Returns the files written, or an empty list when nothing was saved. finalizeJob tells the two
// empty cases apart by the URL: for a local file an empty list means failure, and the error
// message has been set here.
QList<QUrl> TranscriptionViewModel::saveArtifacts(const QString& mediaTitle, const QList<SubtitleCue>& cues,
                                                  const QUrl& mediaURL,
                                                  const std::optional<TranscriptionChunkManifest>& manifest)
{
    if (!mediaURL.isLocalFile())
        return {};
    TranscriptionChunkManifest chunkManifest;
    if (manifest) {
        chunkManifest = *manifest;
    } else {
        // Without a manifest the metadata file still gets one, holding the version and the
        // configured chunk duration.
        chunkManifest.version = 2;
        chunkManifest.targetChunkDuration = TranscriptionSettings::chunkDurationSeconds();
    }

    TranscriptionMetaJSONArtifact meta;
    meta.mediaTitle = mediaTitle;
    meta.mediaURL = mediaURL.toLocalFile();
    meta.generatedAt = artifactTimestamp();
    meta.chunkManifest = chunkManifest;
    for (const SubtitleCue& cue : cues)
        meta.alignedSubtitles.append(TranscriptionResponseItem::fromCue(cue));
    const FullSubtitleJSONArtifact full(mediaTitle, mediaURL, cues);

    // A file at one of the names that this job did not write (the user's own talk.srt, a link,
    // an earlier job's result) is kept under a backup name rather than replaced; should the
    // writing fail, each goes back where it was.
    const QString base = mediaPathWithoutExtension(mediaURL);
    const QUuid jobID = m_currentJob ? m_currentJob->id : QUuid();
    // The set of written files belongs to one job. When a retried chunk leads to a second save of
    // the same job, the files of the first save are in the set and are replaced without a backup;
    // for another job the set starts empty.
    if (m_artifactsJobID != jobID) {
        m_artifactsJobID = jobID;
        m_writtenArtifacts.clear();
    }
    QList<QPair<QString, QString>> backups;
    // This application's own files of an earlier job, untouched since, are simply replaced.
    const QList<QString> ownEarlier = unchangedEarlierOutputs(mediaURL);
    for (const char* extension : {".meta.json", ".full_subtitle.json", ".srt"}) {
        const QString path = base + QLatin1String(extension);
        // What an earlier save that was killed left beside the media.
        StoredFile::removeStaleTemporaries(path);
        struct stat st {};
        if (m_writtenArtifacts.contains(path) || ownEarlier.contains(path)
            || ::lstat(QFile::encodeName(path).constData(), &st) != 0 || S_ISDIR(st.st_mode))
            continue;
        FileSystemError failure;
        const QString backup = StoredFile::keepAsBackup(path, &failure);
        // If one file cannot be kept, nothing is written: the files already moved aside go back to
        // their names and the save ends as failed.
        if (backup.isEmpty()) {
            restoreBackups(backups);
            setErrorMessage(LocalizedText::subtitleAutoSaveFailed(failure.message));
            appendLog(LocalizedText::autoSaveFailed(failure.message));
            return {};
        }
        backups.append({path, backup});
        appendLog(inLanguage("Existing file kept as ", "기존 파일을 백업함: ", "既存のファイルをバックアップ: ")
                  + QFileInfo(backup).fileName());
    }

    try {
        int skipped = 0;
        const QList<QUrl> files = writeTranscriptionArtifacts(mediaURL, meta, full, &skipped);
        // Recorded after the writing has succeeded, so that a later save of this job recognises
        // these files as its own.
        for (const QUrl& file : files)
            m_writtenArtifacts.insert(file.toLocalFile());
        QStringList names;
        for (const QUrl& file : files)
            names << QFileInfo(file.toLocalFile()).fileName();
        appendLog(LocalizedText::jsonSRTSaved(names.join(QStringLiteral(", "))));
        if (skipped > 0)
            appendLog(inLanguage("Subtitles left out of the SRT (unreadable time or empty text): ",
                                 "SRT에서 제외된 자막 (시간 형식 오류 또는 빈 텍스트): ",
                                 "SRTから除外した字幕（時間形式エラーまたは空のテキスト）: ")
                      + QString::number(skipped));
        return files;
    } catch (const std::exception& error) {
        // The files moved aside go back before the error is shown, so the message appears when the
        // user's files are already restored where their places were empty.
        restoreBackups(backups);
        const QString description = describe(error);
        setErrorMessage(LocalizedText::subtitleAutoSaveFailed(description));
        appendLog(LocalizedText::autoSaveFailed(description));
        return {};
    }
}

// The parameters are taken by value because a coroutine may outlive its caller's arguments. The
// suggested name is copied before the suspension too, so a job that starts while the user is
// choosing a place does not change it.
QCoro::Task<> TranscriptionViewModel::exportText(QString text, QString fileExtension)
{
    const QString name = m_currentJob ? m_currentJob->mediaTitle : QStringLiteral("transcription");
    co_await saveSubtitleText(std::move(text), std::move(fileExtension), name);
}

QCoro::Task<> TranscriptionViewModel::exportSRT()
{
    if (m_transcriptionCues.isEmpty())
        co_return;
    // The text is built before the first suspension, so the export holds the cues as they were
    // when it was asked for.
    QCoro::Task<> saving = exportText(makeSRTText(m_transcriptionCues), QStringLiteral("srt"));
    co_await std::move(saving);
}

// Works as exportSRT does, with the WebVTT text and its extension; without cues it ends before
// exportText is reached.
QCoro::Task<> TranscriptionViewModel::exportWebVTT()
{
    if (m_transcriptionCues.isEmpty())
        co_return;
    QCoro::Task<> saving = exportText(makeWebVTTText(m_transcriptionCues), QStringLiteral("vtt"));
    co_await std::move(saving);
}
