/*
 * Shows the progress of a subtitle translation job and sends the user's actions back to the view
 * model and the player. Every watched signal leads to one refresh, which reads the job afresh and
 * updates the header, the state view, the chunk groups and the buttons. While the job translates,
 * the scrolling region shows chunk groups; in other statuses it shows a single state view, and
 * without a job neither. Texts are looked up during refresh, so a language change takes the same
 * path as a change of the job.
 */
#include "ui/jobs/SubtitleTranslationProgressSheet.h"

#include "core/LocalizationManager.h"
#include "core/LocalizedText.h"
#include "core/PlaybackTimeFormat.h"
#include "jobs/SubtitleTranslationViewModel.h"
#include "playback/PlayerViewModel.h"
#include "ui/jobs/ChunkRowColumn.h"
#include "ui/jobs/ElidedLabel.h"
#include "ui/jobs/JobSheetParts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

using namespace JobSheetParts;
using namespace Qt::StringLiterals;
using Status = SubtitleTranslationJob::JobStatus;
using ChunkStatus = SubtitleTranslationChunk::ChunkStatus;

namespace {

// Translating, completed, failed and cancelled end in the empty default; showStateView deals with
// those four before it calls this.
QString stageMessageText(Status status)
{
    switch (status) {
    case Status::pending: return tr3(u"Preparing..."_s, u"준비 중..."_s, u"準備中..."_s);
    case Status::validating:
        return tr3(u"Verifying translation settings and API status..."_s, u"번역 설정과 API 상태를 확인하는 중..."_s,
                   u"翻訳設定とAPIの状態を確認中..."_s);
    case Status::extracting:
        return tr3(u"Extracting audio for translation..."_s, u"번역용 오디오 추출 중..."_s,
                   u"翻訳用オーディオを抽出中..."_s);
    case Status::analyzing:
        return tr3(u"Analyzing VAD-based translation segments..."_s, u"VAD 기반 번역 구간 분석 중..."_s,
                   u"VADベース翻訳区間を分析中..."_s);
    case Status::chunking:
        return tr3(u"Creating translation chunks..."_s, u"번역 청크 생성 중..."_s, u"翻訳チャンクを作成中..."_s);
    case Status::merging:
        return tr3(u"Merging translation results..."_s, u"번역 결과 병합 중..."_s, u"翻訳結果を統合中..."_s);
    default: return {};
    }
}

// Processing, Failed, Completed, in this order.
const std::array<ChunkGroupSpec<ChunkStatus>, 3> kGroups{{
    {ChunkStatus::processing, "💬", kBlue, "processingGroup", 4},
    {ChunkStatus::failed, "⚠", kRed, "failedGroup", 4},
    {ChunkStatus::completed, "✓", kGreen, "completedGroup", 2},
}};

// Only the completed title is this job's own; the shared helper supplies the other two.
QString groupTitle(ChunkStatus status)
{
    return chunkGroupTitle(rowKind(status), tr3(u"Completed"_s, u"완료"_s, u"完了"_s));
}

// Fills just the fields that suit the chunk's status: time range and progress while processing,
// the error and Retry title when failed, a sample of the text otherwise.
ChunkRow::Content rowContent(const SubtitleTranslationChunk& chunk)
{
    ChunkRow::Content content;
    content.index = chunk.index;
    switch (chunk.status) {
    case ChunkStatus::processing:
        content.timeRange = std::pair(chunk.startTime, chunk.endTime);
        content.progress = chunk.progress;
        break;
    case ChunkStatus::failed: setFailure(content, chunk.errorMessage); break;
    default:
        // The first translated cue stands for the whole chunk. A chunk that produced no cues
        // leaves the text at its default.
        if (!chunk.translatedCues.isEmpty())
            content.text = chunk.translatedCues.first().text;
        break;
    }
    return content;
}

}  // namespace

