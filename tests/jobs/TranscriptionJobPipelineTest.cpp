#include "TranscriptionJobTestHost.h"
#include "SpeechMediaFixtures.h"

#include "ai/AIProviderSettings.h"
#include "ai/VendorEndpoint.h"
#include "core/LocalizationManager.h"
#include "jobs/AudioExtractor.h"
#include "jobs/contracts/TranscriptionSettings.h"
#include "support/TempPreferences.h"
#include "support/VendorStandIn.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Operation = VendorStandIn::Operation;
using Status = TranscriptionJob::JobStatus;
using ChunkStatus = TranscriptionChunk::ChunkStatus;

namespace {

const QString kReply = uR"({"subtitles": [{"s": "0.500", "e": "2.000", "t": "Hello there", "p": ""}]})"_s;

class TranscriptionJobPipelineTest : public TempPreferencesTest {
protected:
    void SetUp() override
    {
        TempPreferencesTest::SetUp();
        LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
        ASSERT_TRUE(m_standIn.start());
        m_standIn.exportBase(VendorEndpoint::environmentName(VendorEndpoint::Vendor::gemini));
        m_standIn.setDefaultReplyText(kReply);
        AIProviderSettings::setStoredAPIKey(AIProviderSettings::geminiAPIKeyName, m_standIn.apiKey());
    }

    QUrl media(int seconds = 4)
    {
        const QString path = SpeechMediaFixtures::speechClip(tempPath(u"talk.mp4"_s), seconds);
        EXPECT_FALSE(path.isEmpty());
        return QUrl::fromLocalFile(path);
    }
    void rejectNextRequest()
    {
        VendorStandIn::Response refused = VendorStandIn::Response::text(R"({"error": {"message": "bad"}})", "application/json");
        refused.status = 400;
        m_standIn.enqueue(Operation::generateContent, refused);
    }
    qsizetype requestCount() const { return m_standIn.requests(Operation::generateContent).size(); }
    static qsizetype indexOf(const QStringList& lines, const QString& prefix)
    {
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (lines[i].startsWith(prefix))
                return i;
        return -1;
    }
    static bool containsPrefix(const QStringList& lines, const QString& prefix) { return indexOf(lines, prefix) >= 0; }

