#include "TranscriptionJobTestSupport.h"
#include "SpeechMediaFixtures.h"

#include "ai/AIProviderSettings.h"
#include "ai/ondevice/ModelFolders.h"
#include "ai/ondevice/OnDeviceTestSupport.h"
#include "ai/VendorEndpoint.h"
#include "core/LocalizationManager.h"
#include "jobs/AudioExtractor.h"
#include "jobcontracts/TranscriptionSettings.h"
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
using namespace TranscriptionJobTestSupport;

namespace {

// Times in a reply count from the start of the chunk's audio, so the same reply lands at a
// different media time for each chunk.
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
        m_model.setSelectedEngine(TranscriptionEngineType::gemini);
        m_model.setSelectedLanguage(TranscriptionLanguage::english);
    }

    // The clip is named talk.mp4 each time, which is why the tests look for talk.srt,
    // talk.meta.json and the rest. The check is an EXPECT because a fatal gtest assertion cannot
    // be used in a function that returns a value.
    QUrl media(int seconds = 4)
    {
        const QString path = SpeechMediaFixtures::speechClip(tempPath(u"talk.mp4"_s), seconds);
        EXPECT_FALSE(path.isEmpty());
        return QUrl::fromLocalFile(path);
    }
    // Queues a single refusal with status 400; requests after it get the default reply again. One
    // refusal is enough to fail a chunk, as the request counts in the retry test show.
    void rejectNextRequest()
    {
        VendorStandIn::Response refused = VendorStandIn::Response::text(R"({"error": {"message": "bad"}})", "application/json");
        refused.status = 400;
        m_standIn.enqueue(Operation::generateContent, refused);
    }
    qsizetype requestCount() const { return m_standIn.requests(Operation::generateContent).size(); }
    // Compares beginnings because many console lines end in numbers or messages that vary. Gives
    // the first match, or -1.
    static qsizetype indexOf(const QStringList& lines, const QString& prefix)
    {
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (lines[i].startsWith(prefix))
                return i;
        return -1;
    }
    static bool containsPrefix(const QStringList& lines, const QString& prefix) { return indexOf(lines, prefix) >= 0; }

    // Declared before the model and so destroyed after it: the server outlives whatever the model
    // still has under way.
    VendorStandIn m_standIn{VendorStandIn::Vendor::gemini};
    TranscriptionViewModel m_model;
};

