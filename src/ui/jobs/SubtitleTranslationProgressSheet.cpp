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

struct GroupSpec {
    ChunkStatus status;
    const char* symbol;
    QColor tint;
    const char* name;
    int spacing;
};
// Processing, Failed, Completed, in this order.
const std::array<GroupSpec, 3> kGroups{{
    {ChunkStatus::processing, "💬", kBlue, "processingGroup", 4},
    {ChunkStatus::failed, "⚠", kRed, "failedGroup", 4},
    {ChunkStatus::completed, "✓", kGreen, "completedGroup", 2},
}};

QString groupTitle(ChunkStatus status)
{
    switch (status) {
    case ChunkStatus::processing: return tr3(u"Processing"_s, u"처리 중"_s, u"処理中"_s);
    case ChunkStatus::failed: return tr3(u"Failed"_s, u"실패"_s, u"失敗"_s);
    default: return tr3(u"Completed"_s, u"완료"_s, u"完了"_s);
    }
}

ChunkRow::Kind rowKind(ChunkStatus status)
{
    switch (status) {
    case ChunkStatus::processing: return ChunkRow::Kind::processing;
    case ChunkStatus::failed: return ChunkRow::Kind::failed;
    default: return ChunkRow::Kind::completed;
    }
}

ChunkRow::Content rowContent(const SubtitleTranslationChunk& chunk)
{
    ChunkRow::Content content;
    content.index = chunk.index;
    switch (chunk.status) {
    case ChunkStatus::processing:
        content.timeRange = std::pair(chunk.startTime, chunk.endTime);
        content.progress = chunk.progress;
        break;
    case ChunkStatus::failed:
        content.text = chunk.errorMessage.value_or(tr3(u"Unknown error"_s, u"알 수 없는 오류"_s, u"不明なエラー"_s));
        content.retryTitle = tr3(u"Retry"_s, u"재시도"_s, u"再試行"_s);
        break;
    default:
        if (!chunk.translatedCues.isEmpty())
            content.text = chunk.translatedCues.first().text;
        break;
    }
    return content;
}

}  // namespace