    VendorStandIn m_standIn{VendorStandIn::Vendor::gemini};
    TranscriptionJobTestHost m_host;
};

TEST_F(TranscriptionJobPipelineTest, RunsEveryStageAndWritesTheChunkFiles)
{
    const QUrl url = media();
    m_host.pipeline.requestTranscription(url, u"Talk"_s);
    ASSERT_TRUE(m_host.waitUntil([&] { return m_host.finalizeCalls == 1; })) << m_host.console.toStdString();

    const QStringList& lines = m_host.messages;
    const QStringList expectedOrder{u"Subtitle generation started"_s,
                                    u"Engine: Gemini, Language: English"_s,
                                    u"Preparing engine"_s,
                                    u"Engine ready"_s,
                                    u"Audio extraction started"_s,
                                    u"VAD analysis started"_s,
                                    u"VAD analysis complete: "_s,
                                    u"Chunk creation started: target duration 180s"_s,
                                    u"Chunks created: 1 of 1 used"_s,
                                    u"Chunk #0000 transcription started (00:00.000 ~ 00:04.000)"_s,
                                    u"Chunk #0000 complete: 1 subtitles"_s};
    qsizetype at = -1;
    for (const QString& expected : expectedOrder) {
        const qsizetype found = indexOf(lines.mid(at + 1), expected);
        ASSERT_GE(found, 0) << expected.toStdString() << "\n" << m_host.console.toStdString();
        at += found + 1;
    }
    EXPECT_FALSE(containsPrefix(lines, u"Chunk selection applied"_s));
    // The engine's replies arrive through the event loop, after the chunk may have ended.
    ASSERT_TRUE(m_host.waitUntil([&] { return m_host.messages.count(u"Chunk #0000 response"_s) == 2; }));
    // The reply is shown indented under its title.
    const qsizetype title = indexOf(lines, u"Chunk #0000 response"_s);
    EXPECT_TRUE(lines[title + 1].startsWith(u"  "_s));
    EXPECT_EQ(requestCount(), 1);

    const TranscriptionJob& job = *m_host.job;
    ASSERT_EQ(job.chunks.size(), 1);
    EXPECT_EQ(job.chunks[0].status, ChunkStatus::completed);
    EXPECT_EQ(job.chunks[0].progress, 1.0);
    ASSERT_EQ(job.chunks[0].resultCues.size(), 1);
    EXPECT_EQ(job.chunks[0].resultCues[0].text, u"Hello there"_s);
    EXPECT_EQ(m_host.scheduler.runningChunkCount(), 0);
    EXPECT_FALSE(m_host.scheduler.hasChunkTask(job.chunks[0].id));
    EXPECT_FALSE(m_host.scheduler.hasProgressTicker(job.chunks[0].id));

    const QDir logs(tempPath(u"talk_transcription_logs"_s));
    const QByteArray log = AudioTestSupport::readAll(logs.filePath(u"chunk_0000.response.log"_s));
    EXPECT_TRUE(log.startsWith('[')) << log.toStdString();
    EXPECT_TRUE(log.contains("Hello there"));
    EXPECT_TRUE(log.endsWith('\n'));
    for (const QString& path : {QDir(m_host.jobFolderPath(job)).filePath(u"chunks/chunk_0000.json"_s),
                                logs.filePath(u"chunk_0000.output.json"_s)}) {
        const QJsonObject artifact = QJsonDocument::fromJson(AudioTestSupport::readAll(path)).object();
        EXPECT_EQ(artifact.value(u"chunkIndex"_s).toInt(-1), 0) << path.toStdString();
        EXPECT_EQ(artifact.value(u"chunkStart"_s).toString(), u"0.000"_s);
        EXPECT_EQ(artifact.value(u"version"_s).toInt(), 1);
        const QJsonArray subtitles = artifact.value(u"subtitles"_s).toArray();
        ASSERT_EQ(subtitles.size(), 1);
        EXPECT_EQ(subtitles[0].toObject().value(u"start"_s).toString(), u"0.500"_s);
        EXPECT_EQ(subtitles[0].toObject().value(u"text"_s).toString(), u"Hello there"_s);
    }
}

TEST_F(TranscriptionJobPipelineTest, WithoutAKeyFailsBeforeAnyRequest)
{
    AIProviderSettings::setStoredAPIKey(AIProviderSettings::geminiAPIKeyName, u""_s);
    m_host.pipeline.requestTranscription(media(), u"Talk"_s);

    ASSERT_TRUE(m_host.job);
    EXPECT_EQ(m_host.job->status, Status::failed);
    EXPECT_EQ(m_host.errorMessage, u"Set Gemini API key in Settings"_s);
    EXPECT_EQ(m_host.messages.last(), u"Job failed: Set Gemini API key in Settings"_s);
    EXPECT_EQ(m_host.messages[m_host.messages.size() - 2], u"Engine: Gemini, Language: English"_s);
    EXPECT_FALSE(QFileInfo::exists(m_host.jobFolderPath(*m_host.job)));
    TranscriptionJobTestHost::waitUntil([] { return false; }, 300);
    EXPECT_EQ(requestCount(), 0);
}

TEST_F(TranscriptionJobPipelineTest, TheOnDeviceEngineMissingFromTheBuildIsUnavailable)
{
    TranscriptionJobTestHost host([](TranscriptionEngineType type) {
        return type == TranscriptionEngineType::whisperLocal ? nullptr : makeCloudTranscriptionEngine(type);
    });
    host.engine = TranscriptionEngineType::whisperLocal;
    host.pipeline.requestTranscription(media(), u"Talk"_s);
    ASSERT_TRUE(host.job);
    EXPECT_EQ(host.job->status, Status::failed);
    EXPECT_EQ(host.errorMessage, u"Selected engine is unavailable"_s);
}

TEST_F(TranscriptionJobPipelineTest, AVideoWithoutSoundFailsWhileExtracting)
{
    const QString path = SpeechMediaFixtures::videoOnlyClip(tempPath(u"silent.mp4"_s));
    ASSERT_FALSE(path.isEmpty());
    m_host.pipeline.requestTranscription(QUrl::fromLocalFile(path), u"Silent"_s);
    ASSERT_TRUE(m_host.waitForStatus(Status::failed)) << m_host.console.toStdString();
    const QString description = AudioExtractor::AudioExtractorError::noAudioTrack().localizedDescription();
    EXPECT_EQ(m_host.errorMessage, description);
    EXPECT_EQ(m_host.messages.last(), u"Job failed: "_s + description);
    EXPECT_TRUE(containsPrefix(m_host.messages, u"Audio extraction started"_s));
    EXPECT_FALSE(containsPrefix(m_host.messages, u"VAD analysis started"_s));
    EXPECT_EQ(requestCount(), 0);
}

TEST_F(TranscriptionJobPipelineTest, ExistingSubtitlesAreAskedAboutFirst)
{
    const QUrl url = media();
    for (const QString& name : {u"talk.srt"_s, u"talk.meta.json"_s, u"talk.en.srt"_s, u"talk.ko.vtt"_s})
        ASSERT_TRUE(QFile(tempPath(name)).open(QIODevice::WriteOnly));
    EXPECT_EQ(TranscriptionJobPipeline::findExistingSubtitleFiles(url),
              (QList<QUrl>{QUrl::fromLocalFile(tempPath(u"talk.srt"_s)), QUrl::fromLocalFile(tempPath(u"talk.meta.json"_s))}));
    EXPECT_TRUE(TranscriptionJobPipeline::findExistingSubtitleFiles(QUrl(u"http://127.0.0.1/talk.mp4"_s)).isEmpty());

    m_host.pipeline.confirmOverwrite();
    EXPECT_FALSE(m_host.job);

    m_host.pipeline.requestTranscription(url, u"Talk"_s);
    EXPECT_FALSE(m_host.job);
    ASSERT_TRUE(m_host.question);
    EXPECT_EQ(m_host.question->existingFiles.size(), 2);
    EXPECT_EQ(m_host.question->mediaURL, url);
    EXPECT_EQ(m_host.question->title, u"Talk"_s);
    m_host.pipeline.cancelOverwrite();
    EXPECT_FALSE(m_host.question);
    EXPECT_FALSE(m_host.job);

    m_host.pipeline.requestTranscription(url, u"Talk"_s);
    m_host.pipeline.confirmOverwrite();
    EXPECT_FALSE(m_host.question);
    ASSERT_TRUE(m_host.job);
    EXPECT_EQ(m_host.job->mediaTitle, u"Talk"_s);
    ASSERT_TRUE(m_host.waitUntil([&] { return m_host.finalizeCalls == 1; })) << m_host.console.toStdString();
    // Found files are left for the finished job's files to replace.
    EXPECT_TRUE(QFile::exists(tempPath(u"talk.srt"_s)));
}

TEST_F(TranscriptionJobPipelineTest, ASelectionLargerThanTheChunksKeepsThemAll)
{
    TranscriptionSettings::setChunkDurationSeconds(60);
    m_host.chunkLimit = 5;
    m_host.pipeline.requestTranscription(media(155), u"Talk"_s);
    ASSERT_TRUE(m_host.waitUntil([&] { return m_host.finalizeCalls == 1; }, 120000)) << m_host.console.toStdString();
    EXPECT_TRUE(m_host.messages.contains(u"Chunk creation started: target duration 60s"_s));
    EXPECT_TRUE(m_host.messages.contains(u"Chunk selection applied: first 3 chunks only"_s));
    EXPECT_TRUE(m_host.messages.contains(u"Chunks created: 3 of 3 used"_s));
    ASSERT_EQ(m_host.job->chunks.size(), 3);
    EXPECT_EQ(m_host.job->chunks[2].coreStartTime, 120);
    EXPECT_EQ(m_host.job->chunks[1].sourceStartTime, 55);
    EXPECT_EQ(requestCount(), 3);
}

TEST_F(TranscriptionJobPipelineTest, ASmallerSelectionDropsTheLaterChunks)
{
    TranscriptionSettings::setChunkDurationSeconds(60);
    m_host.chunkLimit = 1;
    m_host.pipeline.requestTranscription(media(155), u"Talk"_s);
    ASSERT_TRUE(m_host.waitUntil([&] { return m_host.finalizeCalls == 1; }, 120000)) << m_host.console.toStdString();
    EXPECT_TRUE(m_host.messages.contains(u"Chunks created: 1 of 3 used"_s));
    EXPECT_EQ(m_host.job->chunks.size(), 1);
    EXPECT_EQ(requestCount(), 1);
}

TEST_F(TranscriptionJobPipelineTest, AFailedChunkIsRetriedToSuccess)
{
    TranscriptionSettings::setChunkDurationSeconds(60);
    Preferences::shared().setInteger(TranscriptionSettings::maxConcurrentKey, 1);
    rejectNextRequest();
    m_host.pipeline.requestTranscription(media(155), u"Talk"_s);
    ASSERT_TRUE(m_host.waitUntil([&] { return m_host.finalizeCalls == 1; }, 120000)) << m_host.console.toStdString();

    TranscriptionJob& job = *m_host.job;
    ASSERT_EQ(job.chunks.size(), 3);
    EXPECT_EQ(job.chunks[0].status, ChunkStatus::failed);
    ASSERT_TRUE(job.chunks[0].errorMessage);
    EXPECT_TRUE(containsPrefix(m_host.messages, u"Chunk #0000 failed: "_s + *job.chunks[0].errorMessage));
    EXPECT_EQ(job.chunks[1].status, ChunkStatus::completed);
    EXPECT_EQ(job.chunks[2].status, ChunkStatus::completed);

    // Only a failed chunk of the current job can be retried.
    m_host.scheduler.retryChunk(job.chunks[1].id);
    m_host.scheduler.retryChunk(QUuid::createUuid());
    EXPECT_EQ(job.status, Status::completed);

    m_host.scheduler.retryChunk(job.chunks[0].id);
    EXPECT_EQ(m_host.job->status, Status::transcribing);
    EXPECT_EQ(m_host.job->chunks[0].status, ChunkStatus::processing);
    EXPECT_FALSE(m_host.job->chunks[0].errorMessage);
    ASSERT_TRUE(m_host.waitUntil([&] { return m_host.finalizeCalls == 2; })) << m_host.console.toStdString();
    EXPECT_EQ(m_host.job->chunks[0].status, ChunkStatus::completed);
    EXPECT_EQ(m_host.job->chunks[0].resultCues.size(), 1);
    EXPECT_EQ(requestCount(), 4);
}

TEST_F(TranscriptionJobPipelineTest, AllChunksFailingFailsTheJob)
{
    rejectNextRequest();
    m_host.pipeline.requestTranscription(media(), u"Talk"_s);
    ASSERT_TRUE(m_host.waitForStatus(Status::failed)) << m_host.console.toStdString();
    EXPECT_EQ(m_host.errorMessage, u"All segments failed to transcribe"_s);
    EXPECT_EQ(m_host.finalizeCalls, 0);
    EXPECT_FALSE(containsPrefix(m_host.messages, u"Job failed"_s));
    EXPECT_TRUE(QFileInfo::exists(m_host.jobFolderPath(*m_host.job)));

    LocalizationManager::shared().setCurrentLanguage(AppLanguage::korean);
    m_host.scheduler.retryChunk(m_host.job->chunks[0].id);
    EXPECT_EQ(m_host.job->status, Status::transcribing);
    rejectNextRequest();
    ASSERT_TRUE(m_host.waitForStatus(Status::failed));
    EXPECT_EQ(m_host.errorMessage, u"모든 세그먼트 전사에 실패했습니다"_s);
}

// A cancel at each stage ends the job cancelled: its pipeline stops at its next check and its
// late errors are dropped.
TEST_F(TranscriptionJobPipelineTest, CancellingAtAnyStageEndsCancelled)
{
    struct Case {
        QString trigger;
        QString neverAfter;
    };
    const QList<Case> cases{
        {u"Preparing engine"_s, u"Audio extraction started"_s},
        {u"Audio extraction started"_s, u"VAD analysis started"_s},
        {u"Chunk creation started"_s, u"Chunks created"_s},
        {u"Chunk #0000 transcription started"_s, u"Chunk #0000 complete"_s},
    };
    const QUrl url = media();
    // Only the last case sends a request; its answer comes too late.
    VendorStandIn::Response delayed = VendorStandIn::Response::text("{}", "application/json");
    delayed.delayMs = 3000;
    m_standIn.enqueue(Operation::generateContent, delayed);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trigger.toStdString());
        TranscriptionJobTestHost host;
        bool triggered = false;
        host.onLog = [&](const QString& message) {
            if (!triggered && message.startsWith(c.trigger)) {
                triggered = true;
                host.cancelJob();
            }
        };
        host.pipeline.requestTranscription(url, u"Talk"_s);
        // Long enough for the extraction, the split and an aborted request to come back.
        TranscriptionJobTestHost::waitUntil([] { return false; }, 1500);
        ASSERT_TRUE(triggered);
        ASSERT_TRUE(host.job);
        EXPECT_EQ(host.job->status, Status::cancelled) << host.console.toStdString();
        EXPECT_FALSE(host.errorMessage);
        EXPECT_FALSE(containsPrefix(host.messages, u"Job failed"_s)) << host.console.toStdString();
        EXPECT_FALSE(containsPrefix(host.messages, c.neverAfter)) << host.console.toStdString();
        EXPECT_EQ(host.finalizeCalls, 0);
        EXPECT_EQ(host.scheduler.runningChunkCount(), 0);
    }
}

