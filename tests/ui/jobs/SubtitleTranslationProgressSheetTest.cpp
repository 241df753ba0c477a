/*
 * Drives the translation progress sheet through a real view model and a player model, and reads
 * the result back from the widgets by object name. The usual path is setJob(), which hands the
 * model a whole job and lets the redraw run, then lookups for parts, texts and buttons; clicks go
 * the other way and are checked in the model. The two retry tests also need a local server,
 * because a retry sends a request. The interface language is shared by the whole process, so the
 * fixture sets it before each test and puts it back afterwards.
 */
#include "ui/jobs/SubtitleTranslationProgressSheet.h"

#include "JobSheetTestSupport.h"
#include "ai/AIProviderSettings.h"
#include "ai/VendorEndpoint.h"
#include "jobs/SubtitleTranslationViewModel.h"
#include "support/VendorStandIn.h"
#include "ui/jobs/ElidedLabel.h"
#include "../player/PlayerModelFixture.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace JobSheetTest;
using Status = SubtitleTranslationJob::JobStatus;
using ChunkStatus = SubtitleTranslationChunk::ChunkStatus;

namespace {

// Chunks start every 60 s and last 61 s, so neighbours overlap by one second: index 7 covers 420
// to 481. The index also sets the number a row shows, independent of the chunk's place in the
// job's list.
SubtitleTranslationChunk chunk(int index, ChunkStatus status, double progress = 0,
                               std::optional<QString> error = std::nullopt, QList<SubtitleCue> translated = {})
{
    SubtitleTranslationChunk c;
    c.index = index;
    c.startTime = 60.0 * index;
    c.endTime = 60.0 * index + 61;
    c.status = status;
    c.progress = progress;
    c.errorMessage = std::move(error);
    c.translatedCues = std::move(translated);
    c.sourceCues = {cue(60.0 * index, u"source"_s)};
    return c;
}

}  // namespace

// Gives each test a fresh model with no job and a sheet already on screen.
class SubtitleTranslationProgressSheetTest : public PlayerModelTest {
protected:
    void SetUp() override
    {
        PlayerModelTest::SetUp();
        LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
        model = std::make_unique<SubtitleTranslationViewModel>();
        sheet = std::make_unique<SubtitleTranslationProgressSheet>(model.get(), vm.get());
        sheet->show();
    }
    void TearDown() override
    {
        // The sheet was built on raw pointers to both models, so it goes first, then the
        // translation model, and the player model last in the base class.
        sheet.reset();
        model.reset();
        LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
        PlayerModelTest::TearDown();
    }

    // Replaces the whole job rather than editing the current one, and returns after the redraw, so
    // callers can read the sheet at once.
    void setJob(Status status, QList<SubtitleTranslationChunk> chunks = {})
    {
        SubtitleTranslationJob job;
        job.mediaTitle = u"Trip.part1"_s;
        job.vendor = SubtitleTranslationVendor::anthropic;
        job.targetLanguage = SubtitleTranslationLanguage::japanese;
        job.status = status;
        job.chunks = std::move(chunks);
        model->setCurrentJob(job);
        settle();
    }

    std::unique_ptr<SubtitleTranslationViewModel> model;
    std::unique_ptr<SubtitleTranslationProgressSheet> sheet;
};

TEST_F(SubtitleTranslationProgressSheetTest, FrameIsAFixedWindowModalSheet)
{
    EXPECT_EQ(sheet->size(), QSize(560, 480));
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
}

TEST_F(SubtitleTranslationProgressSheetTest, NoJobShowsTitleAndCloseOnly)
{
    // No setJob() call comes before this: the sheet is read as the fixture left it.
    settle();
    EXPECT_EQ(textOf(sheet.get(), u"title"_s), u"Subtitle Translation"_s);
    EXPECT_FALSE(shows(sheet.get(), u"jobBlock"_s));
    EXPECT_FALSE(shows(sheet.get(), u"applyButton"_s));
    EXPECT_FALSE(shows(sheet.get(), u"cancelButton"_s));
    EXPECT_EQ(textOf(sheet.get(), u"closeButton"_s), u"Close"_s);
    EXPECT_FALSE(shows(sheet.get(), u"stageMessage"_s));
}

