#include "TranscriptionJobTestSupport.h"
#include "SpeechMediaFixtures.h"

#include "ai/AIProviderSettings.h"
#include "ai/VendorEndpoint.h"
#include "core/LocalizationManager.h"
#include "jobcontracts/TranscriptionSettings.h"
#include "support/ScopedEnvironment.h"
#include "support/TempPreferences.h"
#include "support/VendorStandIn.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::StringLiterals;
using Operation = VendorStandIn::Operation;
using Status = TranscriptionJob::JobStatus;
using ChunkStatus = TranscriptionChunk::ChunkStatus;
using namespace TranscriptionJobTestSupport;

namespace {

TEST(TranscriptionChunkProgressTest, TheEstimateFollowsItsCurve)
{
    // The curve is linear between the points 0 s 0.01, 5 s 0.05, 30 s 0.35, 90 s 0.70, 180 s 0.85
    // and 480 s 0.95, and flat outside them. At 0.4 s that gives 0.01 + 0.04 * 0.4 / 5 = 0.0132,
    // and at 17.5 s, halfway from 5 to 30, 0.20.
    const QList<QPair<double, double>> cases{{0, 0.01},   {0.4, 0.0132}, {5, 0.05},    {17.5, 0.20}, {30, 0.35},
                                             {60, 0.525}, {90, 0.70},    {135, 0.775}, {180, 0.85},  {330, 0.90},
                                             {480, 0.95}, {10000, 0.95}, {-3, 0.01}};
    for (const auto& [elapsed, expected] : cases)
        EXPECT_NEAR(estimatedChunkProgress(elapsed), expected, 1e-9) << elapsed;
    // Runs past the last bend at 480 s, so the flat end is covered too.
    for (double e = 0; e < 600; e += 0.5)
        EXPECT_LE(estimatedChunkProgress(e), estimatedChunkProgress(e + 0.5));
}

TEST(TranscriptionChunkProgressTest, RepliesAreIndentedForTheConsole)
{
    // The text is trimmed as a whole before each line gets two spaces. Inner lines keep their own
    // leading space, so " c" ends up with three, and a blank inner line becomes two spaces.
    const QList<QPair<QString, QString>> cases{
        {u""_s, u"(empty)"_s},
        {u" \n\t "_s, u"(empty)"_s},
        {u"one"_s, u"  one"_s},
        {u"\n a\nb\n\n c \n"_s, u"  a\n  b\n  \n   c"_s},
        {u"x\r\ny"_s, u"  x\n  y"_s},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(indentedResponseText(text), expected) << text.toStdString();
    // Numbers are padded to four digits, and longer ones are not cut.
    EXPECT_EQ(chunkNumber(3), u"0003"_s);
    EXPECT_EQ(chunkNumber(12345), u"12345"_s);
}

class TranscriptionChunkSchedulerTest : public TempPreferencesTest {
protected:
    void SetUp() override
    {
        TempPreferencesTest::SetUp();
        // The job folders made here hold no lock: in a cache folder of their own, no start of
        // the application elsewhere sweeps them away.
        m_cache.emplace("XDG_CACHE_HOME", QFile::encodeName(tempPath(u"cache"_s)));
        LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
        ASSERT_TRUE(m_standIn.start());
        m_standIn.exportBase(VendorEndpoint::environmentName(VendorEndpoint::Vendor::gemini));
        m_standIn.setDefaultReplyText(uR"({"subtitles": [{"s": "1", "e": "2", "t": "Hi", "p": ""}]})"_s);
        AIProviderSettings::setStoredAPIKey(AIProviderSettings::geminiAPIKeyName, m_standIn.apiKey());
    }

    // A transcribing job of `count` chunks, each a copy of one short speech WAV.
    void makeJob(int count)
    {
        const QString wav = tempPath(u"chunk.wav"_s);
        ASSERT_TRUE(AudioTestSupport::writeWav(wav, std::vector<int16_t>(16000, 0)));
        TranscriptionJob job;
        job.mediaURL = QUrl::fromLocalFile(tempPath(u"talk.mp4"_s));
        job.engine = TranscriptionEngineType::gemini;
        // Set by hand because no pipeline runs before scheduleChunks in these tests.
        job.status = Status::transcribing;
        for (int i = 0; i < count; ++i) {
            TranscriptionChunk chunk;
            chunk.index = i;
            chunk.audioFileURL = QUrl::fromLocalFile(wav);
            chunk.coreStartTime = 60.0 * i;
            chunk.coreEndTime = 60.0 * (i + 1);
            job.chunks.append(chunk);
        }
        // The chunk's JSON result is written to this folder, which no earlier stage has made here.
        QDir().mkpath(TranscriptionViewModel::jobFolderPath(job) + u"/chunks"_s);
        m_model.setCurrentJob(job);
    }
    // Queues replies that carry an empty subtitle list, so a chunk answered by one completes with
    // 0 subtitles. The delay keeps its request open meanwhile.
    void delayReplies(int count, int delayMs)
    {
        for (int i = 0; i < count; ++i) {
            VendorStandIn::Response response = VendorStandIn::Response::text(
                R"({"candidates": [{"content": {"parts": [{"text": "{\"subtitles\": []}"}]}, "finishReason": "STOP"}]})",
                "application/json");
            response.delayMs = delayMs;
            m_standIn.enqueue(Operation::generateContent, response);
        }
    }
    int chunksWith(ChunkStatus status) const
    {
        return int(std::count_if(m_model.currentJob()->chunks.cbegin(), m_model.currentJob()->chunks.cend(),
                                 [&](const TranscriptionChunk& c) { return c.status == status; }));
    }
    qsizetype requestCount() const { return m_standIn.requests(Operation::generateContent).size(); }

    void TearDown() override
    {
        // The folder is removed while the cache variable is still set, since the job folder's path
        // depends on it.
        if (m_model.currentJob())
            QDir(TranscriptionViewModel::jobFolderPath(*m_model.currentJob())).removeRecursively();
        m_cache.reset();
        TempPreferencesTest::TearDown();
    }

    std::optional<ScopedEnvironmentVariable> m_cache;

    VendorStandIn m_standIn{VendorStandIn::Vendor::gemini};
    TranscriptionViewModel m_model;
};