TEST_F(TranscriptionJobPipelineTest, RunsEveryStageAndWritesTheChunkFiles)
{
    const QUrl url = media();
    m_model.requestTranscription(url, u"Talk"_s);
    ASSERT_TRUE(waitForStatus(m_model, Status::completed)) << m_model.consoleLogText().toStdString();

    const QStringList lines = messages(m_model);
    // These are beginnings of lines that must appear in this order; other lines may stand between
    // them.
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
    // Index of the last line matched. Each search starts just after it and its result is relative
    // to that point: with at = -1 and found = 1, at becomes 1, the absolute index.
    qsizetype at = -1;
    for (const QString& expected : expectedOrder) {
        const qsizetype found = indexOf(lines.mid(at + 1), expected);
        ASSERT_GE(found, 0) << expected.toStdString() << "\n" << m_model.consoleLogText().toStdString();
        at += found + 1;
    }
    EXPECT_FALSE(containsPrefix(lines, u"Chunk selection applied"_s));
    // The engine's replies arrive through the event loop, after the chunk may have ended.
    ASSERT_TRUE(waitUntil([&] { return messages(m_model).count(u"Chunk #0000 response"_s) == 2; }));
    // The reply is shown indented under its title.
    const QStringList later = messages(m_model);
    const qsizetype title = indexOf(later, u"Chunk #0000 response"_s);
    EXPECT_TRUE(later[title + 1].startsWith(u"  Gemini raw response"_s)) << later[title + 1].toStdString();
    EXPECT_EQ(requestCount(), 1);

    // This reference follows the current job, so it holds as long as no other job replaces it in
    // this test.
    const TranscriptionJob& job = *m_model.currentJob();
    ASSERT_EQ(job.chunks.size(), 1);
    EXPECT_EQ(job.chunks[0].status, ChunkStatus::completed);
    EXPECT_EQ(job.chunks[0].progress, 1.0);
    ASSERT_EQ(job.chunks[0].resultCues.size(), 1);
    EXPECT_EQ(job.chunks[0].resultCues[0].text, u"Hello there"_s);
    EXPECT_EQ(m_model.runningChunkCount(), 0);
    EXPECT_FALSE(m_model.chunkTasks().contains(job.chunks[0].id));
    EXPECT_FALSE(m_model.chunkProgressTasks().contains(job.chunks[0].id));

    // The log folder lies beside the media and is named after it. Unlike the job folder, it
    // outlives the job.
    const QDir logs(tempPath(u"talk_transcription_logs"_s));
    const QByteArray log = AudioTestSupport::readAll(logs.filePath(u"chunk_0000.response.log"_s));
    EXPECT_TRUE(log.startsWith('[')) << log.toStdString();
    EXPECT_TRUE(log.contains("Hello there"));
    EXPECT_TRUE(log.endsWith('\n'));
    // The job folder went with the completion; the output log keeps the chunk's result.
    EXPECT_FALSE(QFileInfo::exists(TranscriptionViewModel::jobFolderPath(job)));
    for (const QString& path : {logs.filePath(u"chunk_0000.output.json"_s)}) {
        const QJsonObject artifact = QJsonDocument::fromJson(AudioTestSupport::readAll(path)).object();
        // The default of -1 keeps a missing key from passing as chunk 0.
        EXPECT_EQ(artifact.value(u"chunkIndex"_s).toInt(-1), 0) << path.toStdString();
        EXPECT_EQ(artifact.value(u"chunkStart"_s).toString(), u"0.000"_s);
        EXPECT_EQ(artifact.value(u"version"_s).toInt(), 1);
        const QJsonArray subtitles = artifact.value(u"subtitles"_s).toArray();
        ASSERT_EQ(subtitles.size(), 1);
        EXPECT_EQ(subtitles[0].toObject().value(u"start"_s).toString(), u"0.500"_s);
        EXPECT_EQ(subtitles[0].toObject().value(u"text"_s).toString(), u"Hello there"_s);
    }

    // The files beside the media.
    EXPECT_EQ(m_model.generatedSubtitleFiles(),
              (QList<QUrl>{QUrl::fromLocalFile(tempPath(u"talk.meta.json"_s)),
                           QUrl::fromLocalFile(tempPath(u"talk.full_subtitle.json"_s)),
                           QUrl::fromLocalFile(tempPath(u"talk.srt"_s))}));
    ASSERT_EQ(m_model.transcriptionCues().size(), 1);
    EXPECT_EQ(m_model.transcriptionCues()[0].text, u"Hello there"_s);
    const QByteArray srt = AudioTestSupport::readAll(tempPath(u"talk.srt"_s));
    EXPECT_TRUE(srt.startsWith("1\n00:00:0")) << srt.toStdString();
    // The file ends with the cue's text, with no line break after it.
    EXPECT_TRUE(srt.endsWith("Hello there")) << srt.toStdString();
    const QJsonObject full = QJsonDocument::fromJson(AudioTestSupport::readAll(tempPath(u"talk.full_subtitle.json"_s))).object();
    EXPECT_EQ(full.value(u"mediaTitle"_s).toString(), u"Talk"_s);
    EXPECT_EQ(full.value(u"subtitles"_s).toArray().size(), 1);
    const QJsonObject meta = QJsonDocument::fromJson(AudioTestSupport::readAll(tempPath(u"talk.meta.json"_s))).object();
    EXPECT_EQ(meta.value(u"mediaURL"_s).toString(), tempPath(u"talk.mp4"_s));
    EXPECT_EQ(meta.value(u"chunkManifest"_s).toObject().value(u"chunks"_s).toArray().size(), 1);
    // The lines were copied as soon as the wait for completion ended, so the save must have been
    // reported by then.
    EXPECT_TRUE(lines.contains(u"JSON/SRT save complete: talk.meta.json, talk.full_subtitle.json, talk.srt"_s));
    EXPECT_TRUE(lines.contains(u"Job complete: 1 final subtitles"_s));
}

TEST_F(TranscriptionJobPipelineTest, WithoutAKeyFailsBeforeAnyRequest)
{
    AIProviderSettings::setStoredAPIKey(AIProviderSettings::geminiAPIKeyName, u""_s);
    m_model.requestTranscription(media(), u"Talk"_s);

    // There is no wait here: the missing key fails the job before requestTranscription returns.
    ASSERT_TRUE(m_model.currentJob());
    EXPECT_EQ(m_model.currentJob()->status, Status::failed);
    EXPECT_EQ(m_model.errorMessage(), u"Set Gemini API key in Settings"_s);
    EXPECT_EQ(messages(m_model).last(), u"Job failed: Set Gemini API key in Settings"_s);
    // The engine line comes directly before the failure, so the job did not get as far as
    // "Preparing engine".
    EXPECT_EQ(messages(m_model)[messages(m_model).size() - 2], u"Engine: Gemini, Language: English"_s);
    EXPECT_FALSE(QFileInfo::exists(TranscriptionViewModel::jobFolderPath(*m_model.currentJob())));
    // Gives a stray request time to arrive before the count is taken.
    settle(300);
    EXPECT_EQ(requestCount(), 0);
}

