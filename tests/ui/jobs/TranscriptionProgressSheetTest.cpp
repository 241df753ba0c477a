/*
 * Drives a transcription progress sheet through a real TranscriptionViewModel and checks what the
 * user would see in its widgets. Tests mostly go the same way: put a job on the model, let the
 * event loop settle, then read the visible parts of the sheet by object name. Buttons are pressed
 * with simulated mouse events, and the result is read back from the model or from the player model
 * that the fixture supplies. The UI language is process-wide state, so the fixture sets it before
 * a test and restores it afterwards.
 */
#include "ui/jobs/TranscriptionProgressSheet.h"

#include "JobSheetTestSupport.h"
#include "ai/AIProviderSettings.h"
#include "ai/VendorEndpoint.h"
#include "jobs/TranscriptionViewModel.h"
#include "support/VendorStandIn.h"
#include "ui/jobs/ElidedLabel.h"
#include "ui/jobs/StageNodeView.h"
#include "../player/PlayerModelFixture.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace JobSheetTest;
using Status = TranscriptionJob::JobStatus;
using ChunkStatus = TranscriptionChunk::ChunkStatus;

namespace {

// Builds a chunk whose times follow from its index: it starts at 30 * index seconds and lasts 31
// seconds, so neighbours overlap by one second. Index 7 gives 210 to 241 seconds, which the sheet
// shows as 03:30~04:01. Expected time ranges in the tests depend on these numbers.
TranscriptionChunk chunk(int index, ChunkStatus status, double progress = 0,
                         std::optional<QString> error = std::nullopt, QList<SubtitleCue> results = {})
{
    TranscriptionChunk c;
    c.index = index;
    c.coreStartTime = 30.0 * index;
    c.coreEndTime = 30.0 * index + 31;
    c.status = status;
    c.progress = progress;
    c.errorMessage = std::move(error);
    c.resultCues = std::move(results);
    return c;
}

}  // namespace

// Owns a fresh model and sheet for each test, on top of the player model from the base fixture.
// The sheet gets raw pointers to both models, so both have to outlive it.
class TranscriptionProgressSheetTest : public PlayerModelTest {
protected:
    // The base fixture runs first because the sheet's constructor needs vm. The language is fixed
    // to English before the sheet exists, so tests that don't choose a language can compare with
    // English text.
    void SetUp() override
    {
        PlayerModelTest::SetUp();
        LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
        model = std::make_unique<TranscriptionViewModel>();
        sheet = std::make_unique<TranscriptionProgressSheet>(model.get(), vm.get());
        sheet->show();
    }
    // Tears down in the reverse order of SetUp: the sheet goes before the model it points to, and
    // both go before the base fixture releases the player. Resetting the language keeps a test
    // that ended in Korean or Japanese from affecting the next one.
    void TearDown() override
    {
        sheet.reset();
        model.reset();
        LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
        PlayerModelTest::TearDown();
    }

    // Replaces the model's whole job and settles, so callers can read the sheet straight away.
    // Calling it again in one test starts from a new job; nothing of the earlier chunks is carried
    // over. Cues and error messages are set on the model separately.
    void setJob(Status status, QList<TranscriptionChunk> chunks = {},
                TranscriptionEngineType engine = TranscriptionEngineType::whisperLocal)
    {
        TranscriptionJob job;
        job.mediaTitle = u"Lecture 3"_s;
        job.mediaURL = QUrl::fromLocalFile(MediaFixtures::clip());
        job.engine = engine;
        job.language = TranscriptionLanguage::japanese;
        job.status = status;
        job.chunks = std::move(chunks);
        model->setCurrentJob(job);
        settle();
    }

    // Completed and active positions of the six nodes, and the accent arrows.
    QString pipelineState() const
    {
        // Gives six node letters, a space and five arrow marks. While chunks are being created the
        // result is "CCA--- >>...": two stages done, the third active, two arrows accented. A node
        // that is both completed and active would read as C, because completion is tested first.
        QString state;
        for (StageNodeView* node : sheet->stageNodes())
            state += node->isCompleted() ? u'C' : node->isActive() ? u'A' : u'-';
        state += u' ';
        // Arrows are numbered from 1 and looked up by object name. The lookup result is used
        // unchecked, so renaming or removing an arrow crashes the test instead of failing an
        // expectation.
        for (int i = 1; i <= 5; ++i)
            state += sheet->findChild<QLabel*>(u"stageArrow%1"_s.arg(i))->property("accent").toBool() ? u'>' : u'.';
        return state;
    }

    std::unique_ptr<TranscriptionViewModel> model;
    std::unique_ptr<TranscriptionProgressSheet> sheet;
};

