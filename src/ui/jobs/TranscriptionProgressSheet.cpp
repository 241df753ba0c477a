/*
 * Draws the sheet for one transcription job: a header with the job line, the numbered stages and
 * the progress rows, above a scrolling column whose items depend on the job's status. The
 * constructor builds the lasting widgets once and routes the model's change signals to
 * scheduleRefresh; refresh() then reads the model afresh and sets texts, visibility and colours.
 * It leaves the scrolling column to three helpers, passing null where a part does not belong to
 * the current status. Retry, cancel and dismiss go back to the view model, and a cue row seeks the
 * player.
 */
#include "ui/jobs/TranscriptionProgressSheet.h"

#include "core/LocalizationManager.h"
#include "core/LocalizedText.h"
#include "core/PlaybackTimeFormat.h"
#include "jobs/TranscriptionViewModel.h"
#include "playback/PlayerViewModel.h"
#include "ui/jobs/ChunkRowColumn.h"
#include "ui/jobs/ElidedLabel.h"
#include "ui/jobs/JobSheetParts.h"
#include "ui/jobs/StageNodeView.h"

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
using Status = TranscriptionJob::JobStatus;
using ChunkStatus = TranscriptionChunk::ChunkStatus;

namespace {

// Transcribing, completed, failed and cancelled have no words here and give an empty string.
// showStateView() never asks for them: it handles failure and cancellation itself and shows no
// stage message for the other two.
QString stageMessageText(Status status)
{
    switch (status) {
    case Status::pending: return tr3(u"Preparing..."_s, u"준비 중..."_s, u"準備中..."_s);
    case Status::validating:
        return tr3(u"Verifying API settings or the Whisper model..."_s, u"API 설정 또는 Whisper 모델 상태를 확인하는 중..."_s,
                   u"API設定またはWhisperモデルの状態を確認中..."_s);
    case Status::extracting: return tr3(u"Extracting audio..."_s, u"오디오 추출 중..."_s, u"オーディオを抽出中..."_s);
    case Status::analyzing:
        return tr3(u"Analyzing speech segments..."_s, u"음성 구간 분석 중..."_s, u"音声区間を分析中..."_s);
    case Status::chunking:
        return tr3(u"Creating chunks from analysis..."_s, u"분석 결과로 청크를 생성 중..."_s,
                   u"分析結果からチャンクを作成中..."_s);
    case Status::merging: return tr3(u"Merging results..."_s, u"결과 병합 중..."_s, u"結果を統合中..."_s);
    case Status::refining:
        return tr3(u"Refining subtitle boundaries using VAD..."_s, u"VAD 기준으로 자막 경계를 ms 단위로 보정 중..."_s,
                   u"VAD基準で字幕境界をms単位で補正中..."_s);
    default: return {};
    }
}

// Processing, Failed, Completed Segments, in this order.
const std::array<ChunkGroupSpec<ChunkStatus>, 3> kGroups{{
    {ChunkStatus::processing, "∿", kBlue, "processingGroup", 4},
    {ChunkStatus::failed, "⚠", kRed, "failedGroup", 4},
    {ChunkStatus::completed, "✓", kGreen, "completedGroup", 2},
}};

// Worked out at each redraw instead of being stored in kGroups, so a change of the interface
// language reaches the headings.
QString groupTitle(ChunkStatus status)
{
    return chunkGroupTitle(rowKind(status), tr3(u"Completed Segments"_s, u"완료된 세그먼트"_s, u"完了したセグメント"_s));
}

// Maps a chunk to what its row displays, for the three groups and for the failed rows under the
// result list alike. A failed chunk carries its error message and is given no time range here; the
// other kinds get their range, plus progress or a text preview.
ChunkRow::Content rowContent(const TranscriptionChunk& chunk)
{
    ChunkRow::Content content;
    content.index = chunk.index;
    switch (chunk.status) {
    case ChunkStatus::processing:
        content.timeRange = std::pair(chunk.coreStartTime, chunk.coreEndTime);
        content.progress = chunk.progress;
        break;
    case ChunkStatus::failed: setFailure(content, chunk.errorMessage); break;
    default:
        content.timeRange = std::pair(chunk.coreStartTime, chunk.coreEndTime);
        // A completed chunk may have no cues, and first() must not be called on an empty list;
        // such a row keeps its time range and has no text. With several cues only the first one is
        // previewed.
        if (!chunk.resultCues.isEmpty())
            content.text = chunk.resultCues.first().text;
        break;
    }
    return content;
}

// Rows 2 points above and below (1 in the completed group), as the groups space them.
int rowPadding(ChunkStatus status) { return status == ChunkStatus::completed ? 1 : 2; }
int rowSpacing(ChunkStatus status) { return status == ChunkStatus::processing ? 8 : 6; }

}  // namespace