// The window really holds that many requests open at the vendor at once, and the next pending
// chunk starts only when one ends.
TEST_F(TranscriptionChunkSchedulerTest, TheWindowRunsThatManyRequestsAtOnce)
{
    struct Case {
        std::optional<qint64> setting;
        int window;
    };
    // The unset case must come first: a stored setting lasts through the later rounds. Zero and
    // negative values fall back to the default window of 3.
    for (const Case& c : {Case{std::nullopt, 3}, Case{0, 3}, Case{-2, 3}, Case{1, 1}, Case{2, 2}}) {
        SCOPED_TRACE(c.window);
        if (c.setting)
            Preferences::shared().setInteger(TranscriptionSettings::maxConcurrentKey, *c.setting);
        const qsizetype before = requestCount();
        makeJob(4);
        delayReplies(4, 700);
        m_model.scheduleChunks();
        EXPECT_EQ(m_model.runningChunkCount(), c.window);
        EXPECT_EQ(chunksWith(ChunkStatus::processing), c.window);
        ASSERT_TRUE(waitUntil([&] { return requestCount() - before == c.window; }, 5000));
        // Nothing has answered yet, so nothing more was sent.
        settle(300);
        EXPECT_EQ(requestCount() - before, c.window);
        EXPECT_EQ(chunksWith(ChunkStatus::completed), 0);
        ASSERT_TRUE(waitUntil([&] { return chunksWith(ChunkStatus::completed) == 4; }, 20000));
        EXPECT_EQ(requestCount() - before, 4);
        EXPECT_EQ(m_model.runningChunkCount(), 0);
        EXPECT_EQ(m_model.currentJob()->status, Status::completed);
        // The chunks started in index order.
        QStringList started;
        // "Chunk #" is seven characters long, so mid(7, 4) picks out the four-digit number.
        for (const QString& line : messages(m_model))
            if (line.contains(u"transcription started"_s))
                started.append(line.mid(7, 4));
        EXPECT_EQ(started, (QStringList{u"0000"_s, u"0001"_s, u"0002"_s, u"0003"_s}));
        m_model.clearConsole();
        // The next round replaces the current job, and TearDown removes the folder of the last one
        // alone.
        QDir(TranscriptionViewModel::jobFolderPath(*m_model.currentJob())).removeRecursively();
    }
}