TEST_F(TranscriptionProgressSheetTest, NoJobShowsTitleAndCloseOnly)
{
    // No job has been set at this point, so this is the sheet's empty state: a fixed size, a title
    // and a way out, with the job-dependent parts hidden.
    settle();
    EXPECT_EQ(sheet->size(), QSize(560, 480));
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(textOf(sheet.get(), u"title"_s), u"Subtitle Generation"_s);
    for (const QString& part : {u"jobRow"_s, u"pipeline"_s, u"progressBlock"_s, u"applyButton"_s, u"cancelButton"_s,
                                u"stageMessage"_s})
        EXPECT_FALSE(shows(sheet.get(), part)) << part.toStdString();
    EXPECT_TRUE(shows(sheet.get(), u"closeButton"_s));
}

// Each status: the pipeline, the description, the scroll part and the buttons, in three languages.
TEST_F(TranscriptionProgressSheetTest, EachStatusShowsItsPartsInThreeLanguages)
{
    // One row per job status. The string lists hold English, Korean and Japanese in that order,
    // because they are indexed with languageIndex.
    struct Case {
        Status status;
        QString pipeline;
        QString part;
        QString textPart;
        QStringList texts;
        QStringList description;  // empty: not checked here (the wording names the recogniser)
        bool progress, cancel, apply;
    };
    // An arrow is accented once the stage before it is complete, so the number of > marks equals
    // the number of C marks until the sixth stage, which has no arrow after it. Extracting and
    // analyzing share one pipeline state and description and differ just in their message. Failed
    // and cancelled jobs clear the pipeline completely instead of leaving it where the work
    // stopped.
    const QList<Case> cases{
        {Status::pending, u"A----- ....."_s, u"stageMessage"_s, u"stageMessageText"_s,
         {u"Preparing..."_s, u"준비 중..."_s, u"準備中..."_s},
         {u"Preparing for subtitle generation."_s, u"자막 생성 준비 중입니다."_s, u"字幕生成の準備中です。"_s}, false, false, false},
        {Status::validating, u"A----- ....."_s, u"stageMessage"_s, u"stageMessageText"_s, {}, {}, false, true, false},
        {Status::extracting, u"CA---- >...."_s, u"stageMessage"_s, u"stageMessageText"_s,
         {u"Extracting audio..."_s, u"오디오 추출 중..."_s, u"オーディオを抽出中..."_s},
         {u"Preparing audio and analyzing speech segments to generate VAD segments."_s,
          u"오디오를 준비하고 음성 구간을 분석해 VAD 세그먼트를 생성합니다."_s,
          u"オーディオを準備し、音声区間を分析してVADセグメントを生成します。"_s}, false, true, false},
        {Status::analyzing, u"CA---- >...."_s, u"stageMessage"_s, u"stageMessageText"_s,
         {u"Analyzing speech segments..."_s, u"음성 구간 분석 중..."_s, u"音声区間を分析中..."_s},
         {u"Preparing audio and analyzing speech segments to generate VAD segments."_s,
          u"오디오를 준비하고 음성 구간을 분석해 VAD 세그먼트를 생성합니다."_s,
          u"オーディオを準備し、音声区間を分析してVADセグメントを生成します。"_s}, false, true, false},
        {Status::chunking, u"CCA--- >>..."_s, u"stageMessage"_s, u"stageMessageText"_s,
         {u"Creating chunks from analysis..."_s, u"분석 결과로 청크를 생성 중..."_s, u"分析結果からチャンクを作成中..."_s},
         {u"Splitting detected segments into transcription chunk files."_s,
          u"감지된 구간을 실제 전사 청크 파일로 분리합니다."_s, u"検出された区間を文字起こしチャンクファイルに分割します。"_s},
         false, true, false},
        {Status::transcribing, u"CCCA-- >>>.."_s, u"processingGroup"_s, u"groupTitle"_s,
         {u"Processing"_s, u"처리 중"_s, u"処理中"_s}, {}, true, true, false},
        {Status::merging, u"CCCCA- >>>>."_s, u"stageMessage"_s, u"stageMessageText"_s,
         {u"Merging results..."_s, u"결과 병합 중..."_s, u"結果を統合中..."_s},
         {u"Merging chunk results into a single subtitle timeline."_s,
          u"각 청크 결과를 하나의 자막 타임라인으로 병합하는 중입니다."_s,
          u"各チャンクの結果を1つの字幕タイムラインに統合中です。"_s}, true, true, false},
        {Status::refining, u"CCCCCA >>>>>"_s, u"stageMessage"_s, u"stageMessageText"_s,
         {u"Refining subtitle boundaries using VAD..."_s, u"VAD 기준으로 자막 경계를 ms 단위로 보정 중..."_s,
          u"VAD基準で字幕境界をms単位で補正中..."_s},
         {u"Refining subtitle boundaries to millisecond precision using VAD segments."_s,
          u"meta.json의 원본 시작 시간과 VAD 세그먼트를 사용해 자막 경계를 ms 단위로 후보정합니다."_s,
          u"meta.jsonの元の開始時間とVADセグメントを使用して字幕境界をms単位で後補正します。"_s}, true, true, false},
        {Status::completed, u"CCCCCC >>>>>"_s, u"resultHeading"_s, u"resultHeadingText"_s,
         {u"Transcription complete — 0 segments"_s, u"전사 완료 — 0개 구간"_s, u"文字起こし完了 — 0区間"_s},
         {u"All stages completed. Subtitle results are ready."_s, u"모든 단계가 완료되어 자막 결과를 사용할 수 있습니다."_s,
          u"すべての段階が完了し、字幕結果を使用できます。"_s}, true, false, true},
        {Status::failed, u"------ ....."_s, u"failureView"_s, u"failureMessage"_s,
         {u"Transcription failed"_s, u"전사에 실패했습니다"_s, u"文字起こしに失敗しました"_s},
         {u"An error occurred during processing and the task was interrupted."_s,
          u"진행 도중 오류가 발생해 작업이 중단되었습니다."_s, u"処理中にエラーが発生し、作業が中断されました。"_s},
         false, false, false},
        {Status::cancelled, u"------ ....."_s, u"cancellationView"_s, u"cancellationMessage"_s,
         {u"Subtitle generation was cancelled"_s, u"자막 생성이 취소되었습니다"_s, u"字幕生成がキャンセルされました"_s},
         {u"The task was cancelled by the user."_s, u"사용자가 작업을 중단했습니다."_s, u"ユーザーが作業を中断しました。"_s},
         false, false, false},
    };
    // Outer index is the language, inner index the position of the node in the pipeline, so the
    // order has to match stageNodes().
    const QList<QStringList> stageTitles{
        {u"Validate"_s, u"VAD"_s, u"Chunking"_s, u"API Call"_s, u"Merge"_s, u"VAD Refine"_s},
        {u"설정 확인"_s, u"VAD 생성"_s, u"청크 생성"_s, u"API 호출"_s, u"병합"_s, u"VAD 후보정"_s},
        {u"設定確認"_s, u"VAD生成"_s, u"チャンク作成"_s, u"API呼出"_s, u"統合"_s, u"VAD後補正"_s},
    };
    const QStringList engine{u"Engine: Whisper (Local)"_s, u"엔진: Whisper (로컬)"_s, u"エンジン: Whisper (ローカル)"_s};
    // The job's language is shown by its own name in each UI language; just the prefix is
    // translated. The engine name above, by contrast, has a translated part.
    const QStringList language{u"Language: 日本語"_s, u"언어: 日本語"_s, u"言語: 日本語"_s};
    const QStringList cancel{u"Cancel"_s, u"취소"_s, u"キャンセル"_s};
    const QStringList apply{u"Apply as Subtitles"_s, u"자막으로 적용"_s, u"字幕として適用"_s};
    const QStringList close{u"Close"_s, u"닫기"_s, u"閉じる"_s};
    for (AppLanguage lang : kLanguages) {
        const int l = languageIndex(lang);
        for (const Case& c : cases) {
            SCOPED_TRACE(rawValue(c.status).toStdString() + " " + std::to_string(l));
            // The language is switched before the job is set, so the settle inside setJob covers
            // both changes and the sheet is read once it has caught up with them.
            LocalizationManager::shared().setCurrentLanguage(lang);
            // The same half-done chunk is used for each status. It gives the transcribing case a
            // Processing group to show, and in the completed case it proves that the heading
            // counts cues rather than chunks: one chunk, no cues, "0 segments".
            setJob(c.status, {chunk(1, ChunkStatus::processing, 0.5)});
            EXPECT_EQ(pipelineState(), c.pipeline);
            QStringList titles;
            for (StageNodeView* node : sheet->stageNodes())
                titles.append(node->titleLabel()->text());
            EXPECT_EQ(titles, stageTitles[l]);
            EXPECT_TRUE(shows(sheet.get(), c.part));
            if (!c.texts.isEmpty()) {
                EXPECT_EQ(textOf(sheet.get(), c.textPart), c.texts[l]);
            } else {
                // Validating has no exact wording in the table, so the check is limited to the
                // trailing dots of a message about work in progress.
                EXPECT_TRUE(textOf(sheet.get(), c.textPart).endsWith(u"..."_s));
            }
            if (!c.description.isEmpty()) {
                EXPECT_EQ(textOf(sheet.get(), u"stageDescription"_s), c.description[l]);
            }
            EXPECT_EQ(textOf(sheet.get(), u"engineLabel"_s), engine[l]);
            EXPECT_EQ(textOf(sheet.get(), u"languageLabel"_s), language[l]);
            EXPECT_EQ(shows(sheet.get(), u"progressBlock"_s), c.progress);
            // For a button that should be hidden, textOf is expected to return "<absent>", so one
            // comparison covers both visibility and label.
            EXPECT_EQ(textOf(sheet.get(), u"cancelButton"_s), c.cancel ? cancel[l] : u"<absent>"_s);
            EXPECT_EQ(textOf(sheet.get(), u"applyButton"_s), c.apply ? apply[l] : u"<absent>"_s);
            EXPECT_EQ(textOf(sheet.get(), u"closeButton"_s), close[l]);
            // Only the running stage pulses.
            for (StageNodeView* node : sheet->stageNodes())
                EXPECT_EQ(node->isPulsing(), node->isActive());
        }
    }
}

