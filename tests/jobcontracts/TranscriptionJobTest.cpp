/*
 * Checks the data model of a transcription job: the overall progress worked out from its status
 * and chunks, the raw and translated names of its statuses, and the state of new objects. Progress
 * is a fixed number for each status except transcribing, which spreads the mean of the chunks over
 * the range from 0.1 to 0.9, between chunking at 0.08 and merging at 0.92. Translated names follow
 * the language set on the shared LocalizationManager.
 */
#include "jobcontracts/TranscriptionJob.h"

#include "core/LocalizationManager.h"
#include "support/TempPreferences.h"

using namespace Qt::Literals::StringLiterals;
using JobStatus = TranscriptionJob::JobStatus;
using ChunkStatus = TranscriptionChunk::ChunkStatus;

namespace {

class TranscriptionJobTest : public TempPreferencesTest {};

// Sets the progress whatever the status, so that tests can store values which the job is expected
// to ignore.
TranscriptionChunk chunk(ChunkStatus status, double progress = 0)
{
    TranscriptionChunk c;
    c.status = status;
    c.progress = progress;
    return c;
}

TEST_F(TranscriptionJobTest, OverallProgressOfEveryStatus)
{
    struct Case {
        JobStatus status;
        double progress;
    };
    // One chunk processing at 0.4: the transcribing value is 0.1 + 0.8 × 0.4.
    const Case cases[] = {
        {JobStatus::pending, 0},       {JobStatus::validating, 0.02}, {JobStatus::extracting, 0.04},
        {JobStatus::analyzing, 0.06},  {JobStatus::chunking, 0.08},   {JobStatus::transcribing, 0.42},
        {JobStatus::merging, 0.92},    {JobStatus::refining, 0.96},   {JobStatus::completed, 1},
        {JobStatus::failed, 0},        {JobStatus::cancelled, 0},
    };
    // Makes a status added to the enum fail here until it has a row of its own.
    ASSERT_EQ(std::size(cases), allCases<JobStatus>().size());
    for (const Case& c : cases) {
        TranscriptionJob job;
        job.chunks = {chunk(ChunkStatus::processing, 0.4)};
        job.status = c.status;
        EXPECT_DOUBLE_EQ(job.overallProgress(), c.progress) << rawValue(c.status).toStdString();
    }
}

TEST_F(TranscriptionJobTest, TranscribingProgressIsTheMeanOfTheChunks)
{
    TranscriptionJob job;
    job.status = JobStatus::transcribing;
    // With no chunks the mean counts as 0, so the result is the bottom of the range rather than a
    // division by zero.
    EXPECT_DOUBLE_EQ(job.overallProgress(), 0.1) << "no chunks yet";

    job.chunks = {chunk(ChunkStatus::completed), chunk(ChunkStatus::processing, 0.5), chunk(ChunkStatus::failed, 0.7),
                  chunk(ChunkStatus::pending, 0.3), chunk(ChunkStatus::cancelled, 0.9)};
    // A completed chunk counts as 1 though its stored progress is 0, and the processing one counts
    // as its 0.5. The failed, pending and cancelled ones add nothing despite their stored values
    // but still count in the divisor: 1.5 / 5 = 0.3, and 0.1 + 0.8 × 0.3 = 0.34.
    EXPECT_DOUBLE_EQ(job.overallProgress(), 0.1 + 0.8 * 1.5 / 5);
    EXPECT_EQ(job.completedChunkCount(), 1);
}

TEST_F(TranscriptionJobTest, StageNamesFollowTheLanguageAndRawValuesAreCaseNames)
{
    struct Case {
        JobStatus status;
        const char* raw;
        QString english, korean, japanese;
    };
    const Case cases[] = {
        {JobStatus::pending, "pending", u"Pending"_s, u"대기 중"_s, u"待機中"_s},
        {JobStatus::validating, "validating", u"Validating"_s, u"설정 확인 중"_s, u"設定確認中"_s},
        {JobStatus::extracting, "extracting", u"Extracting Audio"_s, u"오디오 추출 중"_s, u"オーディオ抽出中"_s},
        {JobStatus::analyzing, "analyzing", u"Analyzing"_s, u"음성 구간 분석 중"_s, u"音声区間分析中"_s},
        {JobStatus::chunking, "chunking", u"Creating Chunks"_s, u"청크 생성 중"_s, u"チャンク作成中"_s},
        {JobStatus::transcribing, "transcribing", u"Transcribing"_s, u"전사 중"_s, u"文字起こし中"_s},
        {JobStatus::merging, "merging", u"Merging Results"_s, u"결과 병합 중"_s, u"結果統合中"_s},
        {JobStatus::refining, "refining", u"VAD Refining"_s, u"VAD 후보정 중"_s, u"VAD後補正中"_s},
        {JobStatus::completed, "completed", u"Completed"_s, u"완료"_s, u"完了"_s},
        {JobStatus::failed, "failed", u"Failed"_s, u"실패"_s, u"失敗"_s},
        {JobStatus::cancelled, "cancelled", u"Cancelled"_s, u"취소됨"_s, u"キャンセル済み"_s},
    };
    QList<JobStatus> order;
    for (const Case& c : cases) {
        order.append(c.status);
        EXPECT_EQ(rawValue(c.status), QLatin1String(c.raw));
        EXPECT_EQ(fromRawValue<JobStatus>(QLatin1String(c.raw)), c.status);
        // localizedName() takes no language and uses the current one, so the language is set
        // before each comparison.
        LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
        EXPECT_EQ(localizedName(c.status), c.english);
        LocalizationManager::shared().setCurrentLanguage(AppLanguage::korean);
        EXPECT_EQ(localizedName(c.status), c.korean);
        LocalizationManager::shared().setCurrentLanguage(AppLanguage::japanese);
        EXPECT_EQ(localizedName(c.status), c.japanese);
    }
    // The rows stand in the order of the enum, so this checks both that none is left out and that
    // the order is kept.
    EXPECT_EQ(allCases<JobStatus>(), order);
    EXPECT_EQ(fromRawValue<JobStatus>(u"Completed"_s), std::nullopt);
    EXPECT_EQ(fromRawValue<ChunkStatus>(u"processing"_s), ChunkStatus::processing);
    EXPECT_EQ(allCases<ChunkStatus>().size(), 5);
}

TEST_F(TranscriptionJobTest, ANewJobAndChunkStartAsTheModelExpects)
{
    const TranscriptionJob first;
    const TranscriptionJob second;
    EXPECT_NE(first.id, second.id);
    // A new job starts at validating, not at pending, whereas a new chunk does start at pending.
    EXPECT_EQ(first.status, JobStatus::validating);
    EXPECT_TRUE(first.chunks.isEmpty());
    const TranscriptionChunk c;
    EXPECT_EQ(c.status, ChunkStatus::pending);
    EXPECT_EQ(c.progress, 0);
    EXPECT_TRUE(c.resultCues.isEmpty());
    EXPECT_FALSE(c.errorMessage);
    EXPECT_FALSE(c.id.isNull());
}

}  // namespace
