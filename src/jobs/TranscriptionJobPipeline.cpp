/*
 * Takes a media file from the user's request to a list of audio chunks ready for transcription. A
 * request either starts at once or leaves its URL and title in the view model until the overwrite
 * question is answered. One coroutine then carries the job through its stages, passing results
 * along as locals: the extracted audio feeds speech detection, and the segments found feed the
 * splitter. After a suspension it tests first that the pipeline object still exists and then that
 * its job is still current. Stage errors end in failJob; success stores the chunks in the job and
 * calls the start callback.
 */
#include "jobs/TranscriptionJobPipeline.h"

#include "core/DescribedError.h"
#include "core/LocalizationManager.h"
#include "core/LocalizedText.h"
#include "core/TranscriptionError.h"
#include "jobs/AudioExtractor.h"
#include "jobs/AudioSplitter.h"
#include "jobs/SpeechDetector.h"
#include "jobs/TranscriptionArtifacts.h"
#include "jobs/TranscriptionViewModel.h"
#include "jobcontracts/TranscriptionSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

// A DescribedError supplies its own localized text; other exceptions have just what(), which is
// read as UTF-8 bytes. The pointer form of dynamic_cast gives null on a mismatch instead of
// throwing.
QString describe(const std::exception& error)
{
    if (const auto* described = dynamic_cast<const DescribedError*>(&error))
        return described->localizedDescription();
    return QString::fromUtf8(error.what());
}

QString selectedEngineUnavailable()
{
    return tr3(QStringLiteral("Selected engine is unavailable"), QStringLiteral("선택한 엔진을 사용할 수 없습니다"),
               QStringLiteral("選択したエンジンは使用できません"));
}

}  // namespace

TranscriptionJobPipeline::TranscriptionJobPipeline(TranscriptionViewModel& model, TranscriptionEngineMaker makeEngine,
                                                   StartTranscribing startTranscribing, QObject* parent)
    : QObject(parent), m_model(model), m_makeEngine(std::move(makeEngine)),
      m_startTranscribing(std::move(startTranscribing))
{
}

QList<QUrl> TranscriptionJobPipeline::findExistingSubtitleFiles(const QUrl& mediaURL)
{
    if (!mediaURL.isLocalFile())
        return {};
    const QString base = mediaPathWithoutExtension(mediaURL);
    QList<QUrl> found;
    for (const char* extension : {"srt", "vtt", "meta.json", "full_subtitle.json"}) {
        const QString path = base + u'.' + QLatin1String(extension);
        // A link counts as a file, dangling or not: the job would replace it.
        struct stat st {};
        // lstat looks at the link itself, where stat would fail on a dangling one. A path that
        // cannot be examined counts as absent. For /v/talk.mp4 the first path tried is
        // /v/talk.srt.
        if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISDIR(st.st_mode))
            found.append(QUrl::fromLocalFile(path));
    }
    return found;
}

void TranscriptionJobPipeline::requestTranscription(const QUrl& mediaURL, const QString& title)
{
    const QList<QUrl> existing = findExistingSubtitleFiles(mediaURL);
    if (existing.isEmpty()) {
        startJob(mediaURL, title);
        return;
    }
    m_model.setExistingSubtitleFiles(existing);
    m_model.setPendingMediaURL(mediaURL);
    m_model.setPendingTitle(title);
    // Set last, so that an observer of this flag finds the files, URL and title of the question
    // already in place.
    m_model.setIsOverwriteConfirmationVisible(true);
}

void TranscriptionJobPipeline::confirmOverwrite()
{
    // Local copies, because cancelOverwrite empties both values in the model before startJob needs
    // them.
    const std::optional<QUrl> mediaURL = m_model.pendingMediaURL();
    const std::optional<QString> title = m_model.pendingTitle();
    if (!mediaURL || !title)
        return;
    cancelOverwrite();
    startJob(*mediaURL, *title);
}

void TranscriptionJobPipeline::cancelOverwrite()
{
    m_model.setIsOverwriteConfirmationVisible(false);
    m_model.setExistingSubtitleFiles({});
    m_model.setPendingMediaURL(std::nullopt);
    m_model.setPendingTitle(std::nullopt);
}

// A QCoro task starts eagerly, so when this returns runJob has already run up to its first
// suspension: the previous job is cancelled and the new one is the model's current job, unless the
// object was gone.
void TranscriptionJobPipeline::startJob(const QUrl& mediaURL, const QString& title)
{
    // Detached: the pipeline stops at its next check once a newer job replaced this one.
    runJob(QPointer<TranscriptionJobPipeline>(this), mediaURL, title);
}