TEST_F(TranscriptionProgressSheetTest, HeaderProgressFollowsTheJob)
{
    // With no chunks there is nothing to divide by, yet the header still has to show sensible
    // numbers: 10% overall for a job that has reached transcription, and a 0/0 counter. No group
    // title appears without chunks.
    setJob(Status::transcribing);
    EXPECT_EQ(textOf(sheet.get(), u"overallPercent"_s), u"10%"_s);
    EXPECT_EQ(textOf(sheet.get(), u"chunkCounter"_s), u"(0/0 segments)"_s);
    EXPECT_FALSE(shows(sheet.get(), u"groupTitle"_s));
    setJob(Status::transcribing,
           {chunk(0, ChunkStatus::completed), chunk(1, ChunkStatus::completed), chunk(2, ChunkStatus::pending)});
    EXPECT_EQ(textOf(sheet.get(), u"chunkCounter"_s), u"(2/3 segments)"_s);
    // The expected percentage is computed from the model and cut to a whole number, not rounded,
    // so this checks that the sheet shows the job's own progress rather than a particular value.
    EXPECT_EQ(textOf(sheet.get(), u"overallPercent"_s),
              QString::number(int(model->currentJob()->overallProgress() * 100)) + u'%');
    setJob(Status::completed, {chunk(0, ChunkStatus::completed)});
    EXPECT_EQ(textOf(sheet.get(), u"overallPercent"_s), u"100%"_s);
    // A language change alone, without a new job, has to refresh the counter.
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::japanese);
    settle();
    EXPECT_EQ(textOf(sheet.get(), u"chunkCounter"_s), u"(1/1 セグメント)"_s);
}

