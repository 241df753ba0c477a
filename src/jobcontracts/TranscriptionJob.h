#pragma once

#include "jobcontracts/RawValue.h"
#include "jobcontracts/TranscriptionChunk.h"
#include "jobcontracts/TranscriptionEngineType.h"
#include "jobcontracts/TranscriptionLanguage.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

// One subtitle-generation job: what is transcribed, with which engine and language, its chunks
// (empty until chunking made them, in chunk order) and its stage. A plain value that the
// transcription model creates and changes; the job screens read it.
struct TranscriptionJob {
    enum class JobStatus {
        pending,
        validating,
        extracting,
        analyzing,
        chunking,
        transcribing,
        merging,
        refining,
        completed,
        failed,
        cancelled,
    };

    QUuid id = QUuid::createUuid();
    QString mediaTitle;
    QUrl mediaURL;
    TranscriptionEngineType engine = TranscriptionEngineType::gemini;
    TranscriptionLanguage language = TranscriptionLanguage::korean;
    QList<TranscriptionChunk> chunks;
    JobStatus status = JobStatus::validating;

    // By stage; while transcribing 0.1 + 0.8 × the mean chunk contribution (processing: its
    // progress, completed: 1, others: 0), 0.1 with no chunks.
    double overallProgress() const;
    int completedChunkCount() const;
};

// The case name in lower case ("pending" ... "cancelled").
QString rawValue(TranscriptionJob::JobStatus status);
// The stage name in the current interface language (main thread).
QString localizedName(TranscriptionJob::JobStatus status);

template <>
std::optional<TranscriptionJob::JobStatus> fromRawValue<TranscriptionJob::JobStatus>(const QString& text);
template <>
QList<TranscriptionJob::JobStatus> allCases<TranscriptionJob::JobStatus>();
