#include "ui/jobs/SubtitleTranslationProgressSheet.h"

#include "core/LocalizationManager.h"
#include "core/LocalizedText.h"
#include "core/PlaybackTimeFormat.h"
#include "jobs/SubtitleTranslationViewModel.h"
#include "playback/PlayerViewModel.h"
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

QLabel* smallLabel(const QString& text, const QString& name)
{
    auto* l = new QLabel(text);
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText);
    QFont font = l->font();
    font.setPointSizeF(scaledPoints(11));
    l->setFont(font);
    return l;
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
    m_mediaTitle = label({}, TextStyle::subheadline, m_jobBlock);
    m_mediaTitle->setObjectName(QStringLiteral("mediaTitle"));
    setSecondary(m_mediaTitle);
    setSingleLine(m_mediaTitle);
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
// button's own click, whose row the redraw replaces.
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
        m_mediaTitle->setText(job->mediaTitle);
        m_mediaTitle->setToolTip(job->mediaTitle);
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

    clearScrollItems(m_scrollLayout);
    if (job) {
        switch (status) {
        case Status::translating: buildChunkGroups(*job); break;
        case Status::completed: buildResultList(); break;
        case Status::failed:
            // The console box stands here whatever it holds, also when empty.
            addScrollItem(failureView(
                m_vm->errorMessage().value_or(tr3(u"Translation failed"_s, u"번역에 실패했습니다"_s, u"翻訳に失敗しました"_s)),
                {}, m_vm->consoleLogText(), true));
            break;
        case Status::cancelled:
            addScrollItem(cancellationView(tr3(u"Subtitle translation was cancelled"_s, u"자막 번역이 취소되었습니다"_s,
                                               u"字幕翻訳がキャンセルされました"_s)));
            break;
        default: addScrollItem(stageMessage(stageMessageText(status))); break;
        }
    }

    m_apply->setText(tr3(u"Apply as Subtitles"_s, u"자막으로 적용"_s, u"字幕として適用"_s));
    m_cancel->setText(tr3(u"Cancel"_s, u"취소"_s, u"キャンセル"_s));
    m_close->setText(tr3(u"Close"_s, u"닫기"_s, u"閉じる"_s));
    m_apply->setVisible(job && status == Status::completed);
    m_cancel->setVisible(job && (status == Status::validating || status == Status::extracting ||
                                 status == Status::analyzing || status == Status::chunking ||
                                 status == Status::translating || status == Status::merging));
}

void SubtitleTranslationProgressSheet::addScrollItem(QWidget* item)
{
    JobSheetParts::addScrollItem(m_scrollLayout, item);
}