TEST_F(TranscriptionProgressSheetTest, ChunkGroupsShowTheirRows)
{
    // The chunks cover the edge cases together: progress just below 100%, an index wider than four
    // digits, a failure with no message, a completed chunk without cues, and two statuses that
    // belong to no group.
    setJob(Status::transcribing, {chunk(7, ChunkStatus::processing, 0.999), chunk(12345, ChunkStatus::failed),
                                  chunk(2, ChunkStatus::failed, 0, u"HTTP 429"_s),
                                  chunk(3, ChunkStatus::completed, 1, std::nullopt, {cue(91, u"first words"_s)}),
                                  chunk(4, ChunkStatus::completed), chunk(5, ChunkStatus::pending),
                                  chunk(6, ChunkStatus::cancelled)});
    QWidget* processing = visibleParts(sheet.get(), u"processingGroup"_s).value(0);
    ASSERT_TRUE(processing);
    // Numbers are padded to four digits and percentages are cut, not rounded: 0.999 shows as 99%,
    // so a chunk still running does not claim to be finished.
    EXPECT_EQ(textsOf(processing, u"chunkNumber"_s), QStringList{u"#0007"_s});
    EXPECT_EQ(textsOf(processing, u"chunkPercent"_s), QStringList{u"99%"_s});
    EXPECT_EQ(textsOf(processing, u"chunkTimeRange"_s), QStringList{u"03:30~04:01"_s});
    QWidget* failed = visibleParts(sheet.get(), u"failedGroup"_s).value(0);
    ASSERT_TRUE(failed);
    // Rows keep the order of the job's chunk list, not that of the index, so 12345 stands before
    // 2. The longer number is shown in full. A failure without a message gets a generic text.
    EXPECT_EQ(textsOf(failed, u"chunkNumber"_s), (QStringList{u"#12345"_s, u"#0002"_s}));
    EXPECT_EQ(textsOf(failed, u"chunkError"_s), (QStringList{u"Unknown error"_s, u"HTTP 429"_s}));
    EXPECT_EQ(visibleParts(failed, u"retryButton"_s).size(), 2);
    QWidget* completed = visibleParts(sheet.get(), u"completedGroup"_s).value(0);
    ASSERT_TRUE(completed);
    EXPECT_EQ(textsOf(completed, u"chunkNumber"_s), (QStringList{u"#0003"_s, u"#0004"_s}));
    EXPECT_EQ(textsOf(completed, u"chunkTimeRange"_s), (QStringList{u"01:30~02:01"_s, u"02:00~02:31"_s}));
    // Two chunks are completed but just one has a cue, so a single text is expected: a chunk
    // without cues contributes no first-cue label.
    EXPECT_EQ(textsOf(completed, u"firstCueText"_s), QStringList{u"first words"_s});
    // Three titles for seven chunks: the pending and the cancelled chunk produce no group of their
    // own.
    EXPECT_EQ(textsOf(sheet.get(), u"groupTitle"_s),
              (QStringList{u"Processing"_s, u"Failed"_s, u"Completed Segments"_s}));
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::korean);
    settle();
    EXPECT_EQ(textsOf(sheet.get(), u"groupTitle"_s), (QStringList{u"처리 중"_s, u"실패"_s, u"완료된 세그먼트"_s}));
    // The fallback error is translated with the interface, while a message stored on the chunk is
    // shown unchanged.
    EXPECT_EQ(textsOf(sheet.get(), u"chunkError"_s), (QStringList{u"알 수 없는 오류"_s, u"HTTP 429"_s}));
    EXPECT_EQ(textOf(sheet.get(), u"retryButton"_s), u"재시도"_s);
}