TEST_F(TranscriptionChunkSchedulerTest, ProgressFollowsTheEstimateAndNeverFalls)
{
    makeJob(1);
    // At 1.5 s the estimate is about 0.022. That leaves time for samples above 0.0132, the value
    // at 0.4 s, and stays below 0.05, the value at 5 s.
    delayReplies(1, 1500);
    m_model.scheduleChunks();
    const QUuid id = m_model.currentJob()->chunks[0].id;
    EXPECT_EQ(m_model.currentJob()->chunks[0].progress, 0);
    EXPECT_TRUE(m_model.chunkProgressTasks().contains(id));
    EXPECT_TRUE(m_model.chunkTasks().contains(id));
    EXPECT_EQ(messages(m_model).last(), u"Chunk #0000 transcription started (00:00.000 ~ 01:00.000)"_s);
    // The engine reports 0.01 as the request goes; the ticker's estimate then passes it.
    QList<double> seen;
    // The condition also records the progress each time it is polled, up to and including the poll
    // that sees the chunk completed.
    ASSERT_TRUE(waitUntil([&] {
        seen.append(m_model.currentJob()->chunks[0].progress);
        return m_model.currentJob()->chunks[0].status == ChunkStatus::completed;
    }));
    EXPECT_TRUE(std::is_sorted(seen.cbegin(), seen.cend()));
    const auto during = std::find_if(seen.cbegin(), seen.cend(), [](double p) { return p > 0.0132 && p < 0.05; });
    EXPECT_NE(during, seen.cend());
    EXPECT_EQ(m_model.currentJob()->chunks[0].progress, 1.0);
    EXPECT_FALSE(m_model.chunkProgressTasks().contains(id));
    EXPECT_TRUE(messages(m_model).contains(u"Chunk #0000 complete: 0 subtitles"_s));
    const QByteArray artifact
        = AudioTestSupport::readAll(QDir(TranscriptionViewModel::jobFolderPath(*m_model.currentJob())).filePath(u"chunks/chunk_0000.json"_s));
    EXPECT_TRUE(artifact.contains("\"subtitles\": [\n    ]") || artifact.contains("\"subtitles\": []")) << artifact.toStdString();
}

TEST_F(TranscriptionChunkSchedulerTest, StoppingCancelsTheRequestsAndLateResultsOnlyTouchTheirOwnJob)
{
    makeJob(2);
    delayReplies(2, 5000);
    m_model.scheduleChunks();
    ASSERT_TRUE(waitUntil([&] { return requestCount() == 2; }, 5000));
    // A copy, because the current job is changed by the cancel and then replaced, while the old
    // chunk ids are still needed.
    const TranscriptionJob old = *m_model.currentJob();
    m_model.cancelJob();
    EXPECT_EQ(m_model.currentJob()->status, Status::cancelled);
    EXPECT_EQ(m_model.runningChunkCount(), 0);
    EXPECT_FALSE(m_model.chunkTasks().contains(old.chunks[0].id));
    EXPECT_FALSE(m_model.chunkProgressTasks().contains(old.chunks[0].id));
    // A newer job replaces the old one before the aborted calls come back.
    makeJob(1);
    delayReplies(1, 2000);
    m_model.scheduleChunks();
    EXPECT_EQ(m_model.runningChunkCount(), 1);
    // Long enough for the aborted calls to return but well short of the new reply's 2 s. A late
    // result counted against the new job would lower the running count from 1.
    settle(500);
    EXPECT_EQ(m_model.runningChunkCount(), 1);
    EXPECT_EQ(chunksWith(ChunkStatus::processing), 1);
    EXPECT_FALSE(messages(m_model).join(u'\n').contains(u"failed"_s)) << messages(m_model).join(u'\n').toStdString();
    ASSERT_TRUE(waitUntil([&] { return chunksWith(ChunkStatus::completed) == 1; }));
    EXPECT_EQ(m_model.currentJob()->status, Status::completed);
}

TEST(TranscriptionChunkFilesTest, AppendTextCreatesThenAppends)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"chunk_0001.response.log"_s);
    appendText(u"[10:00:00]\nfirst\n"_s, path);
    appendText(u"[10:00:01]\n\n"_s, path);
    EXPECT_EQ(AudioTestSupport::readAll(path), QByteArray("[10:00:00]\nfirst\n[10:00:01]\n\n"));
    // The missing parent folders are not created; the failure is thrown to the caller.
    EXPECT_THROW(appendText(u"x"_s, dir.filePath(u"missing/folder/file.log"_s)), std::exception);
}

}  // namespace
