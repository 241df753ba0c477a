/*
 * Supplies the chunk queries of a translation job and the text form of its stages. Both queries
 * scan the chunk list afresh on every call, so there is no stored total to keep in step. Stages go
 * out through the switch in rawValue and come back through matchRawValue, which walks allCases, so
 * a new stage needs an entry in both to be readable again.
 */
#include "jobcontracts/SubtitleTranslationJob.h"

using JobStatus = SubtitleTranslationJob::JobStatus;

int SubtitleTranslationJob::completedChunkCount() const
{
    int count = 0;
    for (const SubtitleTranslationChunk& c : chunks)
        if (c.status == SubtitleTranslationChunk::ChunkStatus::completed)
            ++count;
    return count;
}

// The pointer aims into this job's own list: look the chunk up again after chunks are added,
// removed or replaced, since that can leave it dangling.
SubtitleTranslationChunk* SubtitleTranslationJob::chunk(const QUuid& chunkID)
{
    for (SubtitleTranslationChunk& c : chunks)
        if (c.id == chunkID)
            return &c;
    return nullptr;
}

QString rawValue(JobStatus status)
{
    switch (status) {
    case JobStatus::pending: return QStringLiteral("pending");
    case JobStatus::validating: return QStringLiteral("validating");
    case JobStatus::extracting: return QStringLiteral("extracting");
    case JobStatus::analyzing: return QStringLiteral("analyzing");
    case JobStatus::chunking: return QStringLiteral("chunking");
    case JobStatus::translating: return QStringLiteral("translating");
    case JobStatus::merging: return QStringLiteral("merging");
    case JobStatus::completed: return QStringLiteral("completed");
    case JobStatus::failed: return QStringLiteral("failed");
    case JobStatus::cancelled: return QStringLiteral("cancelled");
    }
    return {};
}

template <>
QList<JobStatus> allCases<JobStatus>()
{
    return {JobStatus::pending,     JobStatus::validating, JobStatus::extracting, JobStatus::analyzing,
            JobStatus::chunking,    JobStatus::translating, JobStatus::merging,   JobStatus::completed,
            JobStatus::failed,      JobStatus::cancelled};
}

template <>
std::optional<JobStatus> fromRawValue<JobStatus>(const QString& text)
{
    return matchRawValue<JobStatus>(text);
}