TEST_F(TranscriptionProgressSheetTest, ResultListAndFailedChunksAfterCompletion)
{
    // The clip has to be loaded because the test later clicks a cue row and reads the player's
    // position.
    ASSERT_TRUE(loadClip());
    setJob(Status::completed, {chunk(0, ChunkStatus::completed), chunk(1, ChunkStatus::failed, 0, u"timeout"_s)});
    model->setTranscriptionCues(cues(25));
    settle();
    EXPECT_EQ(textOf(sheet.get(), u"resultHeadingText"_s), u"Transcription complete — 25 segments"_s);
    const auto rows = visibleParts(sheet.get(), u"cueRow"_s);
    ASSERT_EQ(rows.size(), 20);
    EXPECT_EQ(textsOf(rows[19], u"cueText"_s), QStringList{u"line 20"_s});
    EXPECT_EQ(textOf(sheet.get(), u"andMore"_s), u"... and 5 more"_s);
    EXPECT_TRUE(shows(sheet.get(), u"failedSegmentsHeader"_s));
    // After completion the completed chunks no longer have a group, so the failed one is the sole
    // title, now with its count. Its Retry button stays available.
    EXPECT_EQ(textsOf(sheet.get(), u"groupTitle"_s), QStringList{u"Failed Segments (1)"_s});
    EXPECT_EQ(visibleParts(sheet.get(), u"retryButton"_s).size(), 1);
    // Clicking a result row seeks the player to that cue; the eleventh row is expected at half a
    // second. The comparison has a tolerance because the time is a floating-point value.
    QTest::mouseClick(static_cast<QAbstractButton*>(rows[10]), Qt::LeftButton);
    EXPECT_NEAR(vm->currentTime(), 0.5, 1e-9);

    // Exactly 20 cues is the boundary: they all fit and the summary line must disappear, which
    // also shows that the list is rebuilt when the cues change.
    model->setTranscriptionCues(cues(20));
    settle();
    EXPECT_EQ(visibleParts(sheet.get(), u"cueRow"_s).size(), 20);
    EXPECT_FALSE(shows(sheet.get(), u"andMore"_s));
}