TEST_F(TranscriptionJobPipelineTest, AVideoWithoutSoundFailsWhileExtracting)
{
    const QString path = SpeechMediaFixtures::videoOnlyClip(tempPath(u"silent.mp4"_s));
    ASSERT_FALSE(path.isEmpty());
    m_model.requestTranscription(QUrl::fromLocalFile(path), u"Silent"_s);
    ASSERT_TRUE(waitForStatus(m_model, Status::failed)) << m_model.consoleLogText().toStdString();
    // Taken from the error itself, so the test follows its wording and language.
    const QString description = AudioExtractor::AudioExtractorError::noAudioTrack().localizedDescription();
    EXPECT_EQ(m_model.errorMessage(), description);
    EXPECT_EQ(messages(m_model).last(), u"Job failed: "_s + description);
    EXPECT_TRUE(containsPrefix(messages(m_model), u"Audio extraction started"_s));
    EXPECT_FALSE(containsPrefix(messages(m_model), u"VAD analysis started"_s));
    EXPECT_EQ(requestCount(), 0);
}

TEST_F(TranscriptionJobPipelineTest, ExistingSubtitlesAreAskedAboutFirst)
{
    const QUrl url = media();
    // Opening for writing creates each file empty. The two names with a language part are there to
    // show that they are not matched, since the job does not write files of those names.
    for (const QString& name : {u"talk.srt"_s, u"talk.meta.json"_s, u"talk.en.srt"_s, u"talk.ko.vtt"_s})
        ASSERT_TRUE(QFile(tempPath(name)).open(QIODevice::WriteOnly));
    EXPECT_EQ(TranscriptionJobPipeline::findExistingSubtitleFiles(url),
              (QList<QUrl>{QUrl::fromLocalFile(tempPath(u"talk.srt"_s)), QUrl::fromLocalFile(tempPath(u"talk.meta.json"_s))}));
    // Media that is not a local file has no folder to search.
    EXPECT_TRUE(TranscriptionJobPipeline::findExistingSubtitleFiles(QUrl(u"http://127.0.0.1/talk.mp4"_s)).isEmpty());

    // Nothing is pending yet, so confirming must not start a job.
    m_model.confirmOverwrite();
    EXPECT_FALSE(m_model.currentJob());

    // With existing files the request is only held: its URL and title are kept and no job exists
    // until the user confirms.
    m_model.requestTranscription(url, u"Talk"_s);
    EXPECT_FALSE(m_model.currentJob());
    EXPECT_TRUE(m_model.isOverwriteConfirmationVisible());
    EXPECT_EQ(m_model.existingSubtitleFiles().size(), 2);
    EXPECT_EQ(m_model.pendingMediaURL(), url);
    EXPECT_EQ(m_model.pendingTitle(), u"Talk"_s);
    // Cancelling clears the question, the file list and the held request together, so a later
    // confirmation has nothing to start.
    m_model.cancelOverwrite();
    EXPECT_FALSE(m_model.isOverwriteConfirmationVisible());
    EXPECT_TRUE(m_model.existingSubtitleFiles().isEmpty());
    EXPECT_FALSE(m_model.pendingMediaURL());
    EXPECT_FALSE(m_model.pendingTitle());
    EXPECT_FALSE(m_model.currentJob());

    // Asking again brings the question back, and this time the confirmation starts the job with
    // the held title.
    m_model.requestTranscription(url, u"Talk"_s);
    m_model.confirmOverwrite();
    EXPECT_FALSE(m_model.isOverwriteConfirmationVisible());
    EXPECT_TRUE(m_model.existingSubtitleFiles().isEmpty());
    EXPECT_FALSE(m_model.pendingMediaURL());
    EXPECT_FALSE(m_model.pendingTitle());
    ASSERT_TRUE(m_model.currentJob());
    EXPECT_EQ(m_model.currentJob()->mediaTitle, u"Talk"_s);
    ASSERT_TRUE(waitForStatus(m_model, Status::completed)) << m_model.consoleLogText().toStdString();
    // Found files are left for the finished job's files to replace.
    EXPECT_TRUE(QFile::exists(tempPath(u"talk.srt"_s)));
}