// The older job's folder goes when the newer job starts, so its split fails; that error must
// not reach the newer job.
TEST_F(TranscriptionJobPipelineTest, AReplacedJobsLateErrorLeavesTheNewJobAlone)
{
    const QUrl url = media();
    bool replaced = false;
    QUuid firstJob;
    m_host.onLog = [&](const QString& message) {
        if (!replaced && message.startsWith(u"Chunk creation started"_s)) {
            replaced = true;
            firstJob = m_host.job->id;
            m_host.pipeline.requestTranscription(url, u"Talk again"_s);
        }
    };
    m_host.pipeline.requestTranscription(url, u"Talk"_s);
    ASSERT_TRUE(m_host.waitUntil([&] { return m_host.finalizeCalls == 1; })) << m_host.console.toStdString();
    ASSERT_TRUE(replaced);
    // Room for the older pipeline's failing split to come back.
    TranscriptionJobTestHost::waitUntil([] { return false; }, 500);
    EXPECT_NE(m_host.job->id, firstJob);
    EXPECT_EQ(m_host.job->mediaTitle, u"Talk again"_s);
    EXPECT_FALSE(m_host.errorMessage);
    EXPECT_FALSE(containsPrefix(m_host.messages, u"Job failed"_s)) << m_host.console.toStdString();
    EXPECT_EQ(m_host.messages.first(), u"Subtitle generation started"_s);
    EXPECT_EQ(m_host.messages.count(u"Chunks created: 1 of 1 used"_s), 1);
}

}  // namespace