bool TranscriptionJobPipeline::isCurrent(const QUuid& jobID)
{
    const TranscriptionJob* job = m_model.currentJob();
    // Has to come before the cancelled test: removeTemporaryFiles works on whatever job is
    // current, which after a replacement would be the newer job and its folder.
    if (!job || job->id != jobID)
        return false;
    if (job->status == TranscriptionJob::JobStatus::cancelled) {
        // Cancelled while a stage ran: what that stage wrote since the cancel goes too.
        m_model.removeTemporaryFiles();
        return false;
    }
    return true;
}

void TranscriptionJobPipeline::setStatus(TranscriptionJob::JobStatus status)
{
    if (TranscriptionJob* job = m_model.currentJob()) {
        job->status = status;
        m_model.jobChanged();
    }
}

// Does the isCurrent check itself, so runJob can hand over an error without checking first. The
// job folder is left in place; the cancelJob at the start of the next runJob takes care of it.
void TranscriptionJobPipeline::failJob(const QUuid& jobID, const QString& description)
{
    // An error of a job that was replaced or cancelled meanwhile belongs to nobody.
    if (!isCurrent(jobID))
        return;
    setStatus(TranscriptionJob::JobStatus::failed);
    m_model.setErrorMessage(description);
    m_model.appendLog(LocalizedText::jobFailed(description));
}