TEST_F(TranscriptionJobPipelineTest, ASelectionLargerThanTheChunksKeepsThemAll)
{
    // 155 s of media at 60 s a chunk gives cores of 0 to 60, 60 to 120 and 120 to 155, three
    // chunks for a selection of five. The console then names the three that exist, not the five
    // selected.
    TranscriptionSettings::setChunkDurationSeconds(60);
    m_model.setSelectedChunkSelectionOption(TranscriptionViewModel::ChunkSelectionOption::five);
    m_model.requestTranscription(media(155), u"Talk"_s);
    ASSERT_TRUE(waitForStatus(m_model, Status::completed, 120000)) << m_model.consoleLogText().toStdString();
    EXPECT_TRUE(messages(m_model).contains(u"Chunk creation started: target duration 60s"_s));
    EXPECT_TRUE(messages(m_model).contains(u"Chunk selection applied: first 3 chunks only"_s));
    EXPECT_TRUE(messages(m_model).contains(u"Chunks created: 3 of 3 used"_s));
    ASSERT_EQ(m_model.currentJob()->chunks.size(), 3);
    EXPECT_EQ(m_model.currentJob()->chunks[2].coreStartTime, 120);
    // The audio of a later chunk starts 5 s before its core: 60 - 5 = 55.
    EXPECT_EQ(m_model.currentJob()->chunks[1].sourceStartTime, 55);
    EXPECT_EQ(requestCount(), 3);
}

TEST_F(TranscriptionJobPipelineTest, ASmallerSelectionDropsTheLaterChunks)
{
    TranscriptionSettings::setChunkDurationSeconds(60);
    m_model.setSelectedChunkSelectionOption(TranscriptionViewModel::ChunkSelectionOption::one);
    m_model.requestTranscription(media(155), u"Talk"_s);
    ASSERT_TRUE(waitForStatus(m_model, Status::completed, 120000)) << m_model.consoleLogText().toStdString();
    EXPECT_TRUE(messages(m_model).contains(u"Chunks created: 1 of 3 used"_s));
    EXPECT_EQ(m_model.currentJob()->chunks.size(), 1);
    // The two chunks left out of the selection are not sent at all.
    EXPECT_EQ(requestCount(), 1);
}

TEST_F(TranscriptionJobPipelineTest, AFailedChunkIsRetriedToSuccess)
{
    TranscriptionSettings::setChunkDurationSeconds(60);
    // With one request at a time, chunk 0 is certain to be sent first and so to receive the queued
    // refusal. In a wider window any of the chunks could get it.
    Preferences::shared().setInteger(TranscriptionSettings::maxConcurrentKey, 1);
    rejectNextRequest();
    m_model.requestTranscription(media(155), u"Talk"_s);
    ASSERT_TRUE(waitForStatus(m_model, Status::completed, 120000)) << m_model.consoleLogText().toStdString();

    TranscriptionJob& job = *m_model.currentJob();
    ASSERT_EQ(job.chunks.size(), 3);
    // The job completes even so, because the other two chunks gave results.
    EXPECT_EQ(job.chunks[0].status, ChunkStatus::failed);
    ASSERT_TRUE(job.chunks[0].errorMessage);
    EXPECT_TRUE(containsPrefix(messages(m_model), u"Chunk #0000 failed: "_s + *job.chunks[0].errorMessage));
    EXPECT_EQ(job.chunks[1].status, ChunkStatus::completed);
    EXPECT_EQ(job.chunks[2].status, ChunkStatus::completed);

    // The failed chunk's audio stays for the retry.
    EXPECT_TRUE(messages(m_model).contains(u"Retaining temp chunk files for retry"_s));
    EXPECT_TRUE(QFile::exists(job.chunks[0].audioFileURL.toLocalFile()));
    // Only a failed chunk of the current job can be retried.
    m_model.retryChunk(job.chunks[1].id);
    // An id that belongs to no chunk is ignored, like the completed chunk above; the status stays
    // as it was.
    m_model.retryChunk(QUuid::createUuid());
    EXPECT_EQ(job.status, Status::completed);

    // The retry takes effect before the call returns: the job goes back to transcribing, the chunk
    // is processing and its old error is gone.
    m_model.retryChunk(job.chunks[0].id);
    EXPECT_EQ(m_model.currentJob()->status, Status::transcribing);
    EXPECT_EQ(m_model.currentJob()->chunks[0].status, ChunkStatus::processing);
    EXPECT_FALSE(m_model.currentJob()->chunks[0].errorMessage);
    ASSERT_TRUE(waitForStatus(m_model, Status::completed)) << m_model.consoleLogText().toStdString();
    // Each chunk answers with the same text at 0.5 s, which becomes 0.5, 55.5 and 115.5 s of the
    // media. Cues this far apart are not taken for one line heard twice, so all three remain.
    EXPECT_EQ(m_model.transcriptionCues().size(), 3);
    EXPECT_EQ(m_model.currentJob()->chunks[0].status, ChunkStatus::completed);
    EXPECT_EQ(m_model.currentJob()->chunks[0].resultCues.size(), 1);
    // Three requests from the first run and one from the retry. Completed chunks are not sent
    // again.
    EXPECT_EQ(requestCount(), 4);
}