// The order in which items are added is the order on screen. In the scrolling column that is the
// chunk groups, the result heading, the divider and the failed segments; the state view is later
// placed before them all and the cue list right after the heading, so a new item must not come
// between the heading and its list.
TranscriptionProgressSheet::TranscriptionProgressSheet(TranscriptionViewModel* transcriptionVM,
                                                       PlayerViewModel* playerVM, QWidget* parent)
    : JobProgressSheet(playerVM, QStringLiteral("transcriptionProgressSheet"), parent), m_vm(transcriptionVM)
{
    QVBoxLayout* headerLayout = m_headerLayout;
    QWidget* header = headerLayout->parentWidget();

    // The job line, the pipeline and the progress block each get a widget of their own, so
    // refresh() can hide a whole block with one call.
    m_jobRow = new QWidget(header);
    m_jobRow->setObjectName(QStringLiteral("jobRow"));
    auto* jobLayout = new QHBoxLayout(m_jobRow);
    jobLayout->setContentsMargins(0, 0, 0, 0);
    const JobLine line = addJobLine(jobLayout, m_jobRow, QStringLiteral("engineLabel"), QStringLiteral("languageLabel"));
    m_mediaTitle = line.mediaTitle;
    m_engine = line.first;
    m_language = line.second;
    headerLayout->addWidget(m_jobRow);

    m_pipeline = new QWidget(header);
    m_pipeline->setObjectName(QStringLiteral("pipeline"));
    auto* pipelineLayout = new QVBoxLayout(m_pipeline);
    pipelineLayout->setContentsMargins(0, 4, 0, 0);
    pipelineLayout->setSpacing(8);
    auto* nodesRow = new QHBoxLayout;
    nodesRow->setSpacing(8);
    // The stage list fixes the number of nodes and arrows for the sheet's lifetime: six stages
    // give six nodes and five arrows. refresh() indexes a new list by node position, so
    // pipelineStages() must return the same number of stages in every language.
    const auto stages = pipelineStages();
    for (int i = 0; i < stages.size(); ++i) {
        auto* node = new StageNodeView(i + 1, stages[i].title, false, false, m_pipeline);
        m_nodes.append(node);
        nodesRow->addWidget(node, 0, Qt::AlignTop);
        // No arrow follows the last node. Arrow i therefore leads from node i to node i + 1, which
        // refresh() relies on when it colours them.
        if (i + 1 < stages.size()) {
            auto* arrow = label(QStringLiteral("→"), TextStyle::caption2, m_pipeline);
            arrow->setObjectName(QStringLiteral("stageArrow%1").arg(i + 1));
            setBold(arrow);
            arrow->setFixedWidth(12);
            arrow->setAlignment(Qt::AlignCenter);
            m_arrows.append(arrow);
            nodesRow->addWidget(arrow, 0, Qt::AlignTop);
            nodesRow->setAlignment(arrow, Qt::AlignTop);
            // Nodes and arrows are both aligned to the top of the row; the margin lowers the
            // arrow's glyph below that edge.
            arrow->setContentsMargins(0, 16, 0, 0);
        }
    }
    // Takes up the spare width, so the nodes stay together at the leading edge.
    nodesRow->addStretch();
    pipelineLayout->addLayout(nodesRow);
    m_description = label({}, TextStyle::caption, m_pipeline);
    m_description->setObjectName(QStringLiteral("stageDescription"));
    m_description->setWordWrap(true);
    setSecondary(m_description);
    pipelineLayout->addWidget(m_description);
    headerLayout->addWidget(m_pipeline);

    m_progressBlock = new QWidget(header);
    m_progressBlock->setObjectName(QStringLiteral("progressBlock"));
    auto* progressLayout = new QVBoxLayout(m_progressBlock);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    progressLayout->setSpacing(8);
    m_progress = addProgressRows(progressLayout, m_progressBlock);
    headerLayout->addWidget(m_progressBlock);

    // The scrolling region's lasting items, hidden until the job's status calls for them.
    for (size_t g = 0; g < kGroups.size(); ++g)
        m_groups[g] = addChunkGroup(m_scrollLayout, kGroups[g], 4);
    m_resultHeading = new QWidget;
    m_resultHeading->setObjectName(QStringLiteral("resultHeading"));
    auto* headingLayout = new QHBoxLayout(m_resultHeading);
    headingLayout->setContentsMargins(0, 0, 0, 0);
    m_resultHeadingText = fillResultHeading(headingLayout, m_resultHeading);
    addScrollItem(m_scrollLayout, m_resultHeading);
    m_failedDivider = divider(nullptr);
    addScrollItem(m_scrollLayout, m_failedDivider);
    // Each failed row stands as an item of the scroll column of its own, 16 points apart.
    m_failedSegments = addChunkGroup(m_scrollLayout, QStringLiteral("⚠"), kOrange, QStringLiteral("failedSegments"), 16, 0);

    // One step of a job can raise several of these signals. They go through scheduleRefresh and
    // the queued flag that refresh() clears, instead of each one calling refresh() directly.
    const auto schedule = &TranscriptionProgressSheet::scheduleRefresh;
    connect(m_vm, &TranscriptionViewModel::currentJobChanged, this, schedule);
    connect(m_vm, &TranscriptionViewModel::transcriptionCuesChanged, this, schedule);
    connect(m_vm, &TranscriptionViewModel::errorMessageChanged, this, schedule);
    connect(m_vm, &TranscriptionViewModel::consoleLogTextChanged, this, schedule);
    connect(&LocalizationManager::shared(), &LocalizationManager::currentLanguageChanged, this, schedule);
    // Fills the texts and the visibility for the first time. It has to come last, because
    // refresh() uses every widget and list made above. A virtual call in a constructor runs this
    // class's own version, not that of a derived class.
    refresh();
}