QCoro::Task<> TranscriptionJobPipeline::runJob(QPointer<TranscriptionJobPipeline> self, QUrl mediaURL, QString title)
{
    if (!self)
        co_return;
    // A plain pointer kept across suspensions. It is usable just as long as the pipeline lives, so
    // self is tested after a co_await before model is touched again.
    TranscriptionViewModel* model = &self->m_model;

    // Validating.
    model->cancelJob();
    TranscriptionJob created;
    created.mediaTitle = title;
    created.mediaURL = mediaURL;
    created.engine = model->selectedEngine();
    created.language = model->selectedLanguage();
    created.status = TranscriptionJob::JobStatus::validating;
    const QUuid jobID = created.id;
    // Must follow cancelJob, which acts on the current job: called after this line it would mark
    // the new job as cancelled.
    model->setCurrentJob(created);
    model->setIsProgressSheetVisible(true);
    model->setErrorMessage(std::nullopt);
    model->setTranscriptionCues({});
    model->setGeneratedSubtitleFiles({});
    model->clearConsole();
    // Comes after clearConsole because it logs its outcome, and that line belongs to the new job's
    // console.
    model->prepareLogFolder(mediaURL);
    model->appendLog(tr3(QStringLiteral("Subtitle generation started"), QStringLiteral("자막 생성 작업 시작"),
                        QStringLiteral("字幕生成ジョブ開始")));
    // This engine serves for the configuration check and prepare() and is not handed on: the start
    // callback takes no arguments, and the scheduler has a maker of its own.
    const std::shared_ptr<TranscriptionEngine> engine = self->m_makeEngine ? self->m_makeEngine(created.engine) : nullptr;
    model->appendLog(LocalizedText::engineCheck(rawValue(created.engine), displayName(created.language)));
    if (!engine || !engine->isConfigured()) {
        const std::optional<QString> message = engine ? engine->configurationMessage() : std::nullopt;
        self->failJob(jobID, TranscriptionError::invalidConfiguration(message.value_or(selectedEngineUnavailable()))
                                 .localizedDescription());
        co_return;
    }
    model->appendLog(tr3(QStringLiteral("Preparing engine"), QStringLiteral("엔진 준비 시작"),
                        QStringLiteral("エンジン準備開始")));

    // Carries the error text out of the catch block, since self must be tested before failJob can
    // be called through it.
    std::optional<QString> failure;
    try {
        QCoro::Task<> preparing = engine->prepare();
        co_await preparing;
    } catch (const std::exception& error) {
        failure = describe(error);
    }
    if (!self)
        co_return;
    if (failure) {
        self->failJob(jobID, *failure);
        co_return;
    }

    // Extracting. A pipeline that a newer job replaced while its engine prepared says nothing
    // more: its line would land in the newer job's console.
    if (!self->isCurrent(jobID))
        co_return;
    model->appendLog(tr3(QStringLiteral("Engine ready"), QStringLiteral("엔진 준비 완료"),
                        QStringLiteral("エンジン準備完了")));
    self->setStatus(TranscriptionJob::JobStatus::extracting);
    model->appendLog(tr3(QStringLiteral("Audio extraction started"), QStringLiteral("오디오 추출 시작"),
                        QStringLiteral("オーディオ抽出開始")));
    QString jobFolder;
    QUrl audioURL;
    try {
        jobFolder = model->createJobFolder(*model->currentJob());
        audioURL = QUrl::fromLocalFile(QDir(jobFolder).filePath(QStringLiteral("audio.wav")));
        // The audio and its chunks must fit before the extraction starts filling the disk.
        QCoro::Task<> checking = AudioExtractor::requireSpaceForJob(mediaURL, jobFolder);
        co_await checking;
        // The progress of the extraction is not shown: the job stays at its extracting level.
        QCoro::Task<> extracting = AudioExtractor::extractAudio(mediaURL, audioURL, {});
        co_await extracting;
    } catch (const std::exception& error) {
        failure = describe(error);
    }
    if (!self)
        co_return;
    if (failure) {
        self->failJob(jobID, *failure);
        co_return;
    }

    // Analyzing.
    if (!self->isCurrent(jobID))
        co_return;
    self->setStatus(TranscriptionJob::JobStatus::analyzing);
    model->appendLog(tr3(QStringLiteral("VAD analysis started"), QStringLiteral("VAD 분석 시작"),
                        QStringLiteral("VAD分析開始")));
    QList<VADSegment> segments;
    try {
        // This call does not suspend, so self needs no new test and the catch block can call
        // failJob directly.
        segments = SileroVAD::detectSpeechSegments(audioURL, kMergeGap, kMaxSegmentDuration);
    } catch (const std::exception& error) {
        self->failJob(jobID, describe(error));
        co_return;
    }

    // Chunking.
    model->appendLog(LocalizedText::vadAnalysisComplete(segments.size()));
    if (!self->isCurrent(jobID))
        co_return;
    self->setStatus(TranscriptionJob::JobStatus::chunking);
    model->appendLog(LocalizedText::chunkCreationStarted(TranscriptionSettings::chunkDurationSeconds()));
    QList<SplitChunkResult> results;
    try {
        // finalizeJob later reads meta.json from a folder of this name inside the job folder, so
        // the two names must stay the same.
        const QUrl chunksFolder = QUrl::fromLocalFile(QDir(jobFolder).filePath(QStringLiteral("chunks")));
        QCoro::Task<QList<SplitChunkResult>> splitting = SileroVAD::splitAudio(
            audioURL, segments, chunksFolder, double(TranscriptionSettings::chunkDurationSeconds()),
            kBoundarySearchWindow, kOverlapSeconds, kMinLastChunkDuration);
        results = co_await splitting;
    } catch (const std::exception& error) {
        failure = describe(error);
    }
    if (!self)
        co_return;
    if (failure) {
        self->failJob(jobID, *failure);
        co_return;
    }

    // Transcribing.
    if (!self->isCurrent(jobID))
        co_return;
    QList<TranscriptionChunk> chunks;
    for (const SplitChunkResult& result : std::as_const(results)) {
        TranscriptionChunk chunk;
        chunk.index = result.metadata.index;
        chunk.audioFileURL = result.url;
        // The core range is what finalizeJob uses to choose between duplicate cues of neighbouring
        // chunks; the source range is what it uses to shift cue times onto the media's timeline.
        // The latter arrives in milliseconds: 61500 becomes 61.5 seconds.
        chunk.coreStartTime = result.metadata.startTime;
        chunk.coreEndTime = result.metadata.endTime;
        chunk.sourceStartTime = double(result.metadata.sourceStartTimeMS) / 1000;
        chunk.sourceEndTime = double(result.metadata.sourceEndTimeMS) / 1000;
        chunks.append(chunk);
    }
    if (chunks.isEmpty()) {
        self->failJob(jobID, TranscriptionError::parseError(tr3(QStringLiteral("No audio segments found"),
                                                                QStringLiteral("분할된 오디오 세그먼트가 없습니다"),
                                                                QStringLiteral("分割されたオーディオセグメントがありません")))
                                 .localizedDescription());
        co_return;
    }
    const qsizetype total = chunks.size();
    // Read here and not at the start, so a choice changed while the audio was being prepared still
    // counts. With 12 chunks and the option three, total stays 12 for the console and 3 chunks
    // remain.
    if (const std::optional<int> limit = chunkLimit(model->selectedChunkSelectionOption())) {
        // first() must not be asked for more than the list holds: a limit of 10 on 4 chunks takes
        // 4.
        chunks = chunks.first(std::min<qsizetype>(*limit, chunks.size()));
        model->appendLog(LocalizedText::chunkSelectionApplied(chunks.size()));
    }
    // Stored before setStatus sends the notification, so observers see the transcribing status
    // together with its chunks. The start callback comes last because the scheduler takes its work
    // from the current job.
    if (TranscriptionJob* job = model->currentJob())
        job->chunks = chunks;
    self->setStatus(TranscriptionJob::JobStatus::transcribing);
    model->appendLog(LocalizedText::chunksCreated(total, chunks.size()));
    if (self->m_startTranscribing)
        self->m_startTranscribing();
}