TEST_F(TranscriptionJobPipelineTest, AllChunksFailingFailsTheJob)
{
    // The 4 s clip makes a single chunk, so one refusal fails them all.
    rejectNextRequest();
    m_model.requestTranscription(media(), u"Talk"_s);
    ASSERT_TRUE(waitForStatus(m_model, Status::failed)) << m_model.consoleLogText().toStdString();
    EXPECT_EQ(m_model.errorMessage(), u"All segments failed to transcribe"_s);
    EXPECT_TRUE(m_model.generatedSubtitleFiles().isEmpty());
    // This ending sets the error message without the "Job failed" line that a stage error writes.
    EXPECT_FALSE(containsPrefix(messages(m_model), u"Job failed"_s));
    // The folder is kept, as the retry below still needs the chunk's audio.
    EXPECT_TRUE(QFileInfo::exists(TranscriptionViewModel::jobFolderPath(*m_model.currentJob())));

    LocalizationManager::shared().setCurrentLanguage(AppLanguage::korean);
    m_model.retryChunk(m_model.currentJob()->chunks[0].id);
    EXPECT_EQ(m_model.currentJob()->status, Status::transcribing);
    // The refusal has to be queued before the retried request is answered; otherwise the default
    // reply would let the chunk succeed.
    rejectNextRequest();
    ASSERT_TRUE(waitForStatus(m_model, Status::failed));
    // The message is worded in the language set when the job fails, not the one it was started in.
    EXPECT_EQ(m_model.errorMessage(), u"모든 세그먼트 전사에 실패했습니다"_s);
}

// A cancel at each stage ends the job cancelled: its pipeline stops at its next check and its
// late errors are dropped.
TEST_F(TranscriptionJobPipelineTest, CancellingAtAnyStageEndsCancelled)
{
    // The trigger is the beginning of the console line at which the job is cancelled, and
    // neverAfter the beginning of the line that the work then under way would have led to.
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
    // Twice the settling time below, so the request is still open when it is aborted and no answer
    // arrives before the checks.
    delayed.delayMs = 3000;
    m_standIn.enqueue(Operation::generateContent, delayed);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trigger.toStdString());
        // A model of its own for each case keeps one case's console lines and late callbacks out
        // of the next.
        TranscriptionViewModel model;
        model.setSelectedLanguage(TranscriptionLanguage::english);
        bool triggered = false;
        // The cancel runs while the line is being logged, in the middle of the stage's own code.
        // It is registered before the request because "Preparing engine" is already logged inside
        // that call.
        onceOnLog(model, c.trigger, [&model] { model.cancelJob(); }, &triggered);
        // The cases can share one URL: no cancelled job gets as far as writing subtitles, so the
        // overwrite question does not come up.
        model.requestTranscription(url, u"Talk"_s);
        // Long enough for the extraction, the split and an aborted request to come back.
        settle(1500);
        // Without the trigger there was no cancel, and the checks below would say nothing about
        // it.
        ASSERT_TRUE(triggered);
        ASSERT_TRUE(model.currentJob());
        EXPECT_EQ(model.currentJob()->status, Status::cancelled) << model.consoleLogText().toStdString();
        EXPECT_FALSE(model.errorMessage());
        EXPECT_FALSE(containsPrefix(messages(model), u"Job failed"_s)) << model.consoleLogText().toStdString();
        EXPECT_FALSE(containsPrefix(messages(model), c.neverAfter)) << model.consoleLogText().toStdString();
        EXPECT_TRUE(messages(model).contains(u"User cancelled the job"_s));
        EXPECT_EQ(model.runningChunkCount(), 0);
        // (A split under way remakes its output folder after the cancel removed it; that folder
        // is not one the model made, so it stays.)
        if (!c.trigger.startsWith(u"Chunk creation"_s)) {
            EXPECT_FALSE(QFileInfo::exists(TranscriptionViewModel::jobFolderPath(*model.currentJob())));
        }
        // Clears whatever the split may have left behind; where the folder is already gone this
        // does nothing.
        QDir(TranscriptionViewModel::jobFolderPath(*model.currentJob())).removeRecursively();
    }
}