// The one table that ties job statuses to stages, used for the titles and for currentStageIndex().
// It is built at each call so that the titles follow the interface language. Extracting and
// analyzing share the second stage, and completed belongs to the last one; pending, failed and
// cancelled are in no stage.
QList<TranscriptionProgressSheet::Stage> TranscriptionProgressSheet::pipelineStages()
{
    return {
        {tr3(u"Validate"_s, u"설정 확인"_s, u"設定確認"_s), {Status::validating}},
        {tr3(u"VAD"_s, u"VAD 생성"_s, u"VAD生成"_s), {Status::extracting, Status::analyzing}},
        {tr3(u"Chunking"_s, u"청크 생성"_s, u"チャンク作成"_s), {Status::chunking}},
        {tr3(u"API Call"_s, u"API 호출"_s, u"API呼出"_s), {Status::transcribing}},
        {tr3(u"Merge"_s, u"병합"_s, u"統合"_s), {Status::merging}},
        {tr3(u"VAD Refine"_s, u"VAD 후보정"_s, u"VAD後補正"_s), {Status::refining, Status::completed}},
    };
}

// Returns the zero-based position of the first stage that lists the status: analyzing gives 1,
// transcribing 3, completed 5.
int TranscriptionProgressSheet::currentStageIndex(Status status)
{
    const auto stages = pipelineStages();
    for (int i = 0; i < stages.size(); ++i)
        if (stages[i].statuses.contains(status))
            return i;
    // Pending, failed and cancelled end up here. With index 0 no stage counts as passed, so a
    // failed or cancelled job shows no finished steps unless refresh() puts the index on the last
    // stage for a failed save.
    return 0;
}

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// status added without a description. Such a status would give an empty line under the stages.
QString TranscriptionProgressSheet::stageDescription(Status status)
{
    switch (status) {
    case Status::pending:
        return tr3(u"Preparing for subtitle generation."_s, u"자막 생성 준비 중입니다."_s, u"字幕生成の準備中です。"_s);
    case Status::validating:
        return tr3(u"Verifying the selected engine's API key or the state of the Whisper model."_s,
                   u"선택한 엔진의 API 키 또는 Whisper 모델 상태를 확인합니다."_s,
                   u"選択したエンジンのAPIキーまたはWhisperモデルの状態を確認します。"_s);
    case Status::extracting:
    case Status::analyzing:
        return tr3(u"Preparing audio and analyzing speech segments to generate VAD segments."_s,
                   u"오디오를 준비하고 음성 구간을 분석해 VAD 세그먼트를 생성합니다."_s,
                   u"オーディオを準備し、音声区間を分析してVADセグメントを生成します。"_s);
    case Status::chunking:
        return tr3(u"Splitting detected segments into transcription chunk files."_s,
                   u"감지된 구간을 실제 전사 청크 파일로 분리합니다."_s,
                   u"検出された区間を文字起こしチャンクファイルに分割します。"_s);
    case Status::transcribing:
        return tr3(u"Processing the chunks in parallel through the engine's API or Whisper on this computer."_s,
                   u"엔진 API 또는 이 컴퓨터의 Whisper로 청크를 병렬 처리합니다."_s,
                   u"エンジンのAPIまたはこのコンピュータのWhisperでチャンクを並列処理します。"_s);
    case Status::merging:
        return tr3(u"Merging chunk results into a single subtitle timeline."_s,
                   u"각 청크 결과를 하나의 자막 타임라인으로 병합하는 중입니다."_s,
                   u"各チャンクの結果を1つの字幕タイムラインに統合中です。"_s);
    case Status::refining:
        return tr3(u"Refining subtitle boundaries to millisecond precision using VAD segments."_s,
                   u"meta.json의 원본 시작 시간과 VAD 세그먼트를 사용해 자막 경계를 ms 단위로 후보정합니다."_s,
                   u"meta.jsonの元の開始時間とVADセグメントを使用して字幕境界をms単位で後補正します。"_s);
    case Status::completed:
        return tr3(u"All stages completed. Subtitle results are ready."_s,
                   u"모든 단계가 완료되어 자막 결과를 사용할 수 있습니다."_s,
                   u"すべての段階が完了し、字幕結果を使用できます。"_s);
    case Status::failed:
        return tr3(u"An error occurred during processing and the task was interrupted."_s,
                   u"진행 도중 오류가 발생해 작업이 중단되었습니다."_s,
                   u"処理中にエラーが発生し、作業が中断されました。"_s);
    case Status::cancelled:
        return tr3(u"The task was cancelled by the user."_s, u"사용자가 작업을 중단했습니다."_s,
                   u"ユーザーが作業を中断しました。"_s);
    }
    return {};
}