// Each status in each language: the scroll region's part, its text and the buttons.
TEST_F(SubtitleTranslationProgressSheetTest, EachStatusShowsItsPartsInThreeLanguages)
{
    // The part must be visible, and textPart must read texts[l], where l is the language's place
    // in kLanguages. The two flags say which buttons are offered besides Close.
    struct Case {
        Status status;
        QString part;
        QString textPart;
        QStringList texts;
        bool cancel, apply;
    };
    // Pending offers no Cancel, unlike the working statuses after it. Completed is reached here
    // without cues, which gives a count of 0 and still offers Apply. Failed has no error message
    // set, so its general text is expected.
    const QList<Case> cases{
        {Status::pending, u"stageMessage"_s, u"stageMessageText"_s, {u"Preparing..."_s, u"준비 중..."_s, u"準備中..."_s}, false, false},
        {Status::validating, u"stageMessage"_s, u"stageMessageText"_s,
         {u"Verifying translation settings and API status..."_s, u"번역 설정과 API 상태를 확인하는 중..."_s,
          u"翻訳設定とAPIの状態を確認中..."_s}, true, false},
        {Status::extracting, u"stageMessage"_s, u"stageMessageText"_s,
         {u"Extracting audio for translation..."_s, u"번역용 오디오 추출 중..."_s, u"翻訳用オーディオを抽出中..."_s}, true, false},
        {Status::analyzing, u"stageMessage"_s, u"stageMessageText"_s,
         {u"Analyzing VAD-based translation segments..."_s, u"VAD 기반 번역 구간 분석 중..."_s,
          u"VADベース翻訳区間を分析中..."_s}, true, false},
        {Status::chunking, u"stageMessage"_s, u"stageMessageText"_s,
         {u"Creating translation chunks..."_s, u"번역 청크 생성 중..."_s, u"翻訳チャンクを作成中..."_s}, true, false},
        {Status::merging, u"stageMessage"_s, u"stageMessageText"_s,
         {u"Merging translation results..."_s, u"번역 결과 병합 중..."_s, u"翻訳結果を統合中..."_s}, true, false},
        {Status::translating, u"processingGroup"_s, u"groupTitle"_s, {u"Processing"_s, u"처리 중"_s, u"処理中"_s}, true, false},
        {Status::completed, u"resultList"_s, u"resultHeadingText"_s,
         {u"Translation complete — 0 segments"_s, u"번역 완료 — 0개 구간"_s, u"翻訳完了 — 0区間"_s}, false, true},
        {Status::failed, u"failureView"_s, u"failureMessage"_s,
         {u"Translation failed"_s, u"번역에 실패했습니다"_s, u"翻訳に失敗しました"_s}, false, false},
        {Status::cancelled, u"cancellationView"_s, u"cancellationMessage"_s,
         {u"Subtitle translation was cancelled"_s, u"자막 번역이 취소되었습니다"_s, u"字幕翻訳がキャンセルされました"_s}, false, false},
    };
    const QStringList close{u"Close"_s, u"닫기"_s, u"閉じる"_s};
    const QStringList cancel{u"Cancel"_s, u"취소"_s, u"キャンセル"_s};
    const QStringList apply{u"Apply as Subtitles"_s, u"자막으로 적용"_s, u"字幕として適用"_s};
    // The vendor's name and the target language's own name stay the same in the three languages;
    // the words before them change.
    const QStringList vendor{u"Vendor: Anthropic Claude"_s, u"벤더: Anthropic Claude"_s, u"ベンダー: Anthropic Claude"_s};
    const QStringList target{u"Target: 日本語"_s, u"타겟: 日本語"_s, u"ターゲット: 日本語"_s};
    // One sheet passes through all thirty combinations, so a part left over from the previous
    // status would show up here.
    for (AppLanguage language : kLanguages) {
        const int l = languageIndex(language);
        for (const Case& c : cases) {
            SCOPED_TRACE(rawValue(c.status).toStdString() + " " + std::to_string(l));
            LocalizationManager::shared().setCurrentLanguage(language);
            // Each status gets the same processing chunk, so a missing row is due to the status
            // and not to a lack of chunks.
            setJob(c.status, {chunk(1, ChunkStatus::processing, 0.5)});
            EXPECT_TRUE(shows(sheet.get(), c.part));
            EXPECT_EQ(textOf(sheet.get(), c.textPart), c.texts[l]);
            EXPECT_EQ(textOf(sheet.get(), u"vendorLabel"_s), vendor[l]);
            EXPECT_EQ(textOf(sheet.get(), u"targetLabel"_s), target[l]);
            EXPECT_EQ(textOf(sheet.get(), u"mediaTitle"_s), u"Trip.part1"_s);
            EXPECT_EQ(textOf(sheet.get(), u"closeButton"_s), close[l]);
            // "<absent>" is what textOf() answers for a part that is not visible, so this checks
            // both the wording and the absence.
            EXPECT_EQ(textOf(sheet.get(), u"cancelButton"_s), c.cancel ? cancel[l] : u"<absent>"_s);
            EXPECT_EQ(textOf(sheet.get(), u"applyButton"_s), c.apply ? apply[l] : u"<absent>"_s);
            // Only the translating status lists chunk rows.
            EXPECT_EQ(shows(sheet.get(), u"processingRow"_s), c.status == Status::translating);
        }
    }
}