void SubtitleTranslationProgressSheet::buildChunkGroups(const SubtitleTranslationJob& job)
{
    struct Group {
        ChunkStatus status;
        QString symbol;
        QColor tint;
        QString title;
        QString name;
        int spacing;
    };
    const QList<Group> groups{
        {ChunkStatus::processing, QStringLiteral("💬"), kBlue, tr3(u"Processing"_s, u"처리 중"_s, u"処理中"_s),
         QStringLiteral("processingGroup"), 4},
        {ChunkStatus::failed, QStringLiteral("⚠"), kRed, tr3(u"Failed"_s, u"실패"_s, u"失敗"_s),
         QStringLiteral("failedGroup"), 4},
        {ChunkStatus::completed, QStringLiteral("✓"), kGreen, tr3(u"Completed"_s, u"완료"_s, u"完了"_s),
         QStringLiteral("completedGroup"), 2},
    };
    for (const Group& group : groups) {
        QList<const SubtitleTranslationChunk*> chunks;
        for (const SubtitleTranslationChunk& chunk : job.chunks)
            if (chunk.status == group.status)
                chunks.append(&chunk);
        if (chunks.isEmpty())
            continue;
        addScrollItem(groupHeader(group.symbol, group.tint, group.title, group.name + u"Header"_s));
        auto* rows = new QWidget;
        rows->setObjectName(group.name);
        auto* layout = new QVBoxLayout(rows);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(group.spacing);
        for (const SubtitleTranslationChunk* chunk : chunks) {
            auto* row = new QWidget(rows);
            auto* rowLayout = new QHBoxLayout(row);
            rowLayout->setContentsMargins(0, 0, 0, 0);
            switch (group.status) {
            case ChunkStatus::processing: {
                row->setObjectName(QStringLiteral("processingRow"));
                rowLayout->setSpacing(8);
                rowLayout->addWidget(chunkNumberLabel(chunk->index));
                auto* range = monoLabel(formatPlaybackTime(chunk->startTime) + u'~' + formatPlaybackTime(chunk->endTime), 11);
                range->setObjectName(QStringLiteral("chunkTimeRange"));
                setSecondary(range);
                rowLayout->addWidget(range);
                auto* bar = new QProgressBar(row);
                bar->setObjectName(QStringLiteral("chunkProgress"));
                bar->setRange(0, 1000);
                bar->setValue(int(std::lround(std::clamp(chunk->progress, 0.0, 1.0) * 1000)));
                bar->setTextVisible(false);
                bar->setMaximumWidth(120);
                bar->setFixedHeight(6);
                rowLayout->addWidget(bar, 1);
                auto* percent = monoLabel(percentText(chunk->progress), 11, row);
                percent->setObjectName(QStringLiteral("chunkPercent"));
                setSecondary(percent);
                rowLayout->addWidget(percent);
                rowLayout->addStretch();
                break;
            }
            case ChunkStatus::failed: {
                row->setObjectName(QStringLiteral("failedRow"));
                rowLayout->setSpacing(6);
                rowLayout->addWidget(symbolLabel(QStringLiteral("●"), kRed));
                rowLayout->addWidget(chunkNumberLabel(chunk->index));
                auto* error = smallLabel(
                    chunk->errorMessage.value_or(tr3(u"Unknown error"_s, u"알 수 없는 오류"_s, u"不明なエラー"_s)),
                    QStringLiteral("chunkError"));
                setColour(error, kRed);
                setSingleLine(error);
                rowLayout->addWidget(error, 1);
                auto* retry = new QPushButton(tr3(u"Retry"_s, u"재시도"_s, u"再試行"_s), row);
                retry->setObjectName(QStringLiteral("retryButton"));
                retry->setAutoDefault(false);
                QFont small = retry->font();
                small.setPointSizeF(small.pointSizeF() * 0.85);
                retry->setFont(small);
                const QUuid id = chunk->id;
                connect(retry, &QPushButton::clicked, this, [this, id] { m_vm->retryChunk(id); });
                rowLayout->addWidget(retry);
                break;
            }
            default: {
                row->setObjectName(QStringLiteral("completedRow"));
                rowLayout->setSpacing(6);
                rowLayout->addWidget(symbolLabel(QStringLiteral("✔"), kGreen));
                rowLayout->addWidget(chunkNumberLabel(chunk->index));
                if (!chunk->translatedCues.isEmpty()) {
                    auto* first = smallLabel(chunk->translatedCues.first().text, QStringLiteral("firstCueText"));
                    setSecondary(first);
                    setSingleLine(first);
                    rowLayout->addWidget(first, 1);
                }
                rowLayout->addStretch();
                break;
            }
            }
            layout->addWidget(row);
        }
        addScrollItem(rows);
    }
}

void SubtitleTranslationProgressSheet::buildResultList()
{
    const QList<SubtitleCue>& cues = m_vm->translatedCues();
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("resultList"));
    auto* layout = new QVBoxLayout(list);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(8);
    auto* icon = label(QStringLiteral("✔"), TextStyle::subheadline, list);
    setColour(icon, kGreen);
    heading->addWidget(icon);
    auto* headingText = label(LocalizedText::translationComplete(cues.size()), TextStyle::subheadline, list);
    headingText->setObjectName(QStringLiteral("resultHeadingText"));
    setBold(headingText);
    heading->addWidget(headingText);
    heading->addStretch();
    layout->addLayout(heading);
    for (int i = 0; i < std::min<qsizetype>(cues.size(), resultRowLimit); ++i) {
        const double start = cues[i].startTime;
        layout->addWidget(cueRow(cues[i], [this, start] { m_player->seek(start); }));
    }
    addScrollItem(list);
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