SubtitleTranslationProgressSheet::SubtitleTranslationProgressSheet(SubtitleTranslationViewModel* translationVM,
                                                                   PlayerViewModel* playerVM, QWidget* parent)
    : QDialog(parent), m_vm(translationVM), m_player(playerVM)
{
    const SheetFrame frame = buildSheetFrame(this, QStringLiteral("translationProgressSheet"));
    m_title = frame.title;
    m_scrollLayout = frame.scrollLayout;
    m_apply = frame.apply;
    m_cancel = frame.cancel;
    m_close = frame.close;
    QVBoxLayout* headerLayout = frame.header;
    QWidget* header = headerLayout->parentWidget();

    m_jobBlock = new QWidget(header);
    m_jobBlock->setObjectName(QStringLiteral("jobBlock"));
    auto* jobLayout = new QVBoxLayout(m_jobBlock);
    jobLayout->setContentsMargins(0, 0, 0, 0);
    jobLayout->setSpacing(8);
    auto* jobRow = new QHBoxLayout;
    m_mediaTitle = new ElidedLabel({}, m_jobBlock);
    m_mediaTitle->setObjectName(QStringLiteral("mediaTitle"));
    setTextStyle(m_mediaTitle, TextStyle::subheadline);
    setSecondary(m_mediaTitle);
    jobRow->addWidget(m_mediaTitle, 1);
    m_vendor = label({}, TextStyle::caption, m_jobBlock);
    m_vendor->setObjectName(QStringLiteral("vendorLabel"));
    setSecondary(m_vendor);
    jobRow->addWidget(m_vendor);
    m_target = label({}, TextStyle::caption, m_jobBlock);
    m_target->setObjectName(QStringLiteral("targetLabel"));
    setSecondary(m_target);
    jobRow->addWidget(m_target);
    jobLayout->addLayout(jobRow);
    m_progressBar = new QProgressBar(m_jobBlock);
    m_progressBar->setObjectName(QStringLiteral("overallProgress"));
    m_progressBar->setRange(0, 1000);
    m_progressBar->setTextVisible(false);
    m_progressBar->setFixedHeight(6);
    jobLayout->addWidget(m_progressBar);
    auto* counterRow = new QHBoxLayout;
    m_percent = label({}, TextStyle::caption, m_jobBlock);
    m_percent->setObjectName(QStringLiteral("overallPercent"));
    counterRow->addWidget(m_percent);
    m_counter = label({}, TextStyle::caption, m_jobBlock);
    m_counter->setObjectName(QStringLiteral("chunkCounter"));
    setSecondary(m_counter);
    counterRow->addWidget(m_counter);
    counterRow->addStretch();
    jobLayout->addLayout(counterRow);
    headerLayout->addWidget(m_jobBlock);

    // The chunk groups last, hidden until the job translates.
    for (size_t g = 0; g < kGroups.size(); ++g) {
        const GroupSpec& spec = kGroups[g];
        GroupView& view = m_groups[g];
        view.header = groupHeader(QString::fromUtf8(spec.symbol), spec.tint, {}, QString::fromUtf8(spec.name) + u"Header"_s);
        view.title = view.header->findChild<QLabel*>(QStringLiteral("groupTitle"));
        view.rows = new ChunkRowColumn(spec.spacing, 0);
        view.rows->setObjectName(QString::fromUtf8(spec.name));
        addScrollItem(m_scrollLayout, view.header);
        addScrollItem(m_scrollLayout, view.rows);
    }

    connect(m_apply, &QPushButton::clicked, this, &SubtitleTranslationProgressSheet::apply);
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_vm->cancelJob(); });
    connect(m_close, &QPushButton::clicked, this, &SubtitleTranslationProgressSheet::dismiss);
    connect(m_vm, &SubtitleTranslationViewModel::currentJobChanged, this, &SubtitleTranslationProgressSheet::scheduleRefresh);
    connect(m_vm, &SubtitleTranslationViewModel::translatedCuesChanged, this,
            &SubtitleTranslationProgressSheet::scheduleRefresh);
    connect(m_vm, &SubtitleTranslationViewModel::errorMessageChanged, this,
            &SubtitleTranslationProgressSheet::scheduleRefresh);
    connect(m_vm, &SubtitleTranslationViewModel::consoleLogTextChanged, this,
            &SubtitleTranslationProgressSheet::scheduleRefresh);
    connect(&LocalizationManager::shared(), &LocalizationManager::currentLanguageChanged, this,
            &SubtitleTranslationProgressSheet::scheduleRefresh);
    refresh();
}

// Redraws are queued and folded together: a model change can arrive from inside a Retry
// button's own click, whose row the redraw removes (the chunk leaves the failed group).
void SubtitleTranslationProgressSheet::scheduleRefresh()
{
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    QMetaObject::invokeMethod(this, &SubtitleTranslationProgressSheet::refresh, Qt::QueuedConnection);
}