// The older job's folder goes when the newer job starts, so its split fails; that error must
// not reach the newer job.
TEST_F(TranscriptionJobPipelineTest, AReplacedJobsLateErrorLeavesTheNewJobAlone)
{
    const QUrl url = media();
    bool replaced = false;
    QUuid firstJob;
    onceOnLog(
        m_model, u"Chunk creation started"_s,
        [&] {
            // The id is taken before the new request, which replaces the current job at once.
            firstJob = m_model.currentJob()->id;
            // No subtitle file exists yet, so this request starts directly instead of asking about
            // overwriting. The newer job logs the same trigger line, so the callback must run only
            // once.
            m_model.requestTranscription(url, u"Talk again"_s);
        },
        &replaced);
    m_model.requestTranscription(url, u"Talk"_s);
    ASSERT_TRUE(waitForStatus(m_model, Status::completed)) << m_model.consoleLogText().toStdString();
    ASSERT_TRUE(replaced);
    // Room for the older pipeline's failing split to come back.
    settle(500);
    // The wait ended on the current job's status, so this confirms that the newer job is the one
    // that completed.
    EXPECT_NE(m_model.currentJob()->id, firstJob);
    EXPECT_EQ(m_model.currentJob()->mediaTitle, u"Talk again"_s);
    EXPECT_FALSE(m_model.errorMessage());
    EXPECT_FALSE(containsPrefix(messages(m_model), u"Job failed"_s)) << m_model.consoleLogText().toStdString();
    // The console begins again with the newer job: its log folder line stands first and nothing
    // from the older job precedes it.
    EXPECT_TRUE(messages(m_model).first().startsWith(u"Transcription log folder created: "_s));
    EXPECT_EQ(messages(m_model)[1], u"Subtitle generation started"_s);
    EXPECT_EQ(messages(m_model).count(u"Chunks created: 1 of 1 used"_s), 1);
}

// What one chunk request carried to the vendor: its prompt and its audio.
struct SentChunk {
    QString prompt;
    // The format fields stay 0 when the body has no readable WAV, so a check against real values
    // then fails instead of passing by chance.
    int sampleRate = 0;
    int channels = 0;
    int bitsPerSample = 0;
    double seconds = 0;  // the WAV's data length
};

