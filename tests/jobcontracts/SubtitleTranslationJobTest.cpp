/*
 * Checks the data model of a subtitle translation job: counting and finding its chunks, the state
 * of a fresh chunk, and the text form of its enums. Statuses, vendors and languages are compared
 * with literal lists, so renaming, adding or reordering a case fails here until the list is
 * changed too.
 */
#include "jobcontracts/SubtitleTranslationJob.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using JobStatus = SubtitleTranslationJob::JobStatus;
using ChunkStatus = SubtitleTranslationChunk::ChunkStatus;

namespace {

TEST(SubtitleTranslationJob, CompletedChunksAndLookupByID)
{
    SubtitleTranslationJob job;
    for (ChunkStatus status : {ChunkStatus::completed, ChunkStatus::failed, ChunkStatus::completed, ChunkStatus::pending}) {
        SubtitleTranslationChunk chunk;
        chunk.status = status;
        job.chunks.append(chunk);
    }
    EXPECT_EQ(job.completedChunkCount(), 2);

    // Each chunk gets its own id when it is constructed, so the third can be told from the first
    // although both are completed.
    const QUuid third = job.chunks[2].id;
    ASSERT_NE(job.chunk(third), nullptr);
    // chunk() returns a pointer into job.chunks, or null for an unknown id, so a write through it
    // changes the job itself.
    job.chunk(third)->progress = 0.5;
    EXPECT_EQ(job.chunks[2].progress, 0.5) << "changed in place";
    EXPECT_EQ(job.chunk(QUuid::createUuid()), nullptr);

    const SubtitleTranslationChunk fresh;
    EXPECT_EQ(fresh.status, ChunkStatus::pending);
    EXPECT_EQ(fresh.progress, 0);
    EXPECT_TRUE(fresh.translatedCues.isEmpty());
    EXPECT_FALSE(fresh.errorMessage);
}

TEST(SubtitleTranslationJob, StatusesVendorsAndLanguagesByRawValue)
{
    const QStringList statusNames{u"pending"_s,  u"validating"_s, u"extracting"_s, u"analyzing"_s, u"chunking"_s,
                                  u"translating"_s, u"merging"_s, u"completed"_s, u"failed"_s,    u"cancelled"_s};
    const QList<JobStatus> statuses = allCases<JobStatus>();
    // Stops the test on a length mismatch, as the loop indexes both lists together.
    ASSERT_EQ(statuses.size(), statusNames.size());
    for (qsizetype i = 0; i < statuses.size(); ++i) {
        EXPECT_EQ(rawValue(statuses[i]), statusNames[i]);
        EXPECT_EQ(fromRawValue<JobStatus>(statusNames[i]), statuses[i]);
    }
    EXPECT_EQ(fromRawValue<JobStatus>(u"cancelled"_s), JobStatus::cancelled);
    EXPECT_EQ(fromRawValue<JobStatus>(u"Cancelled"_s), std::nullopt);

    QStringList vendors;
    for (SubtitleTranslationVendor vendor : allCases<SubtitleTranslationVendor>())
        vendors.append(rawValue(vendor));
    EXPECT_EQ(vendors, (QStringList{u"Gemini"_s, u"OpenAI"_s, u"Anthropic Claude"_s}));
    // Lookup is exact, including case: the raw value is OpenAI, so openai finds nothing.
    EXPECT_EQ(fromRawValue<SubtitleTranslationVendor>(u"openai"_s), std::nullopt);

    QStringList languages;
    for (SubtitleTranslationLanguage language : allCases<SubtitleTranslationLanguage>())
        languages.append(rawValue(language));
    EXPECT_EQ(languages, (QStringList{u"ko"_s, u"en"_s, u"ja"_s, u"zh"_s}));
}

}  // namespace