TEST_F(TranscriptionProgressSheetTest, RetryHandsTheFailedChunkBackToTheModel)
{
    // The retried chunk goes to a local stand-in that never answers.
    VendorStandIn standIn(VendorStandIn::Vendor::gemini, u"sheet-key"_s);
    ASSERT_TRUE(standIn.start());
    // The local address and the matching key have to be in place before Retry is clicked, since
    // the click starts the request. With no reply coming, the chunk stays in progress and the
    // states in between can be checked without a race.
    standIn.exportBase(VendorEndpoint::environmentName(VendorEndpoint::Vendor::gemini));
    AIProviderSettings::setStoredAPIKey(AIProviderSettings::geminiAPIKeyName, u"sheet-key"_s);
    VendorStandIn::Response silent;
    silent.noResponse = true;
    standIn.enqueue(VendorStandIn::Operation::generateContent, silent);

    TranscriptionChunk failed = chunk(1, ChunkStatus::failed, 0, u"boom"_s);
    failed.audioFileURL = QUrl::fromLocalFile(MediaFixtures::clip());
    // The job is already completed, so the retry must also take the job itself back to
    // transcribing, not just the chunk.
    setJob(Status::completed, {chunk(0, ChunkStatus::completed), failed}, TranscriptionEngineType::gemini);
    const auto retries = visibleParts(sheet.get(), u"retryButton"_s);
    ASSERT_EQ(retries.size(), 1);
    QTest::mouseClick(static_cast<QAbstractButton*>(retries[0]), Qt::LeftButton);
    // Read before settling, so these checks cover what the click handler changed directly. Leaving
    // the failed state must also clear the old error.
    const TranscriptionChunk& retried = model->currentJob()->chunks[1];
    EXPECT_NE(retried.status, ChunkStatus::failed);
    EXPECT_FALSE(retried.errorMessage);
    EXPECT_EQ(model->currentJob()->status, Status::transcribing);
    settle();
    // Back to the chunk groups: API Call active again, Apply gone, Cancel back.
    EXPECT_EQ(pipelineState(), u"CCCA-- >>>.."_s);
    EXPECT_FALSE(shows(sheet.get(), u"applyButton"_s));
    EXPECT_TRUE(shows(sheet.get(), u"cancelButton"_s));
    EXPECT_TRUE(sheet->stageNodes()[3]->isPulsing());
    // The request would otherwise still be waiting when the fixture is torn down.
    model->cancelJob();
    settle();
}

// A chunk keeps its row while it stays in its group: a progress tick of another chunk between
// the press and the release of Retry leaves the button where it is, and the release retries.
TEST_F(TranscriptionProgressSheetTest, ARetryPressedAcrossAProgressTickRetriesTheChunk)
{
    VendorStandIn standIn(VendorStandIn::Vendor::gemini, u"sheet-key"_s);
    ASSERT_TRUE(standIn.start());
    standIn.exportBase(VendorEndpoint::environmentName(VendorEndpoint::Vendor::gemini));
    AIProviderSettings::setStoredAPIKey(AIProviderSettings::geminiAPIKeyName, u"sheet-key"_s);
    VendorStandIn::Response silent;
    silent.noResponse = true;
    standIn.enqueue(VendorStandIn::Operation::generateContent, silent);

    TranscriptionChunk failed = chunk(1, ChunkStatus::failed, 0, u"boom"_s);
    failed.audioFileURL = QUrl::fromLocalFile(MediaFixtures::clip());
    setJob(Status::transcribing,
           {chunk(0, ChunkStatus::processing, 0.2), failed, chunk(2, ChunkStatus::processing, 0.4),
            chunk(3, ChunkStatus::completed, 1, std::nullopt, {cue(95, u"done"_s)})},
           TranscriptionEngineType::gemini);
    QWidget* processing = visibleParts(sheet.get(), u"processingGroup"_s).value(0);
    ASSERT_TRUE(processing);
    // Looks up rows inside one group, since several groups may be visible at once. A hidden group
    // gives an empty list, and value(0) on that gives null rather than reading out of range.
    const auto rowsOf = [&](const QString& group, const QString& row) {
        QWidget* column = visibleParts(sheet.get(), group).value(0);
        return column ? visibleParts(column, row) : QList<QWidget*>();
    };
    // QPointer becomes null when its widget is deleted. That is how the test tells a row that was
    // kept from one that was destroyed and built again with the same content.
    const QPointer<QWidget> firstRow = rowsOf(u"processingGroup"_s, u"processingRow"_s).value(0);
    const QPointer<QWidget> completedRow = rowsOf(u"completedGroup"_s, u"completedRow"_s).value(0);
    ASSERT_TRUE(firstRow && completedRow);
    const QPointer<QAbstractButton> retry =
        static_cast<QAbstractButton*>(visibleParts(sheet.get(), u"retryButton"_s).value(0));
    ASSERT_TRUE(retry);

    // Press and release are sent separately to leave room for an update between them. A button
    // that was replaced in that gap would take the press with it, and the release would no longer
    // count as a click.
    QTest::mousePress(retry.data(), Qt::LeftButton);
    ASSERT_TRUE(retry->isDown());
    // What the chunk's progress ticker does.
    model->currentJob()->chunks[0].progress = 0.55;
    // The progress was written straight into the job, which notifies nobody, so the change has to
    // be announced by hand before the sheet can pick it up.
    model->jobChanged();
    settle();
    // Surviving is not enough: the same button must also still be visible and held down for the
    // release to trigger it. The new 55% shows that the sheet really did update in the meantime.
    ASSERT_TRUE(retry);
    EXPECT_TRUE(retry->isVisible());
    EXPECT_TRUE(retry->isDown());
    EXPECT_EQ(textsOf(processing, u"chunkPercent"_s), (QStringList{u"55%"_s, u"40%"_s}));
    EXPECT_EQ(rowsOf(u"processingGroup"_s, u"processingRow"_s).value(0), firstRow.data());

    QTest::mouseRelease(retry.data(), Qt::LeftButton);
    EXPECT_EQ(model->currentJob()->chunks[1].status, ChunkStatus::processing);
    EXPECT_FALSE(model->currentJob()->chunks[1].errorMessage);
    settle();
    // The retried chunk moves to Processing in chunk order; the rows of the others stay.
    EXPECT_FALSE(shows(sheet.get(), u"failedGroup"_s));
    // Chunk 1 is inserted between 0 and 2 rather than appended. The pointer comparisons after it
    // show that the insertion did not recreate the neighbouring rows or those in the completed
    // group.
    EXPECT_EQ(textsOf(processing, u"chunkNumber"_s), (QStringList{u"#0000"_s, u"#0001"_s, u"#0002"_s}));
    EXPECT_EQ(rowsOf(u"processingGroup"_s, u"processingRow"_s).value(0), firstRow.data());
    EXPECT_EQ(rowsOf(u"completedGroup"_s, u"completedRow"_s).value(0), completedRow.data());
    model->cancelJob();
    settle();
}