// The sidebar's engineOptions() spells out the same names separately, so a renamed engine has to
// be changed in both places.
QString TranscriptionProgressSheet::engineDisplayName(TranscriptionEngineType engine)
{
    switch (engine) {
    case TranscriptionEngineType::gemini: return QStringLiteral("Gemini");
    case TranscriptionEngineType::openai: return QStringLiteral("OpenAI Whisper");
    case TranscriptionEngineType::whisperLocal:
        return kOnDeviceRecognizerLabel + tr3(u" (Local)"_s, u" (로컬)"_s, u" (ローカル)"_s);
    }
    return {};
}

// Can run at any time and as often as needed, since it sets each widget from the model and depends
// on no earlier call. Without a job it hides the header blocks and both the Apply and Cancel
// buttons, leaving the title and Close.
void TranscriptionProgressSheet::refresh()
{
    // Cleared before the model is read, so that a change arriving during this redraw can queue
    // another one.
    m_refreshQueued = false;
    const TranscriptionJob* job = m_vm->currentJob();
    m_title->setText(tr3(u"Subtitle Generation"_s, u"자막 생성"_s, u"字幕生成"_s));
    m_jobRow->setVisible(job);
    m_pipeline->setVisible(job);
    // Pending merely stands in when there is no job; the conditions below that would take it for a
    // real status also test the job.
    const Status status = job ? job->status : Status::pending;
    const auto stages = pipelineStages();
    // The save runs in the last stage, after every other one completed: a job that failed there
    // shows those as done and the last one as the failed step.
    const bool failedAtSave = job && status == Status::failed && m_vm->failedAtSave();
    // With six stages a failed save gives 5: nodes 0 to 4 are drawn as completed and node 5 as
    // failed. Any other failure gives 0, and then no node is marked as completed or failed.
    const int current = failedAtSave ? int(stages.size()) - 1 : currentStageIndex(status);
    const bool finished = status == Status::completed || status == Status::failed || status == Status::cancelled;
    for (int i = 0; i < m_nodes.size(); ++i) {
        StageNodeView* node = m_nodes[i];
        node->setTitle(stages[i].title);
        // A completed job also has index 5, so "i < current" covers only the first five nodes; the
        // second condition adds the last.
        const bool completed = job && (i < current || (status == Status::completed && i == stages.size() - 1));
        node->setCompleted(completed);
        // A pending job has index 0, so its first node is already active. Once the job is finished
        // no node is.
        node->setActive(job && i == current && !finished);
        node->setFailed(failedAtSave && i == current);
    }
    for (int i = 0; i < m_arrows.size(); ++i) {
        // An arrow lights up when the stage it leaves has been passed. While transcribing, at
        // index 3, arrows 0 to 2 are accented and arrows 3 and 4 stay faint.
        const bool accent = job && i < current;
        m_arrows[i]->setProperty("accent", accent);
        QColor colour = accent ? palette().color(QPalette::Highlight) : palette().color(QPalette::PlaceholderText);
        if (!accent)
            colour.setAlphaF(0.35);
        setColour(m_arrows[i], colour);
    }
    // The progress rows appear once chunks are being transcribed and stay through completion; a
    // failed or cancelled job hides them again.
    const bool showsProgress = job && (status == Status::transcribing || status == Status::merging ||
                                       status == Status::refining || status == Status::completed);
    m_progressBlock->setVisible(showsProgress);
    // Without a job these labels keep their old words, which is harmless because the blocks that
    // hold them were hidden above.
    if (job) {
        m_mediaTitle->setFullText(job->mediaTitle);
        m_engine->setText(tr3(u"Engine"_s, u"엔진"_s, u"エンジン"_s) + u": "_s + engineDisplayName(job->engine));
        m_language->setText(tr3(u"Language"_s, u"언어"_s, u"言語"_s) + u": "_s + displayName(job->language));
        m_description->setText(stageDescription(status));
        showProgress(m_progress, job->overallProgress(), job->completedChunkCount(), job->chunks.size(),
                     tr3(u"segments"_s, u"세그먼트"_s, u"セグメント"_s));
    }

    showStateView(job);
    // Passing null in every other status clears the groups as soon as the job leaves transcribing.
    showChunkGroups(job && status == Status::transcribing ? job : nullptr);
    showResultList(job && status == Status::completed ? job : nullptr);

    titleButtons(m_apply, m_cancel, m_close);
    // A job whose save failed still has its cues to apply.
    m_apply->setVisible(job && (status == Status::completed || (status == Status::failed && !m_vm->transcriptionCues().isEmpty())));
    // Cancel is offered from validating through refining, but not while the job is still pending.
    m_cancel->setVisible(job && status != Status::pending && !finished);
}