TEST_F(SubtitleTranslationProgressSheetTest, HeaderCountsCompletedChunks)
{
    // With no chunks the share must come out as 0% although the total is zero.
    setJob(Status::translating);
    EXPECT_EQ(textOf(sheet.get(), u"overallPercent"_s), u"0%"_s);
    EXPECT_EQ(textOf(sheet.get(), u"chunkCounter"_s), u"(0/0 chunks)"_s);
    setJob(Status::translating,
           {chunk(0, ChunkStatus::completed), chunk(1, ChunkStatus::completed), chunk(2, ChunkStatus::processing, 0.3)});
    // Two of three is 66.67, cut down to 66. The running chunk's 0.3 does not count; with it the
    // header would read 76%.
    EXPECT_EQ(textOf(sheet.get(), u"overallPercent"_s), u"66%"_s);
    EXPECT_EQ(textOf(sheet.get(), u"chunkCounter"_s), u"(2/3 chunks)"_s);
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::korean);
    // No new job is set: the language change alone must redraw the counter.
    settle();
    EXPECT_EQ(textOf(sheet.get(), u"chunkCounter"_s), u"(2/3 청크)"_s);
}

TEST_F(SubtitleTranslationProgressSheetTest, ChunkGroupsShowTheirRows)
{
    // The list mixes statuses and has its indexes out of order, to show how rows are grouped and
    // in which order they stand.
    setJob(Status::translating, {chunk(7, ChunkStatus::processing, 0.999), chunk(12345, ChunkStatus::failed),
                                 chunk(2, ChunkStatus::failed, 0, u"HTTP 500"_s),
                                 chunk(3, ChunkStatus::completed, 1, std::nullopt, {cue(3, u"こんにちは"_s)}),
                                 chunk(4, ChunkStatus::completed), chunk(5, ChunkStatus::pending)});
    QWidget* processing = visibleParts(sheet.get(), u"processingGroup"_s).value(0);
    ASSERT_TRUE(processing);
    // Numbers are padded to four digits; the longer 12345 below is shown whole.
    EXPECT_EQ(textsOf(processing, u"chunkNumber"_s), QStringList{u"#0007"_s});
    // 0.999 is cut down, not rounded, so an unfinished chunk does not read 100%.
    EXPECT_EQ(textsOf(processing, u"chunkPercent"_s), QStringList{u"99%"_s});
    EXPECT_EQ(textsOf(processing, u"chunkTimeRange"_s), QStringList{u"07:00~08:01"_s});
    QWidget* failed = visibleParts(sheet.get(), u"failedGroup"_s).value(0);
    ASSERT_TRUE(failed);
    // Rows follow the job's list, not the chunk index: 12345 comes before 2.
    EXPECT_EQ(textsOf(failed, u"chunkNumber"_s), (QStringList{u"#12345"_s, u"#0002"_s}));
    // The first failed chunk carries no error message and gets the general wording instead.
    EXPECT_EQ(textsOf(failed, u"chunkError"_s), (QStringList{u"Unknown error"_s, u"HTTP 500"_s}));
    EXPECT_EQ(visibleParts(failed, u"retryButton"_s).size(), 2);
    QWidget* completed = visibleParts(sheet.get(), u"completedGroup"_s).value(0);
    ASSERT_TRUE(completed);
    EXPECT_EQ(textsOf(completed, u"chunkNumber"_s), (QStringList{u"#0003"_s, u"#0004"_s}));
    // Only the first row has a translated cue to show.
    EXPECT_EQ(textsOf(completed, u"firstCueText"_s), QStringList{u"こんにちは"_s});
    EXPECT_EQ(textsOf(sheet.get(), u"groupTitle"_s), (QStringList{u"Processing"_s, u"Failed"_s, u"Completed"_s}));
    EXPECT_EQ(visibleParts(sheet.get(), u"processingRow"_s).size() + visibleParts(sheet.get(), u"failedRow"_s).size() +
                  visibleParts(sheet.get(), u"completedRow"_s).size(),
              5);  // the pending chunk is not listed

    setJob(Status::translating, {chunk(0, ChunkStatus::pending), chunk(1, ChunkStatus::pending)});
    // Groups without rows have no heading either, so a job with nothing but pending chunks lists
    // nothing.
    EXPECT_FALSE(shows(sheet.get(), u"groupTitle"_s));
}