// The media title, a chunk's error and a first cue stand on one line, cut at the end with "…"
// when they are longer than the sheet is wide; the whole text stays in the tooltip.
TEST_F(TranscriptionProgressSheetTest, LongOneLineTextsEndInAnEllipsis)
{
    const QString longText = u"A very long piece of text that goes on well past the edge of the sheet, "
                             u"and further still, so that no window of this size could show it whole"_s;
    // The job is built here rather than with setJob because the media title has to be long too.
    TranscriptionJob job;
    job.mediaTitle = longText;
    job.status = Status::transcribing;
    job.chunks = {chunk(0, ChunkStatus::failed, 0, longText),
                  chunk(1, ChunkStatus::completed, 1, std::nullopt, {cue(31, longText)}),
                  chunk(2, ChunkStatus::completed, 1, std::nullopt, {cue(61, u"Short."_s)})};
    model->setCurrentJob(job);
    settle();
    // Checks the label at a given position among the visible parts with that name. A missing label
    // ends this one check, as the assertion returns from the lambda, and the remaining checks
    // still run.
    const auto check = [&](const QString& name, int at, bool elided) {
        SCOPED_TRACE(name.toStdString());
        auto* label = qobject_cast<ElidedLabel*>(visibleParts(sheet.get(), name).value(at));
        ASSERT_TRUE(label);
        // The second first-cue label is the short counterexample: it must be shown whole, which
        // proves that the cut depends on width and is not applied to each label.
        const QString full = name == u"firstCueText"_s && at == 1 ? u"Short."_s : longText;
        EXPECT_EQ(label->text(), full);
        EXPECT_EQ(label->toolTip(), full);
        EXPECT_EQ(label->isElided(), elided);
        if (elided) {
            EXPECT_TRUE(label->displayedText().endsWith(u'…')) << label->displayedText().toStdString();
            // Removing the final character, the ellipsis, must leave a true beginning of the full
            // text, so a cut in the middle would fail. The width check then confirms that the
            // shortened text really fits its label.
            EXPECT_TRUE(full.startsWith(label->displayedText().chopped(1)));
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->displayedText()), label->contentsRect().width());
        }
    };
    check(u"mediaTitle"_s, 0, true);
    check(u"chunkError"_s, 0, true);
    check(u"firstCueText"_s, 0, true);
    check(u"firstCueText"_s, 1, false);

    // The same job is reused with a new status, because cue rows belong to the result list shown
    // after completion.
    job.status = Status::completed;
    model->setCurrentJob(job);
    model->setTranscriptionCues({cue(31, longText)});
    settle();
    check(u"cueText"_s, 0, true);
}