SubtitleTranslationProgressSheet::SubtitleTranslationProgressSheet(SubtitleTranslationViewModel* translationVM,
                                                                   PlayerViewModel* playerVM, QWidget* parent)
    : JobProgressSheet(playerVM, QStringLiteral("translationProgressSheet"), parent), m_vm(translationVM)
{
    QVBoxLayout* headerLayout = m_headerLayout;
    QWidget* header = headerLayout->parentWidget();

    // Title line and progress share one container so that refresh can hide them together when
    // there is no job.
    m_jobBlock = new QWidget(header);
    m_jobBlock->setObjectName(QStringLiteral("jobBlock"));
    auto* jobLayout = new QVBoxLayout(m_jobBlock);
    jobLayout->setContentsMargins(0, 0, 0, 0);
    jobLayout->setSpacing(8);
    auto* jobRow = new QHBoxLayout;
    // The shared line has two unnamed captions; here the first shows the vendor and the second the
    // target language.
    const JobLine line = addJobLine(jobRow, m_jobBlock, QStringLiteral("vendorLabel"), QStringLiteral("targetLabel"));
    m_mediaTitle = line.mediaTitle;
    m_vendor = line.first;
    m_target = line.second;
    jobLayout->addLayout(jobRow);
    m_progress = addProgressRows(jobLayout, m_jobBlock);
    headerLayout->addWidget(m_jobBlock);

    // The chunk groups last, hidden until the job translates.
    for (size_t g = 0; g < kGroups.size(); ++g)
        m_groups[g] = addChunkGroup(m_scrollLayout, kGroups[g], 0);

    // The signals share one slot because refresh rereads everything and needs no hint about what
    // changed.
    connect(m_vm, &SubtitleTranslationViewModel::currentJobChanged, this, &SubtitleTranslationProgressSheet::scheduleRefresh);
    connect(m_vm, &SubtitleTranslationViewModel::translatedCuesChanged, this,
            &SubtitleTranslationProgressSheet::scheduleRefresh);
    connect(m_vm, &SubtitleTranslationViewModel::errorMessageChanged, this,
            &SubtitleTranslationProgressSheet::scheduleRefresh);
    connect(m_vm, &SubtitleTranslationViewModel::consoleLogTextChanged, this,
            &SubtitleTranslationProgressSheet::scheduleRefresh);
    connect(&LocalizationManager::shared(), &LocalizationManager::currentLanguageChanged, this,
            &SubtitleTranslationProgressSheet::scheduleRefresh);
    // Fills the sheet at once, since a job that already exists may not signal again soon.
    refresh();
}

void SubtitleTranslationProgressSheet::refresh()
{
    m_refreshQueued = false;
    const auto& job = m_vm->currentJob();
    m_title->setText(tr3(u"Subtitle Translation"_s, u"자막 번역"_s, u"字幕翻訳"_s));
    m_jobBlock->setVisible(job.has_value());
    // Without a job the status reads as pending, so the tests below check `job` as well and do not
    // rely on the status alone.
    const Status status = job ? job->status : Status::pending;
    if (job) {
        m_mediaTitle->setFullText(job->mediaTitle);
        m_vendor->setText(tr3(u"Vendor"_s, u"벤더"_s, u"ベンダー"_s) + u": "_s + rawValue(job->vendor));
        m_target->setText(tr3(u"Target"_s, u"타겟"_s, u"ターゲット"_s) + u": "_s +
                          displayName(job->targetLanguage));
        const int completed = job->completedChunkCount();
        const qsizetype total = job->chunks.size();
        // Counts completed chunks only, so failed ones do not move the bar: 3 of 8 gives 0.375.
        // Before chunks exist the total is 0, and the test avoids dividing by it.
        const double fraction = total > 0 ? double(completed) / double(total) : 0.0;
        showProgress(m_progress, fraction, completed, total, tr3(u"chunks"_s, u"청크"_s, u"チャンク"_s));
    }

    // Both calls get a pointer into the view model's optional, meant for this pass only; anything
    // that lives longer must copy what it needs.
    showStateView(job ? &*job : nullptr);
    // Passing null outside translating gives each group an empty entry list, which hides its
    // header and column.
    showChunkGroups(job && status == Status::translating ? &*job : nullptr);

    titleButtons(m_apply, m_cancel, m_close);
    // A job whose save failed still has its cues to apply.
    m_apply->setVisible(job && (status == Status::completed || (status == Status::failed && !m_vm->translatedCues().isEmpty())));
    // Pending is not among these statuses, so Cancel first appears when validation begins.
    m_cancel->setVisible(job && (status == Status::validating || status == Status::extracting ||
                                 status == Status::analyzing || status == Status::chunking ||
                                 status == Status::translating || status == Status::merging));
}