TEST_F(SubtitleTranslationProgressSheetTest, RetryPutsTheChunkBackThroughTheModel)
{
    // The retried chunk is sent to a local stand-in that never answers, so it stays processing.
    VendorStandIn standIn(VendorStandIn::Vendor::anthropic, u"sheet-key"_s);
    // The server, its address, the matching key and the silent reply are all set up before the
    // click that starts the request.
    ASSERT_TRUE(standIn.start());
    standIn.exportBase(VendorEndpoint::environmentName(VendorEndpoint::Vendor::anthropic));
    AIProviderSettings::setStoredAPIKey(AIProviderSettings::anthropicAPIKeyName, u"sheet-key"_s);
    VendorStandIn::Response silent;
    silent.noResponse = true;
    standIn.enqueue(VendorStandIn::Operation::messages, silent);

    setJob(Status::translating, {chunk(1, ChunkStatus::completed), chunk(2, ChunkStatus::failed, 0, u"boom"_s)});
    // The id is kept so that the chunk can be found again after the retry without relying on its
    // place in the list.
    const QUuid failedID = model->currentJob()->chunks[1].id;
    auto retries = visibleParts(sheet.get(), u"retryButton"_s);
    ASSERT_EQ(retries.size(), 1);
    QTest::mouseClick(static_cast<QAbstractButton*>(retries[0]), Qt::LeftButton);
    settle();
    const SubtitleTranslationChunk* retried = nullptr;
    for (const auto& c : model->currentJob()->chunks)
        if (c.id == failedID)
            retried = &c;
    ASSERT_TRUE(retried);
    EXPECT_EQ(retried->status, ChunkStatus::processing);
    // A retry also clears the old error, so "boom" does not stay with a chunk that is running
    // again.
    EXPECT_FALSE(retried->errorMessage);
    EXPECT_FALSE(shows(sheet.get(), u"failedGroup"_s));
    EXPECT_TRUE(shows(sheet.get(), u"processingGroup"_s));
    model->cancelJob();
    settle();
}

// A chunk keeps its row while it stays in its group: another chunk's progress between the press
// and the release of Retry leaves the button where it is, and the release retries.
TEST_F(SubtitleTranslationProgressSheetTest, ARetryPressedAcrossAProgressChangeRetriesTheChunk)
{
    VendorStandIn standIn(VendorStandIn::Vendor::anthropic, u"sheet-key"_s);
    ASSERT_TRUE(standIn.start());
    standIn.exportBase(VendorEndpoint::environmentName(VendorEndpoint::Vendor::anthropic));
    AIProviderSettings::setStoredAPIKey(AIProviderSettings::anthropicAPIKeyName, u"sheet-key"_s);
    VendorStandIn::Response silent;
    silent.noResponse = true;
    standIn.enqueue(VendorStandIn::Operation::messages, silent);

    setJob(Status::translating, {chunk(1, ChunkStatus::processing, 0.2), chunk(2, ChunkStatus::failed, 0, u"boom"_s),
                                 chunk(3, ChunkStatus::completed, 1, std::nullopt, {cue(180, u"done"_s)})});
    QWidget* processing = visibleParts(sheet.get(), u"processingGroup"_s).value(0);
    ASSERT_TRUE(processing);
    // A QPointer turns null when its widget is deleted, so a row that was rebuilt is noticed
    // instead of leaving a dangling pointer.
    const QPointer<QWidget> processingRow = visibleParts(processing, u"processingRow"_s).value(0);
    const QPointer<QWidget> completedRow = visibleParts(sheet.get(), u"completedRow"_s).value(0);
    const QPointer<QAbstractButton> retry =
        static_cast<QAbstractButton*>(visibleParts(sheet.get(), u"retryButton"_s).value(0));
    ASSERT_TRUE(processingRow && completedRow && retry);

    // Press and release are sent separately to fit a progress change between them; mouseClick()
    // would leave no gap.
    QTest::mousePress(retry.data(), Qt::LeftButton);
    model->updateChunkProgress(model->currentJob()->chunks[0], 0.6);
    settle();
    // Stops the test here if the redraw deleted the button, before the pointer is used below.
    ASSERT_TRUE(retry);
    EXPECT_TRUE(retry->isVisible());
    EXPECT_TRUE(retry->isDown());
    // Shows that the redraw did take place while the button was held down; without it the checks
    // above would prove little.
    EXPECT_EQ(textsOf(processing, u"chunkPercent"_s), QStringList{u"60%"_s});

    QTest::mouseRelease(retry.data(), Qt::LeftButton);
    // Checked before events run: the release itself must take the chunk out of failed. Which
    // status it settles in is checked after settle().
    EXPECT_NE(model->currentJob()->chunks[1].status, ChunkStatus::failed);
    settle();
    EXPECT_EQ(model->currentJob()->chunks[1].status, ChunkStatus::processing);
    EXPECT_FALSE(shows(sheet.get(), u"failedGroup"_s));
    EXPECT_EQ(textsOf(processing, u"chunkNumber"_s), (QStringList{u"#0001"_s, u"#0002"_s}));
    // Compares the widgets themselves, not their texts: the rows of chunks 1 and 3 must be the
    // same objects as before, even though chunk 2 changed groups.
    EXPECT_EQ(visibleParts(processing, u"processingRow"_s).value(0), processingRow.data());
    EXPECT_EQ(visibleParts(sheet.get(), u"completedRow"_s).value(0), completedRow.data());
    model->cancelJob();
    settle();
}