// Takes a Gemini request apart: the text part is the prompt and the inline audio/wav part is
// decoded from base64. The WAV header is then read by hand, so the test sees the bytes that were
// sent, not what the job believes it sent.
SentChunk sentChunk(const QByteArray& body)
{
    SentChunk sent;
    // Qt gives empty values for missing keys and positions, so a body of another shape leads to an
    // empty list of parts.
    const QJsonArray parts = QJsonDocument::fromJson(body)
                                 .object()
                                 .value(u"contents"_s)
                                 .toArray()
                                 .at(0)
                                 .toObject()
                                 .value(u"parts"_s)
                                 .toArray();
    QByteArray wav;
    for (const QJsonValue& part : parts) {
        const QJsonObject object = part.toObject();
        if (object.contains(u"text"_s))
            sent.prompt = object.value(u"text"_s).toString();
        const QJsonObject inline_ = object.value(u"inline_data"_s).toObject();
        if (inline_.value(u"mime_type"_s).toString() == u"audio/wav"_s)
            wav = QByteArray::fromBase64(inline_.value(u"data"_s).toString().toLatin1());
    }
    // Reads a little-endian number, lowest byte first: the bytes 80 3E 00 00 give 0x3E80 = 16000.
    // It stops at the end of the data, so a short header cannot be read past its end.
    const auto le = [&wav](qsizetype at, int bytes) {
        quint32 value = 0;
        for (int i = 0; i < bytes && at + i < wav.size(); ++i)
            value |= quint32(quint8(wav[at + i])) << (8 * i);
        return value;
    };
    // The prompt is kept even if the audio is not a WAV.
    if (!wav.startsWith("RIFF") || wav.mid(8, 4) != "WAVE")
        return sent;
    // Walk the chunks: "fmt " gives the format, "data" the samples.
    for (qsizetype at = 12; at + 8 <= wav.size();) {
        // A RIFF chunk opens with a four-byte name and a four-byte size. The first one follows the
        // 12 bytes of "RIFF", the file size and "WAVE".
        const QByteArray id = wav.mid(at, 4);
        const quint32 size = le(at + 4, 4);
        if (id == "fmt ") {
            // Offsets count from the chunk's start: after the 8-byte header and the 2-byte format
            // tag come the channels at 10, the sample rate at 12 and the bits per sample at 22.
            sent.channels = int(le(at + 10, 2));
            sent.sampleRate = int(le(at + 12, 4));
            sent.bitsPerSample = int(le(at + 22, 2));
        } else if (id == "data" && sent.sampleRate > 0 && sent.channels > 0 && sent.bitsPerSample > 0) {
            // The size in the header may be larger than what is there, so the bytes present set
            // the limit. For mono 16-bit audio at 16000 Hz, 2080000 bytes make 65 s.
            const qsizetype bytes = std::min<qsizetype>(size, wav.size() - at - 8);
            sent.seconds = double(bytes) / (sent.sampleRate * sent.channels * (sent.bitsPerSample / 8));
        }
        // RIFF pads a chunk of odd size with one byte: a size of 5 moves on by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    return sent;
}

// A whole job over two overlapping chunks: each request carries its chunk's audio (the chunk's
// source span, overlap included) and the language; the two replies, in chunk time, come back
// shifted to media time, the line both chunks heard once, in the merged SubRip file.
TEST_F(TranscriptionJobPipelineTest, TwoOverlappingChunksReachTheVendorAndMergeIntoOneTimeline)
{
    // 100 s of media gives cores of 0 to 60 and 60 to 100 s. With the 5 s overlap on either side
    // of the cut, the audio spans 0 to 65 and 55 to 100 s, that is 65 and 45 s long.
    TranscriptionSettings::setChunkDurationSeconds(60);
    m_model.setSelectedLanguage(TranscriptionLanguage::japanese);
    // Each chunk gets its own reply, told apart by the length of the audio it sent.
    m_standIn.setResponder([this](Operation operation, const HttpTestServer::Request& request)
                               -> std::optional<VendorStandIn::Response> {
        if (operation != Operation::generateContent)
            return std::nullopt;
        const SentChunk sent = sentChunk(request.body);
        // The length tells the chunks apart, as both requests may be open at once and their order
        // of arrival is not fixed.
        if (sent.seconds > 60)  // the first chunk: 0 to 65 s
            return m_standIn.replyResponse(operation, uR"({"subtitles": [
                {"s": "10.000", "e": "12.000", "t": "First line", "p": ""},
                {"s": "58.000", "e": "60.000", "t": "Shared words", "p": ""}]})"_s);
        // The second chunk's audio starts at 55 s: 3.05 s in is 58.05 s of the media.
        return m_standIn.replyResponse(operation, uR"({"subtitles": [
            {"s": "3.050", "e": "5.050", "t": "shared  WORDS", "p": ""},
            {"s": "20.000", "e": "22.000", "t": "Second line", "p": "narrator"}]})"_s);
    });
    m_model.requestTranscription(media(100), u"Talk"_s);
    ASSERT_TRUE(waitForStatus(m_model, Status::completed, 120000)) << m_model.consoleLogText().toStdString();

    const TranscriptionJob& job = *m_model.currentJob();
    ASSERT_EQ(job.chunks.size(), 2);
    QList<SentChunk> sent;
    for (const HttpTestServer::Request& request : m_standIn.requests(Operation::generateContent))
        sent.append(sentChunk(request.body));
    ASSERT_EQ(sent.size(), 2);
    // Requests were stored as they arrived. With the longest first, index i here matches chunk i
    // of the job.
    std::sort(sent.begin(), sent.end(), [](const SentChunk& a, const SentChunk& b) { return a.seconds > b.seconds; });
    const QList<double> expectedSeconds{65, 45};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const TranscriptionChunk& chunk = job.chunks[i];
        EXPECT_EQ(chunk.sourceStartTime, i == 0 ? 0 : 55);
        EXPECT_EQ(sent[i].sampleRate, 16000);
        EXPECT_EQ(sent[i].channels, 1);
        EXPECT_EQ(sent[i].bitsPerSample, 16);
        EXPECT_NEAR(sent[i].seconds, expectedSeconds[i], 0.01);
        // The audio sent must match the chunk's own source span, not just the lengths worked out
        // for this clip.
        EXPECT_NEAR(sent[i].seconds, chunk.sourceEndTime - chunk.sourceStartTime, 0.01);
        EXPECT_TRUE(sent[i].prompt.contains(u"The spoken language in this audio is 日本語.\n"_s))
            << sent[i].prompt.toStdString();
        EXPECT_TRUE(sent[i].prompt.contains(
            u"This audio chunk is approximately %1 seconds long."_s.arg(int(expectedSeconds[i]))))
            << sent[i].prompt.toStdString();
    }

    const QByteArray srt = AudioTestSupport::readAll(tempPath(u"talk.srt"_s));
    // The second chunk's cues move by 55 s: 20 becomes 75 s, or 00:01:15. Its "shared  WORDS" at
    // 58.05 s is dropped in favour of the first chunk's cue at 58 s, although case and spacing
    // differ.
    EXPECT_EQ(srt, QByteArray("1\n00:00:10,000 --> 00:00:12,000\nFirst line\n\n"
                              "2\n00:00:58,000 --> 00:01:00,000\nShared words\n\n"
                              "3\n00:01:15,000 --> 00:01:17,000\nSecond line"));
    ASSERT_EQ(m_model.transcriptionCues().size(), 3);
    // SubRip shows no speaker, but the merged cue still carries it.
    EXPECT_EQ(m_model.transcriptionCues()[2].speaker, u"narrator"_s);
}

}  // namespace

