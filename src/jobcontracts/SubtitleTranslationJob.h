#pragma once

#include "jobcontracts/RawValue.h"
#include "jobcontracts/SubtitleTranslationChunk.h"
#include "jobcontracts/SubtitleTranslationLanguage.h"
#include "jobcontracts/SubtitleTranslationVendor.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

// One subtitle translation job: the media, the vendor and target language chosen at start, its
// chunks in plan order and its stage. A plain value owned by the translation model.
struct SubtitleTranslationJob {
    enum class JobStatus {
        pending,
        validating,
        extracting,
        analyzing,
        chunking,
        translating,
        merging,
        completed,
        failed,
        cancelled,
    };

    QUuid id = QUuid::createUuid();
    QString mediaTitle;
    QUrl mediaURL;
    SubtitleTranslationVendor vendor = SubtitleTranslationVendor::gemini;
    SubtitleTranslationLanguage targetLanguage = SubtitleTranslationLanguage::english;
    QList<SubtitleTranslationChunk> chunks;
    JobStatus status = JobStatus::validating;

    // Chunks whose status is completed.
    int completedChunkCount() const;
    // The chunk with this id, or nullptr.
    SubtitleTranslationChunk* chunk(const QUuid& chunkID);
};

// The case name ("pending" ... "cancelled").
QString rawValue(SubtitleTranslationJob::JobStatus status);

template <>
std::optional<SubtitleTranslationJob::JobStatus> fromRawValue<SubtitleTranslationJob::JobStatus>(const QString& text);
template <>
QList<SubtitleTranslationJob::JobStatus> allCases<SubtitleTranslationJob::JobStatus>();