// Chooses a key and a builder together. Both stay empty when there is no job and while it is
// transcribing or completed, because the chunk groups or the result list fill the column then.
void TranscriptionProgressSheet::showStateView(const TranscriptionJob* job)
{
    // The key holds everything the view shows, so it is remade only when one of them changed.
    QString key;
    std::function<QWidget*()> build;
    const Status status = job ? job->status : Status::pending;
    if (job && status == Status::failed) {
        const QString message = m_vm->errorMessage().value_or(
            tr3(u"Transcription failed"_s, u"전사에 실패했습니다"_s, u"文字起こしに失敗しました"_s));
        const QString title = tr3(u"Console Log"_s, u"콘솔 로그"_s, u"コンソールログ"_s);
        const QString console = m_vm->consoleLogText();
        // The leading word keeps the kinds of view apart even if their messages match. The console
        // text is part of the key, so new log lines remake the failure view; the translated title
        // is there for a change of language.
        key = u"failed\n"_s + message + u'\n' + title + u'\n' + console;
        // The builder copies the strings, so it does not depend on this function's locals.
        build = [=] { return failureView(message, title, console, !console.isEmpty()); };
    } else if (job && status == Status::cancelled) {
        const QString message = tr3(u"Subtitle generation was cancelled"_s, u"자막 생성이 취소되었습니다"_s,
                                    u"字幕生成がキャンセルされました"_s);
        key = u"cancelled\n"_s + message;
        build = [=] { return cancellationView(message); };
    } else if (job && status != Status::transcribing && status != Status::completed) {
        // What remains is pending, validating, extracting, analyzing, chunking, merging and
        // refining, each with words of its own. Progress is not in the key, so a progress change
        // leaves the message alone.
        const QString message = stageMessageText(status);
        key = u"stage\n"_s + message;
        build = [=] { return stageMessage(message); };
    }
    // Index 0 keeps this view above the chunk groups.
    showStateItem(m_scrollLayout, 0, m_stateView, m_stateKey, key, build);
}