// Chooses a key and a builder for the status, then leaves the decision to showStateItem, which
// runs the builder only for a changed key. With no job, or while translating, the key stays empty
// and the current view is removed. The builders capture by value, so they do not depend on this
// function's locals.
void SubtitleTranslationProgressSheet::showStateView(const SubtitleTranslationJob* job)
{
    // The key holds everything the view shows, so it is remade only when one of them changed.
    QString key;
    std::function<QWidget*()> build;
    const Status status = job ? job->status : Status::pending;
    if (job && status == Status::completed) {
        const QList<SubtitleCue>& cues = m_vm->translatedCues();
        const QString heading = LocalizedText::translationComplete(cues.size());
        key = u"completed\n"_s + heading;
        // The heading is made from the number of cues alone, so a list of 12 replaced by another
        // 12 would give the same key. Clearing the stored key forces the rows to be rebuilt in
        // that case.
        if (cues != m_listedCues)
            m_stateKey.clear();
        m_listedCues = cues;
        build = [this, heading, cues] {
            auto* list = new QWidget;
            list->setObjectName(QStringLiteral("resultList"));
            auto* layout = new QVBoxLayout(list);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(8);
            auto* headingRow = new QHBoxLayout;
            fillResultHeading(headingRow, list)->setText(heading);
            layout->addLayout(headingRow);
            // Only the first resultRowLimit cues become rows, although the heading counts them
            // all. A click seeks the player to that cue's start.
            addCueRows(layout, cues, resultRowLimit, [this](double start) { m_player->seek(start); });
            return list;
        };
    } else if (job && status == Status::failed) {
        // The console box stands here whatever it holds, also when empty.
        const QString message =
            m_vm->errorMessage().value_or(tr3(u"Translation failed"_s, u"번역에 실패했습니다"_s, u"翻訳に失敗しました"_s));
        const QString console = m_vm->consoleLogText();
        // The log is part of the key, so output that arrives after the failure remakes the view.
        // The leading word keeps keys of different states apart even if their messages match.
        key = u"failed\n"_s + message + u'\n' + console;
        build = [=] { return failureView(message, {}, console, true); };
    } else if (job && status == Status::cancelled) {
        const QString message = tr3(u"Subtitle translation was cancelled"_s, u"자막 번역이 취소되었습니다"_s,
                                    u"字幕翻訳がキャンセルされました"_s);
        key = u"cancelled\n"_s + message;
        build = [=] { return cancellationView(message); };
    } else if (job && status != Status::translating) {
        // Moving from one stage to the next changes the message and with it the key, as does
        // switching the language.
        const QString message = stageMessageText(status);
        key = u"stage\n"_s + message;
        build = [=] { return stageMessage(message); };
    }
    // Drops the copy of the cues once no state view is shown, so the next completed result is
    // compared with an empty list.
    if (key.isEmpty())
        m_listedCues.clear();
    // Position 0 places the state view above the chunk groups, which the constructor has already
    // added.
    showStateItem(m_scrollLayout, 0, m_stateView, m_stateKey, key, build);
}

void SubtitleTranslationProgressSheet::showChunkGroups(const SubtitleTranslationJob* job)
{
    // One pass per group over the chunks, each keeping the chunks' order; pending chunks are not
    // shown.
    for (size_t g = 0; g < kGroups.size(); ++g) {
        const ChunkStatus status = kGroups[g].status;
        // Groups pair with their specs by index, relying on the constructor having filled m_groups
        // in the order of kGroups.
        const ChunkGroup& group = m_groups[g];
        // The row outlives this pass, so its retry callback holds the chunk's id and not a
        // reference to the chunk, which may be gone when the button is pressed. The column becomes
        // the row's parent.
        const auto makeRow = [this, status, column = group.rows](const QUuid& id) {
            return new ChunkRow(rowKind(status), status == ChunkStatus::processing ? 8 : 6, 0,
                                [this, id] { m_vm->retryChunk(id); }, column);
        };
        showChunkGroup(group, chunkEntries(job ? &job->chunks : nullptr, status, rowContent), makeRow, groupTitle(status));
    }
}

// Reads the view model at the time of the call, not m_listedCues, which only serves to detect a
// changed list.
QList<SubtitleCue> SubtitleTranslationProgressSheet::resultCues() const { return m_vm->translatedCues(); }

// Only forwards the request. The sheet keeps its look until a refresh reads a new status from the
// view model.
void SubtitleTranslationProgressSheet::cancelJob() { m_vm->cancelJob(); }

// Closing goes through the view model's visibility flag; the dialog is not closed directly here,
// and the job is not asked to cancel.
void SubtitleTranslationProgressSheet::dismiss() { m_vm->setProgressSheetVisible(false); }