void SubtitleTranslationProgressSheet::refresh()
{
    m_refreshQueued = false;
    const auto& job = m_vm->currentJob();
    m_title->setText(tr3(u"Subtitle Translation"_s, u"자막 번역"_s, u"字幕翻訳"_s));
    m_jobBlock->setVisible(job.has_value());
    const Status status = job ? job->status : Status::pending;
    if (job) {
        m_mediaTitle->setFullText(job->mediaTitle);
        m_vendor->setText(tr3(u"Vendor"_s, u"벤더"_s, u"ベンダー"_s) + u": "_s + rawValue(job->vendor));
        m_target->setText(tr3(u"Target"_s, u"타겟"_s, u"ターゲット"_s) + u": "_s +
                          displayName(job->targetLanguage));
        const int completed = job->completedChunkCount();
        const qsizetype total = job->chunks.size();
        const double fraction = total > 0 ? double(completed) / double(total) : 0.0;
        m_progressBar->setValue(int(std::lround(fraction * 1000)));
        m_percent->setText(percentText(fraction));
        m_counter->setText(u'(' + QString::number(completed) + u'/' + QString::number(total) + u' ' +
                           tr3(u"chunks"_s, u"청크"_s, u"チャンク"_s) + u')');
    }

    showStateView(job ? &*job : nullptr);
    showChunkGroups(job && status == Status::translating ? &*job : nullptr);

    m_apply->setText(tr3(u"Apply as Subtitles"_s, u"자막으로 적용"_s, u"字幕として適用"_s));
    m_cancel->setText(tr3(u"Cancel"_s, u"취소"_s, u"キャンセル"_s));
    m_close->setText(tr3(u"Close"_s, u"닫기"_s, u"閉じる"_s));
    m_apply->setVisible(job && status == Status::completed);
    m_cancel->setVisible(job && (status == Status::validating || status == Status::extracting ||
                                 status == Status::analyzing || status == Status::chunking ||
                                 status == Status::translating || status == Status::merging));
}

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
            headingRow->setSpacing(8);
            auto* icon = label(QStringLiteral("✔"), TextStyle::subheadline, list);
            setColour(icon, kGreen);
            headingRow->addWidget(icon);
            auto* headingText = label(heading, TextStyle::subheadline, list);
            headingText->setObjectName(QStringLiteral("resultHeadingText"));
            setBold(headingText);
            headingRow->addWidget(headingText);
            headingRow->addStretch();
            layout->addLayout(headingRow);
            for (int i = 0; i < std::min<qsizetype>(cues.size(), resultRowLimit); ++i) {
                const double start = cues[i].startTime;
                layout->addWidget(cueRow(cues[i], [this, start] { m_player->seek(start); }));
            }
            return list;
        };
    } else if (job && status == Status::failed) {
        // The console box stands here whatever it holds, also when empty.
        const QString message =
            m_vm->errorMessage().value_or(tr3(u"Translation failed"_s, u"번역에 실패했습니다"_s, u"翻訳に失敗しました"_s));
        const QString console = m_vm->consoleLogText();
        key = u"failed\n"_s + message + u'\n' + console;
        build = [=] { return failureView(message, {}, console, true); };
    } else if (job && status == Status::cancelled) {
        const QString message = tr3(u"Subtitle translation was cancelled"_s, u"자막 번역이 취소되었습니다"_s,
                                    u"字幕翻訳がキャンセルされました"_s);
        key = u"cancelled\n"_s + message;
        build = [=] { return cancellationView(message); };
    } else if (job && status != Status::translating) {
        const QString message = stageMessageText(status);
        key = u"stage\n"_s + message;
        build = [=] { return stageMessage(message); };
    }
    if (key.isEmpty())
        m_listedCues.clear();
    showStateItem(m_scrollLayout, 0, m_stateView, m_stateKey, key, build);
}

void SubtitleTranslationProgressSheet::showChunkGroups(const SubtitleTranslationJob* job)
{
    // One pass per group over the chunks, each keeping the chunks' order; pending chunks are not
    // shown.
    for (size_t g = 0; g < kGroups.size(); ++g) {
        const GroupSpec& spec = kGroups[g];
        GroupView& view = m_groups[g];
        QList<ChunkRowColumn::Entry> entries;
        if (job) {
            for (const SubtitleTranslationChunk& chunk : job->chunks)
                if (chunk.status == spec.status)
                    entries.append({chunk.id, rowContent(chunk)});
        }
        view.rows->sync(entries, [this, status = spec.status, column = view.rows](const QUuid& id) {
            return new ChunkRow(rowKind(status), status == ChunkStatus::processing ? 8 : 6, 0,
                                [this, id] { m_vm->retryChunk(id); }, column);
        });
        view.header->setVisible(!entries.isEmpty());
        view.rows->setVisible(!entries.isEmpty());
        if (!entries.isEmpty())
            view.title->setText(groupTitle(spec.status));
    }
}

void SubtitleTranslationProgressSheet::apply()
{
    m_player->replaceActiveSubtitleCues(m_vm->translatedCues());
    m_player->setSubtitlesEnabled(true);
    dismiss();
}

void SubtitleTranslationProgressSheet::dismiss() { m_vm->setProgressSheetVisible(false); }

// Escape and the window's close button dismiss through the model's flag; the host hides the sheet.
void SubtitleTranslationProgressSheet::reject() { dismiss(); }