namespace {

// Adds a prefix search to the on-device fixture, for console lines whose end depends on the
// model's output.
class TranscriptionJobOnDeviceTest : public OnDeviceTest {
protected:
    static bool containsPrefix(const QStringList& lines, const QString& prefix)
    {
        return std::any_of(lines.cbegin(), lines.cend(), [&](const QString& line) { return line.startsWith(prefix); });
    }
};

// The same road through whisper.cpp on a generated tiny model (its random weights make cues
// that may be empty or odd; the road is what counts).
TEST_F(TranscriptionJobOnDeviceTest, TheOnDeviceEngineCarriesAJobToTheEnd)
{
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
    const QString folder = tempPath(u"model"_s);
    ASSERT_TRUE(writeFile(folder + u"/ggml-base.bin"_s, makeTinyWhisperModel().bytes));
    // Points the engine at the folder just written, so the generated file is the model it loads.
    TranscriptionSettings::setManualModelFolder(folder);
    const QString path = SpeechMediaFixtures::speechClip(tempPath(u"talk.mp4"_s));
    ASSERT_FALSE(path.isEmpty());

    TranscriptionViewModel model;
    model.setSelectedEngine(TranscriptionEngineType::whisperLocal);
    model.setSelectedLanguage(TranscriptionLanguage::english);
    model.requestTranscription(QUrl::fromLocalFile(path), u"Talk"_s);
    ASSERT_TRUE(waitForStatus(model, Status::completed, 120000)) << model.consoleLogText().toStdString();
    const QStringList lines = messages(model);
    EXPECT_TRUE(lines.contains(u"Engine: "_s + rawValue(TranscriptionEngineType::whisperLocal) + u", Language: English"_s));
    EXPECT_TRUE(lines.contains(u"Engine ready"_s));
    // Only the beginning is checked, since the number of subtitles depends on random weights.
    EXPECT_TRUE(containsPrefix(lines, u"Chunk #0000 complete: "_s)) << model.consoleLogText().toStdString();
    EXPECT_EQ(model.currentJob()->chunks[0].status, ChunkStatus::completed);
    EXPECT_TRUE(QFile::exists(tempPath(u"talk.srt"_s)));
    EXPECT_TRUE(QFile::exists(tempPath(u"talk.full_subtitle.json"_s)));
    EXPECT_TRUE(QFile::exists(tempPath(u"talk_transcription_logs/chunk_0000.output.json"_s)));
}

}  // namespace

namespace {

// A job replaced while its engine prepares says nothing more: the newer job's console holds
// only the newer job's lines.
TEST_F(TranscriptionJobOnDeviceTest, AJobReplacedWhileItsEnginePreparesWritesNoMoreLines)
{
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
    const QString folder = tempPath(u"model"_s);
    ASSERT_TRUE(writeFile(folder + u"/ggml-base.bin"_s, makeTinyWhisperModel().bytes));
    TranscriptionSettings::setManualModelFolder(folder);
    const QString path = SpeechMediaFixtures::speechClip(tempPath(u"talk.mp4"_s));
    ASSERT_FALSE(path.isEmpty());
    const QUrl url = QUrl::fromLocalFile(path);

    TranscriptionViewModel model;
    model.setSelectedEngine(TranscriptionEngineType::whisperLocal);
    model.setSelectedLanguage(TranscriptionLanguage::english);
    bool replaced = false;
    // The newer job logs "Preparing engine" as well, so the callback must run only once; otherwise
    // each job would replace itself with another.
    onceOnLog(model, u"Preparing engine"_s, [&] { model.requestTranscription(url, u"Talk again"_s); }, &replaced);
    model.requestTranscription(url, u"Talk"_s);
    // This can be checked without waiting, because the trigger line is logged inside
    // requestTranscription. By now the newer job is the current one.
    ASSERT_TRUE(replaced);
    ASSERT_TRUE(waitForStatus(model, Status::completed, 120000)) << model.consoleLogText().toStdString();
    // Room for the older engine's preparation to come back, if it has not yet.
    settle(500);
    EXPECT_EQ(model.currentJob()->mediaTitle, u"Talk again"_s);
    const QStringList lines = messages(model);
    // Both jobs logged this line, yet one remains: the console was emptied for the newer job.
    EXPECT_EQ(lines.count(u"Preparing engine"_s), 1) << model.consoleLogText().toStdString();
    // A second "Engine ready" would mean that the older preparation had come back and written into
    // the newer job's console.
    EXPECT_EQ(lines.count(u"Engine ready"_s), 1) << model.consoleLogText().toStdString();
    EXPECT_EQ(lines.count(u"Audio extraction started"_s), 1);
}

}  // namespace