TEST_F(SubtitleTranslationProgressSheetTest, LongOneLineTextsEndInAnEllipsis)
{
    const QString longText = u"A very long piece of text that goes on well past the edge of the sheet, "
                             u"and further still, so that no window of this size could show it whole"_s;
    // Built by hand because setJob() fixes the media title, which has to be long here.
    SubtitleTranslationJob job;
    job.mediaTitle = longText;
    job.status = Status::translating;
    job.chunks = {chunk(1, ChunkStatus::failed, 0, longText),
                  chunk(2, ChunkStatus::completed, 1, std::nullopt, {cue(120, longText)})};
    model->setCurrentJob(job);
    settle();
    for (const QString& name : {u"mediaTitle"_s, u"chunkError"_s, u"firstCueText"_s}) {
        SCOPED_TRACE(name.toStdString());
        auto* label = qobject_cast<ElidedLabel*>(visibleParts(sheet.get(), name).value(0));
        ASSERT_TRUE(label);
        // text() keeps the whole string while displayedText() is the shortened form, so the full
        // text stays available and is repeated in the tooltip.
        EXPECT_EQ(label->text(), longText);
        EXPECT_EQ(label->toolTip(), longText);
        EXPECT_TRUE(label->displayedText().endsWith(u'…')) << label->displayedText().toStdString();
        // Without its last character, the ellipsis, the shown text must be a beginning of the full
        // one: the cut is at the end, not in the middle.
        EXPECT_TRUE(longText.startsWith(label->displayedText().chopped(1)));
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->displayedText()), label->contentsRect().width());
    }
}

TEST_F(SubtitleTranslationProgressSheetTest, ResultListShowsTwentyAndSeeks)
{
    // The click at the end seeks, so the player gets a clip first.
    ASSERT_TRUE(loadClip());
    // The failed chunk is there for the retry check below: without one, a missing button would
    // prove nothing.
    setJob(Status::completed, {chunk(0, ChunkStatus::completed), chunk(1, ChunkStatus::failed)});
    model->setTranslatedCues(cues(25));
    settle();
    EXPECT_EQ(textOf(sheet.get(), u"resultHeadingText"_s), u"Translation complete — 25 segments"_s);
    const auto rows = visibleParts(sheet.get(), u"cueRow"_s);
    // The heading counts all 25 cues while the list stops at 20 rows.
    ASSERT_EQ(rows.size(), 20);
    EXPECT_EQ(textsOf(rows[19], u"cueText"_s), QStringList{u"line 20"_s});
    EXPECT_EQ(textsOf(rows[0], u"cueTime"_s), QStringList{u"00:00"_s});
    EXPECT_FALSE(shows(sheet.get(), u"retryButton"_s));  // a completed job offers no retry
    QTest::mouseClick(static_cast<QAbstractButton*>(rows[19]), Qt::LeftButton);
    // Row 20 holds the cue with index 19, which starts at 0.05 * 19 = 0.95. The time is read with
    // no settle(), so the click itself must move it.
    EXPECT_NEAR(vm->currentTime(), 0.95, 1e-9);
}

