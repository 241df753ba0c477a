/*
 * Turns a transcription job's stage and chunks into a progress figure, a completed count and stage
 * texts. Progress rests on fixed values per stage, and only the transcribing stage looks at the
 * chunks. Each stage has two texts: rawValue, which fromRawValue can read back by way of allCases,
 * and localizedName, which is for people and has no way back.
 */
#include "jobcontracts/TranscriptionJob.h"

#include "core/LocalizationManager.h"

using JobStatus = TranscriptionJob::JobStatus;

// The fixed values rise in the order of the stages and leave 0.1 to 0.9 for transcribing, so the
// figure does not step back from one working stage to the next. A new stage needs a value that
// fits between its neighbours.
double TranscriptionJob::overallProgress() const
{
    switch (status) {
    case JobStatus::pending: return 0;
    case JobStatus::validating: return 0.02;
    case JobStatus::extracting: return 0.04;
    case JobStatus::analyzing: return 0.06;
    case JobStatus::chunking: return 0.08;
    case JobStatus::transcribing: {
        // Keeps the division below from being 0 / 0, which would give NaN.
        if (chunks.isEmpty())
            return 0.1;
        double sum = 0;
        // Pending, failed and cancelled chunks add nothing but still count in the divisor, so a
        // job with a failed chunk stays below 0.9 here.
        for (const TranscriptionChunk& chunk : chunks) {
            if (chunk.status == TranscriptionChunk::ChunkStatus::processing)
                sum += chunk.progress;
            else if (chunk.status == TranscriptionChunk::ChunkStatus::completed)
                sum += 1;
        }
        // Four chunks, two completed, one processing at 0.5 and one pending, sum to 2.5: 0.1 + 0.8
        // * 0.625 = 0.6. With all four completed it is 0.9, just under the 0.92 of merging.
        // Nothing is clamped, so this relies on chunk progress staying within 0 to 1.
        return 0.1 + 0.8 * (sum / double(chunks.size()));
    }
    case JobStatus::merging: return 0.92;
    case JobStatus::refining: return 0.96;
    case JobStatus::completed: return 1;
    // A job that stopped early falls back to 0 and does not keep the progress it had reached.
    case JobStatus::failed:
    case JobStatus::cancelled: return 0;
    }
    return 0;
}

// Unlike overallProgress, this gives no partial credit: a processing chunk counts as 0 until its
// status changes, even at progress 1.
int TranscriptionJob::completedChunkCount() const
{
    int count = 0;
    for (const TranscriptionChunk& chunk : chunks)
        if (chunk.status == TranscriptionChunk::ChunkStatus::completed)
            ++count;
    return count;
}

QString rawValue(JobStatus status)
{
    switch (status) {
    case JobStatus::pending: return QStringLiteral("pending");
    case JobStatus::validating: return QStringLiteral("validating");
    case JobStatus::extracting: return QStringLiteral("extracting");
    case JobStatus::analyzing: return QStringLiteral("analyzing");
    case JobStatus::chunking: return QStringLiteral("chunking");
    case JobStatus::transcribing: return QStringLiteral("transcribing");
    case JobStatus::merging: return QStringLiteral("merging");
    case JobStatus::refining: return QStringLiteral("refining");
    case JobStatus::completed: return QStringLiteral("completed");
    case JobStatus::failed: return QStringLiteral("failed");
    case JobStatus::cancelled: return QStringLiteral("cancelled");
    }
    return {};
}

// Each tr3 call takes the English, Korean and Japanese texts in that order. The result depends on
// the interface language, so use rawValue for anything stored or compared.
QString localizedName(JobStatus status)
{
    switch (status) {
    case JobStatus::pending: return tr3(QStringLiteral("Pending"), QStringLiteral("대기 중"), QStringLiteral("待機中"));
    case JobStatus::validating:
        return tr3(QStringLiteral("Validating"), QStringLiteral("설정 확인 중"), QStringLiteral("設定確認中"));
    case JobStatus::extracting:
        return tr3(QStringLiteral("Extracting Audio"), QStringLiteral("오디오 추출 중"), QStringLiteral("オーディオ抽出中"));
    case JobStatus::analyzing:
        return tr3(QStringLiteral("Analyzing"), QStringLiteral("음성 구간 분석 중"), QStringLiteral("音声区間分析中"));
    case JobStatus::chunking:
        return tr3(QStringLiteral("Creating Chunks"), QStringLiteral("청크 생성 중"), QStringLiteral("チャンク作成中"));
    case JobStatus::transcribing:
        return tr3(QStringLiteral("Transcribing"), QStringLiteral("전사 중"), QStringLiteral("文字起こし中"));
    case JobStatus::merging:
        return tr3(QStringLiteral("Merging Results"), QStringLiteral("결과 병합 중"), QStringLiteral("結果統合中"));
    case JobStatus::refining:
        return tr3(QStringLiteral("VAD Refining"), QStringLiteral("VAD 후보정 중"), QStringLiteral("VAD後補正中"));
    case JobStatus::completed: return tr3(QStringLiteral("Completed"), QStringLiteral("완료"), QStringLiteral("完了"));
    case JobStatus::failed: return tr3(QStringLiteral("Failed"), QStringLiteral("실패"), QStringLiteral("失敗"));
    case JobStatus::cancelled:
        return tr3(QStringLiteral("Cancelled"), QStringLiteral("취소됨"), QStringLiteral("キャンセル済み"));
    }
    return {};
}

template <>
QList<JobStatus> allCases<JobStatus>()
{
    return {JobStatus::pending,      JobStatus::validating, JobStatus::extracting, JobStatus::analyzing,
            JobStatus::chunking,     JobStatus::transcribing, JobStatus::merging,  JobStatus::refining,
            JobStatus::completed,    JobStatus::failed,     JobStatus::cancelled};
}

// Matches the lower-case stage names only; a text from localizedName such as "Completed" gives
// nothing.
template <>
std::optional<JobStatus> fromRawValue<JobStatus>(const QString& text)
{
    return matchRawValue<JobStatus>(text);
}