// With chunks that are completed, processing, failed, completed and pending, in this order, the
// processing group gets the second, the failed group the third and the completed group the first
// and fourth; the fifth appears nowhere.
void TranscriptionProgressSheet::showChunkGroups(const TranscriptionJob* job)
{
    // One pass per group over the chunks, each keeping the chunks' order; pending and cancelled
    // chunks are not shown.
    for (size_t g = 0; g < kGroups.size(); ++g) {
        const ChunkStatus status = kGroups[g].status;
        const ChunkGroup& group = m_groups[g];
        // Rows outlive this call, so the maker and the retry action hold the chunk's id and no
        // pointer or reference to the chunk. The row's contents come separately, through the
        // entries made by rowContent().
        const auto makeRow = [this, status, column = group.rows](const QUuid& id) {
            return new ChunkRow(rowKind(status), rowSpacing(status), rowPadding(status),
                                [this, id] { m_vm->retryChunk(id); }, column);
        };
        showChunkGroup(group, chunkEntries(job ? &job->chunks : nullptr, status, rowContent), makeRow, groupTitle(status));
    }
}

// Passes the row limit on and adds a line for the remainder: 53 cues give 20 rows and a line for
// the other 33, while exactly 20 cues give no such line.
QWidget* TranscriptionProgressSheet::buildCueList(const QList<SubtitleCue>& cues)
{
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("resultList"));
    auto* layout = new QVBoxLayout(list);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    addCueRows(layout, cues, resultRowLimit, [this](double start) { m_player->seek(start); });
    if (cues.size() > resultRowLimit) {
        auto* more = label(LocalizedText::andMore(cues.size() - resultRowLimit), TextStyle::caption, list);
        more->setObjectName(QStringLiteral("andMore"));
        more->setContentsMargins(0, 4, 0, 0);
        setSecondary(more);
        layout->addWidget(more);
    }
    return list;
}

// A completed job without cues still shows the heading, with a count of 0, but has no list under
// it.
void TranscriptionProgressSheet::showResultList(const TranscriptionJob* job)
{
    m_resultHeading->setVisible(job);
    const QList<SubtitleCue>& cues = m_vm->transcriptionCues();
    if (job)
        m_resultHeadingText->setText(LocalizedText::transcriptionComplete(cues.size()));

    // The cue rows are remade only when the cues (or the remainder line's words) change.
    QString listKey;
    // An empty key means no list and "-" a list that fits within the limit. A longer list uses the
    // remainder line's words, which change with both the count and the language.
    if (job && !cues.isEmpty())
        listKey = cues.size() > resultRowLimit ? LocalizedText::andMore(cues.size() - resultRowLimit) : u"-"_s;
    const QList<SubtitleCue> listed = listKey.isEmpty() ? QList<SubtitleCue>() : cues;
    // The key alone would miss new cues in the same number: 25 cues replaced by 25 others leave
    // the same remainder of 5. Hence the cues are compared as well.
    if (listKey != m_cueListKey || listed != m_listedCues) {
        m_listedCues = listed;
        m_cueListKey.clear();
        // The position is looked up each time, because the state view at the top of the column
        // comes and goes and shifts the heading's index.
        showStateItem(m_scrollLayout, m_scrollLayout->indexOf(m_resultHeading) + 1, m_cueList, m_cueListKey, listKey,
                      [this, listed] { return buildCueList(listed); });
    }

    // A job can complete although some of its chunks failed. Those are listed below the result,
    // each with its own retry action.
    const QList<ChunkRowColumn::Entry> failed =
        chunkEntries(job ? &job->chunks : nullptr, ChunkStatus::failed, rowContent);
    const auto makeRow = [this](const QUuid& id) {
        return new ChunkRow(ChunkRow::Kind::failed, rowSpacing(ChunkStatus::failed), rowPadding(ChunkStatus::failed),
                            [this, id] { m_vm->retryChunk(id); }, m_failedSegments.rows);
    };
    showChunkGroup(m_failedSegments, failed, makeRow, LocalizedText::failedSegmentsHeader(int(failed.size())));
    m_failedDivider->setVisible(!failed.isEmpty());
}

// Gives the full list, not just the rows shown under the heading.
QList<SubtitleCue> TranscriptionProgressSheet::resultCues() const { return m_vm->transcriptionCues(); }

void TranscriptionProgressSheet::cancelJob() { m_vm->cancelJob(); }

// Only lowers the flag and does not cancel the job; the sidebar's openProgressSheet() raises the
// same flag again.
void TranscriptionProgressSheet::dismiss() { m_vm->setIsProgressSheetVisible(false); }