TEST_F(SubtitleTranslationProgressSheetTest, FailureShowsTheConsoleEvenWhenEmpty)
{
    setJob(Status::failed);
    EXPECT_TRUE(shows(sheet.get(), u"consoleBox"_s));
    // An empty string here means the label is present but blank; a hidden one would read
    // "<absent>".
    EXPECT_EQ(textOf(sheet.get(), u"consoleText"_s), QString());
    // Log and error are set separately: the log line goes to the console and the error replaces
    // the general failure message.
    model->appendLog(u"번역 실패"_s);
    model->setErrorMessage(u"Network error: refused"_s);
    settle();
    EXPECT_EQ(textOf(sheet.get(), u"failureMessage"_s), u"Network error: refused"_s);
    EXPECT_TRUE(textOf(sheet.get(), u"consoleText"_s).contains(u"번역 실패"_s));
    // The bound on the maximum height keeps a long log from taking over the sheet.
    EXPECT_LE(visibleParts(sheet.get(), u"consoleBox"_s)[0]->maximumHeight(), 180);
}

TEST_F(SubtitleTranslationProgressSheetTest, CancelAndCloseAndEscape)
{
    setJob(Status::chunking);
    // The fixture shows the sheet directly, so the model's flag has to be raised by hand before a
    // test can see it drop.
    model->setProgressSheetVisible(true);
    QTest::mouseClick(static_cast<QAbstractButton*>(visibleParts(sheet.get(), u"cancelButton"_s)[0]), Qt::LeftButton);
    settle();
    EXPECT_EQ(model->currentJob()->status, Status::cancelled);
    EXPECT_TRUE(shows(sheet.get(), u"cancellationView"_s));
    // Cancel ends the job but leaves the sheet open, so the cancellation view can be read.
    EXPECT_TRUE(model->isProgressSheetVisible());

    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    EXPECT_FALSE(model->isProgressSheetVisible());
    model->setProgressSheetVisible(true);
    QTest::mouseClick(static_cast<QAbstractButton*>(visibleParts(sheet.get(), u"closeButton"_s)[0]), Qt::LeftButton);
    EXPECT_FALSE(model->isProgressSheetVisible());
    // Escape and Close touch the flag alone; the job keeps the status it had.
    EXPECT_EQ(model->currentJob()->status, Status::cancelled);
}

// Apply puts the result into the first enabled track, else the first track, else a new
// "Default" track, and turns subtitles on.
TEST_F(SubtitleTranslationProgressSheetTest, ApplyInTheThreeTrackCases)
{
    // expectedTrack is the place of the track that receives the cues, expectedCount the number of
    // tracks afterwards.
    struct Case {
        QList<SubtitleTrack> tracks;
        int expectedTrack;
        int expectedCount;
    };
    // In the second case no track is enabled, so the first is taken and must also be switched on.
    // With no tracks the count goes from 0 to 1.
    const QList<Case> cases{
        {{track(u"A"_s, false), track(u"B"_s, true)}, 1, 2},
        {{track(u"A"_s, false), track(u"B"_s, false)}, 0, 2},
        {{}, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tracks.size());
        // Sets the tracks anew in each round, so the results of the previous case do not carry
        // over.
        vm->setSubtitleTracks(c.tracks);
        setJob(Status::completed);
        model->setTranslatedCues(cues(3));
        model->setProgressSheetVisible(true);
        settle();
        QTest::mouseClick(static_cast<QAbstractButton*>(visibleParts(sheet.get(), u"applyButton"_s)[0]), Qt::LeftButton);
        const auto& tracks = vm->subtitleTracks();
        ASSERT_EQ(tracks.size(), c.expectedCount);
        // Read right after the click with no settle(): Apply has to finish its work within the
        // click.
        EXPECT_EQ(tracks[c.expectedTrack].cues, model->translatedCues());
        EXPECT_TRUE(tracks[c.expectedTrack].isEnabled);
        if (c.tracks.isEmpty()) {
            EXPECT_EQ(tracks[0].displayName, u"Default"_s);
        } else {
            // With two tracks, 1 - expectedTrack is the other one; it must still hold the single
            // cue that track() gave it.
            EXPECT_EQ(tracks[1 - c.expectedTrack].cues.size(), 1);
        }
        // Apply closes the sheet as well, unlike Cancel.
        EXPECT_FALSE(model->isProgressSheetVisible());
    }
}
