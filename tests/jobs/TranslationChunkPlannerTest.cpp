/*
 * Checks how subtitle cues are shared out over the chunks of a recording, first with the bare
 * assignment rule on hand-made rows, then with the whole planner on a generated 190 s speech file.
 * The fixture's plan method fetches that media, blocks until the asynchronous planner is done and
 * returns its chunks. The chunk length travels through a stored preference, so a test has to write
 * it before calling plan. The audio steps put their files in the test's temporary folder, where
 * the last tests check which of them exist.
 */
#include "jobs/TranslationChunkPlanner.h"

#include "jobs/AudioExtractor.h"
#include "jobs/PlatformFailure.h"
#include "jobcontracts/TranslationSettings.h"
#include "platform/Preferences.h"
#include "support/AwaitBlocking.h"
#include "TranslationTestSupport.h"

#include <QFileInfo>

using namespace TranslationTestSupport;
using namespace Qt::Literals::StringLiterals;

namespace {

TranscriptionChunkMetadata row(int index, double start, double end)
{
    TranscriptionChunkMetadata metadata;
    metadata.index = index;
    metadata.startTime = start;
    metadata.endTime = end;
    return metadata;
}

TEST(TranslationChunkAssignmentTest, MidpointThenMostOverlapThenTheFirstRow)
{
    const QList<TranscriptionChunkMetadata> rows{row(0, 0, 238), row(1, 238, 480)};
    struct Case {
        const char* what;
        double start, end;
        QList<TranscriptionChunkMetadata> rows;
        std::optional<int> expected;
    };
    // The expected value is a row's own index, not its position: rows 3 and 5 give 3. A core
    // includes its start, so the midpoint (236 + 240) / 2 = 238 belongs to row 1. In the tie, 5 to
    // 35 has its midpoint 20 past both cores and overlaps each by 5 s, so the earlier row wins.
    // For 14 to 30 the overlaps are 0, 1 and 5 s, which picks index 4.
    const Case cases[] = {
        {"inside the first core", 10, 12, rows, 0},
        {"midpoint 238.5", 237, 240, rows, 1},
        {"midpoint exactly at a core's start", 236, 240, rows, 1},
        {"midpoint past the end, starts in the last core", 470, 500, rows, 1},
        {"wholly after the end of the audio", 500, 510, rows, 0},
        {"wholly before every core", -20, -10, {row(3, 0, 10), row(5, 10, 20)}, 3},
        {"equal overlaps: the earlier row", 5, 35, {row(0, 0, 10), row(1, 10, 15)}, 0},
        {"a larger overlap later wins", 14, 30, {row(0, 0, 10), row(2, 10, 15), row(4, 15, 20)}, 4},
        {"NaN times go to the first row", std::nan(""), 5, rows, 0},
        {"no rows", 1, 2, {}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(assignCueToChunk(cue(c.start, c.end, u"x"_s), c.rows), c.expected) << c.what;
}

class TranslationChunkPlannerTest : public TranslationTest {
protected:
    // The media check is an EXPECT because the ASSERT macros return without a value and only work
    // in void functions.
    QList<SubtitleTranslationChunk> plan(const QList<SubtitleCue>& cues)
    {
        const QString media = speechMedia();
        EXPECT_FALSE(media.isEmpty());
        return awaitBlocking(
            planTranslationChunks(QUrl::fromLocalFile(media), cues, QUrl::fromLocalFile(m_dir.path())));
    }
};

TEST_F(TranslationChunkPlannerTest, TheChunkLengthSetting)
{
    // 190 s of audio: 60 s chunks give three, the 240 s fallback one.
    const struct {
        std::optional<qint64> stored;
        int chunks;
    } cases[] = {{60, 3}, {std::nullopt, 1}, {59, 1}, {601, 1}, {600, 1}};
    // The preference outlives an iteration, so the case without a stored value has to remove the
    // 60 left by the one before. 59 and 601 lie just outside the accepted range and fall back to
    // 240 s.
    for (const auto& c : cases) {
        if (c.stored)
            prefs().setInteger(TranslationSettings::chunkDurationKey, *c.stored);
        else
            prefs().remove(TranslationSettings::chunkDurationKey);
        EXPECT_EQ(plan(phraseCues()).size(), c.chunks) << (c.stored ? *c.stored : -1);
    }
}

TEST_F(TranslationChunkPlannerTest, EveryCueGoesToOneChunkInItsGivenOrder)
{
    prefs().setInteger(TranslationSettings::chunkDurationKey, 60);
    QList<SubtitleCue> cues = phraseCues();
    std::swap(cues[0], cues[1]);  // out of time order
    // Begins long after the 190 s of audio and overlaps no core, so the first row takes it.
    cues.append(cue(400, 410, u"after the end"_s));
    const QList<SubtitleTranslationChunk> chunks = plan(cues);

    // Fatal on a mismatch, since the checks below index three chunks.
    ASSERT_EQ(chunks.size(), 3);
    int total = 0;
    for (int i = 0; i < chunks.size(); ++i) {
        EXPECT_EQ(chunks[i].index, i);
        EXPECT_EQ(chunks[i].status, SubtitleTranslationChunk::ChunkStatus::pending);
        EXPECT_EQ(chunks[i].progress, 0);
        EXPECT_TRUE(chunks[i].translatedCues.isEmpty());
        EXPECT_FALSE(chunks[i].errorMessage);
        total += chunks[i].sourceCues.size();
        if (i > 0) {
            EXPECT_EQ(chunks[i].startTime, chunks[i - 1].endTime) << "the cores tile the audio";
        }
    }
    EXPECT_EQ(total, cues.size());
    EXPECT_EQ(chunks[0].startTime, 0);
    EXPECT_NEAR(chunks[2].endTime, kMediaSeconds, 0.1);
    // After the swap cues[0] starts at 50 s and cues[1] at 20 s, and the chunk must keep that
    // order instead of sorting by time. The extra parentheses keep the preprocessor from splitting
    // the braced list at its commas.
    EXPECT_EQ(chunks[0].sourceCues, (QList<SubtitleCue>{cues[0], cues[1], cues[6]})) << "given order; the stray cue goes first";
    EXPECT_EQ(chunks[1].sourceCues, (QList<SubtitleCue>{cues[2], cues[3]}));
    EXPECT_EQ(chunks[2].sourceCues, (QList<SubtitleCue>{cues[4], cues[5]}));
    EXPECT_NE(chunks[0].id, chunks[1].id);
}

TEST_F(TranslationChunkPlannerTest, ChunksWithoutCuesAreLeftOutAndKeepTheirIndices)
{
    prefs().setInteger(TranslationSettings::chunkDurationKey, 60);
    const QList<SubtitleCue> all = phraseCues();
    // These cues start at 20 s and 170 s, in the first and third chunk. The middle one gets none
    // and is dropped, yet the last keeps index 2 and so still matches its audio file.
    const QList<SubtitleTranslationChunk> chunks = plan({all[0], all[5]});
    ASSERT_EQ(chunks.size(), 2);
    EXPECT_EQ(chunks[0].index, 0);
    EXPECT_EQ(chunks[1].index, 2);

    // No cues at all: the audio steps still run and leave their files.
    EXPECT_TRUE(plan({}).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(m_dir.filePath(u"audio.wav"_s)));
    EXPECT_TRUE(QFileInfo::exists(m_dir.filePath(u"chunks/meta.json"_s)));
    EXPECT_TRUE(QFileInfo::exists(m_dir.filePath(u"chunks/chunk_0002.wav"_s)));
}

TEST_F(TranslationChunkPlannerTest, AudioErrorsArePassedOn)
{
    const QString text = m_dir.filePath(u"notes.txt"_s);
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("hello\n");
    // Closing flushes the buffered text, so the planner finds it on disk.
    file.close();
    EXPECT_THROW(awaitBlocking(planTranslationChunks(QUrl::fromLocalFile(text), phraseCues(),
                                                     QUrl::fromLocalFile(m_dir.path()))),
                 PlatformFailure);
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(u"chunks"_s))) << "nothing after the failed step";
}

}  // namespace