TEST_F(TranscriptionProgressSheetTest, FailureViewShowsTheConsoleOnlyWithText)
{
    // With no error message and no log, the failure view appears without a console, so the user
    // isn't shown an empty box.
    setJob(Status::failed);
    EXPECT_TRUE(shows(sheet.get(), u"failureView"_s));
    EXPECT_FALSE(shows(sheet.get(), u"consoleBlock"_s));
    model->setErrorMessage(u"Process error: no audio track"_s);
    model->appendLog(u"Job failed: no audio track"_s);
    settle();
    // The model's error replaces the generic failure text, while the log goes to the console. The
    // log is checked with contains, so other text around the entry does not matter.
    EXPECT_EQ(textOf(sheet.get(), u"failureMessage"_s), u"Process error: no audio track"_s);
    EXPECT_EQ(textOf(sheet.get(), u"consoleTitle"_s), u"Console Log"_s);
    EXPECT_TRUE(textOf(sheet.get(), u"consoleText"_s).contains(u"Job failed: no audio track"_s));
    EXPECT_EQ(visibleParts(sheet.get(), u"consoleBox"_s)[0]->maximumHeight(), 180);
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::japanese);
    settle();
    EXPECT_EQ(textOf(sheet.get(), u"consoleTitle"_s), u"コンソールログ"_s);
}

TEST_F(TranscriptionProgressSheetTest, CancelKeepsTheSheetCloseAndEscapeDismiss)
{
    setJob(Status::transcribing, {chunk(0, ChunkStatus::pending)});
    // Visibility is a flag on the model, separate from the widget shown in SetUp. It is set here
    // so that the test can see which actions clear it.
    model->setIsProgressSheetVisible(true);
    QTest::mouseClick(static_cast<QAbstractButton*>(visibleParts(sheet.get(), u"cancelButton"_s)[0]), Qt::LeftButton);
    settle();
    EXPECT_EQ(model->currentJob()->status, Status::cancelled);
    EXPECT_TRUE(shows(sheet.get(), u"cancellationView"_s));
    // Cancelling stops the job but leaves the sheet open, so the user can read the cancellation
    // view. Dismissing is a separate step.
    EXPECT_TRUE(model->isProgressSheetVisible());
    for (StageNodeView* node : sheet->stageNodes())
        EXPECT_FALSE(node->isPulsing());

    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    EXPECT_FALSE(model->isProgressSheetVisible());
    // Escape has just cleared the flag, so it is set again to let the Close button prove the same
    // effect on its own.
    model->setIsProgressSheetVisible(true);
    QTest::mouseClick(static_cast<QAbstractButton*>(visibleParts(sheet.get(), u"closeButton"_s)[0]), Qt::LeftButton);
    EXPECT_FALSE(model->isProgressSheetVisible());
    // Closing the sheet changes its visibility and leaves the job's status alone.
    EXPECT_EQ(model->currentJob()->status, Status::cancelled);
}

TEST_F(TranscriptionProgressSheetTest, ApplyInTheThreeTrackCases)
{
    struct Case {
        QList<SubtitleTrack> tracks;
        int expectedTrack;
        int expectedCount;
        AppLanguage language;
        QString newName;
    };
    // The target is the enabled track if there is one (B, index 1), otherwise the first track, and
    // with no tracks a new one is created. The last case is repeated in two languages because the
    // new track's name is translated.
    const QList<Case> cases{
        {{track(u"A"_s, false), track(u"B"_s, true)}, 1, 2, AppLanguage::english, {}},
        {{track(u"A"_s, false), track(u"B"_s, false)}, 0, 2, AppLanguage::english, {}},
        {{}, 0, 1, AppLanguage::korean, u"기본"_s},
        {{}, 0, 1, AppLanguage::english, u"Default"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tracks.size());
        LocalizationManager::shared().setCurrentLanguage(c.language);
        // Replaces the tracks left by the previous round, including the one Apply created, so each
        // case starts from its own list.
        vm->setSubtitleTracks(c.tracks);
        setJob(Status::completed);
        model->setTranscriptionCues(cues(4));
        model->setIsProgressSheetVisible(true);
        settle();
        QTest::mouseClick(static_cast<QAbstractButton*>(visibleParts(sheet.get(), u"applyButton"_s)[0]), Qt::LeftButton);
        const auto& tracks = vm->subtitleTracks();
        ASSERT_EQ(tracks.size(), c.expectedCount);
        EXPECT_EQ(tracks[c.expectedTrack].cues, model->transcriptionCues());
        // The target ends up enabled even if it was off before, as in the second case, so the
        // applied subtitles take effect at once.
        EXPECT_TRUE(tracks[c.expectedTrack].isEnabled);
        if (c.tracks.isEmpty()) {
            EXPECT_EQ(tracks[0].displayName, c.newName);
        } else {
            // With two tracks, 1 - expectedTrack is the index of the other one. It must keep its
            // single original cue, which shows that Apply touched just the target.
            EXPECT_EQ(tracks[1 - c.expectedTrack].cues.size(), 1);
        }
        // Unlike Cancel, Apply also dismisses the sheet.
        EXPECT_FALSE(model->isProgressSheetVisible());
    }
}
