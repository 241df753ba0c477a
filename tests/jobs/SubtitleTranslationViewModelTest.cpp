/*
 * Runs subtitle translation jobs from start to saved file against a local server that plays the
 * Gemini service. Starting a job extracts audio, plans chunks and launches the first requests; the
 * remaining chunks, the merge and the automatic save then happen as the Qt event loop turns. The
 * tests therefore await the start and afterwards pump events until the job has ended. They observe
 * the job through its status, its console log, the requests the server received, and the files in
 * the media and work folders.
 */
#include "jobs/SubtitleTranslationViewModel.h"

#include "ai/AIProviderSettings.h"
#include "ai/VendorEndpoint.h"
#include "core/LocalizationManager.h"
#include "jobcontracts/TranslationSettings.h"
#include "platform/FileChooser.h"
#include "platform/Preferences.h"
#include "jobs/SubtitleTextWriter.h"
#include "support/AwaitBlocking.h"
#include "support/VendorStandIn.h"
#include "TranslationTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QThread>

#include <sys/stat.h>

#include <atomic>

using namespace TranslationTestSupport;
using namespace Qt::Literals::StringLiterals;
using JobStatus = SubtitleTranslationJob::JobStatus;
using ChunkStatus = SubtitleTranslationChunk::ChunkStatus;

namespace {

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// comparison with the expected text.
QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The helper returns void because ASSERT_TRUE needs it; a failed open leaves this helper only, and
// the calling test goes on, marked as failed.
void writeText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// The console's messages without their "[HH:mm:ss] " stamps.
QStringList messages(const QString& console)
{
    static const QRegularExpression stamp(u"^\\[\\d\\d:\\d\\d:\\d\\d\\] "_s);
    // Splitting an empty text gives one empty line, which would fail the stamp check below, so
    // tests that expect no log look at consoleLogText() directly.
    QStringList lines = console.split(u'\n');
    for (QString& line : lines) {
        EXPECT_TRUE(stamp.match(line).hasMatch()) << line.toStdString();
        line.remove(stamp);
    }
    return lines;
}

class SubtitleTranslationViewModelTest : public TranslationTest {
protected:
    static inline const QString kKey = u"translation-job-key-29"_s;

    void SetUp() override
    {
        TranslationTest::SetUp();
        LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
        m_standIn = std::make_unique<VendorStandIn>(VendorStandIn::Vendor::gemini, kKey);
        ASSERT_TRUE(m_standIn->start());
        // Sends the Gemini requests to the local server through the environment variable that
        // names the service's base address.
        m_standIn->exportBase(VendorEndpoint::environmentName(VendorEndpoint::Vendor::gemini));
        AIProviderSettings::setStoredAPIKey(AIProviderSettings::geminiAPIKeyName, kKey);
        prefs().setInteger(TranslationSettings::chunkDurationKey, 60);

        // Echoes every item as "JA <text>"; an item "fail once" fails its request the first time,
        // an item "hold" never gets an answer, an item "trickle" an answer that never ends.
        m_standIn->setResponder([this](VendorStandIn::Operation operation, const HttpTestServer::Request& request)
                                    -> std::optional<VendorStandIn::Response> {
            if (operation != VendorStandIn::Operation::generateContent)
                return std::nullopt;
            const QString prompt
                = QJsonDocument::fromJson(request.body)["contents"][0]["parts"][0]["text"].toString();
            // The items follow the last "Input:" line of the prompt; 7 is the length of that
            // marker with its newline.
            const QString input = prompt.mid(prompt.lastIndexOf(u"Input:\n"_s) + 7);
            QJsonArray items;
            for (const QJsonValue& item : QJsonDocument::fromJson(input.toUtf8()).array()) {
                const QString text = item["text"].toString();
                // Returning from inside the loop makes one such item decide the answer for its
                // whole chunk.
                if (text == u"hold"_s) {
                    VendorStandIn::Response silent;
                    silent.noResponse = true;
                    return silent;
                }
                if (text == u"trickle"_s) {
                    VendorStandIn::Response endless;
                    endless.streamChunk = "{";
                    endless.streamIntervalMs = 10;
                    return endless;
                }
                // The flag is touched only when the text matches, and exchange() sets it while
                // reading the old value: the first request gets status 500 and the retry is
                // translated.
                if (text == u"fail once"_s && !m_failed.exchange(true))
                    return VendorStandIn::Response::withStatus(500);
                items.append(QJsonObject{{"index", item["index"]}, {"translated_text", u"JA "_s + text}});
            }
            const QString reply = QString::fromUtf8(QJsonDocument(QJsonObject{{"items", items}}).toJson());
            return m_standIn->replyResponse(operation, reply);
        });

        // Subtitles are saved beside the media, so the clip is copied into a folder of its own
        // where the tests can list what a job wrote.
        m_mediaDir = tempPath(u"media"_s);
        QDir().mkpath(m_mediaDir);
        const QString source = speechMedia();
        ASSERT_FALSE(source.isEmpty());
        // The extra dot checks that only the last suffix is dropped: the saved file is
        // Trip.part1-ja.srt.
        m_media = QDir(m_mediaDir).filePath(u"Trip.part1.mp4"_s);
        ASSERT_TRUE(QFile::copy(source, m_media));
    }

    void TearDown() override
    {
        FileChooser::setTestResponder({});
        // The model goes before the server, so that its requests end while the server they talk to
        // still exists.
        m_model.reset();
        // The chunks' coroutines resume on a later turn after their requests end; let them
        // finish before the process does.
        QCoreApplication::sendPostedEvents();
        m_standIn.reset();
        TranslationTest::TearDown();
    }

    // Makes the model on first use, after SetUp has stored the key and settings. Once a test
    // resets m_model, calling this again would create a new model with no job.
    SubtitleTranslationViewModel& model()
    {
        if (!m_model) {
            m_model = std::make_unique<SubtitleTranslationViewModel>();
            m_model->setSelectedTargetLanguage(SubtitleTranslationLanguage::japanese);
        }
        return *m_model;
    }

    // Needs a current job; a test that expects none has to check currentJob() itself.
    JobStatus status() { return model().currentJob()->status; }

    bool waitFor(const std::function<bool()>& done, int ms = 20000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Asks once more after the loop, so a condition met during the last turn before the
        // timeout still counts.
        return done();
    }

    // A final status is not enough by itself: the running count must be back to zero too, so that
    // the tests do not read a job with a chunk still under way.
    bool waitForEnd()
    {
        return waitFor([this] {
            const JobStatus s = status();
            return (s == JobStatus::completed || s == JobStatus::failed || s == JobStatus::cancelled)
                   && model().runningChunkCount() == 0;
        });
    }

    // Returns once planning is over and the first chunks are running, or once the job was refused
    // or has failed. The title stays the same for other media too, and the export names are built
    // from it.
    void start(const QList<SubtitleCue>& cues, const QString& media = {})
    {
        awaitBlocking(model().startTranslation(QUrl::fromLocalFile(media.isEmpty() ? m_media : media),
                                               u"Trip.part1.mp4"_s, cues));
    }

    // Follows the current job, so a test that needs the folder of an earlier job must take the
    // path before a new one starts.
    QString workFolder() { return SubtitleTranslationViewModel::workFolderPath(model().currentJob()->id); }
    QString savedFile() const { return QDir(m_mediaDir).filePath(u"Trip.part1-ja.srt"_s); }
    // Counts requests as they arrive, including those that fail or are left without an answer.
    int translationRequests() const { return m_standIn->requests(VendorStandIn::Operation::generateContent).size(); }

    // Declared before the model so that, if TearDown does not reset them, the model is still
    // destroyed first.
    std::unique_ptr<VendorStandIn> m_standIn;
    std::unique_ptr<SubtitleTranslationViewModel> m_model;
    std::atomic<bool> m_failed{false};
    QString m_mediaDir;
    QString m_media;
};

TEST_F(SubtitleTranslationViewModelTest, AFailedChunkRetriedCompletesTheJobWithEveryChunkInOrder)
{
    // A file of the target name is there before the job starts, so the automatic save has to put
    // it aside first.
    writeText(savedFile(), "1\n00:00:01,000 --> 00:00:02,000\nmy own subtitles");
    QList<SubtitleCue> cues = phraseCues();
    cues[2].text = u"fail once"_s;  // the second chunk's first cue
    start(cues);

    const QString folder = workFolder();
    ASSERT_TRUE(waitForEnd());
    const SubtitleTranslationJob& job = *model().currentJob();
    ASSERT_EQ(job.chunks.size(), 3);
    EXPECT_EQ(job.status, JobStatus::completed) << "a failed chunk does not fail the job";
    EXPECT_EQ(job.chunks[1].status, ChunkStatus::failed);
    ASSERT_TRUE(job.chunks[1].errorMessage);
    const QString chunkError = *job.chunks[1].errorMessage;
    EXPECT_EQ(job.completedChunkCount(), 2);
    // Two of the three chunks succeeded, with two cues each; the job saves these partial subtitles
    // and counts as completed.
    EXPECT_EQ(model().translatedCues().size(), 4);
    EXPECT_FALSE(QFileInfo::exists(folder)) << "the work folder goes when the job completes";

    // The user's own file of that name is kept as a backup, once.
    const QStringList backups = QDir(m_mediaDir).entryList({u"Trip.part1-ja.srt.backup-*"_s}, QDir::Files);
    ASSERT_EQ(backups.size(), 1);
    EXPECT_TRUE(QRegularExpression(u"^Trip\\.part1-ja\\.srt\\.backup-\\d{8}T\\d{6}Z$"_s).match(backups[0]).hasMatch());
    EXPECT_EQ(readText(QDir(m_mediaDir).filePath(backups[0])), u"1\n00:00:01,000 --> 00:00:02,000\nmy own subtitles"_s);

    // The id is copied before the retry changes the job's chunks.
    const QUuid failedID = job.chunks[1].id;
    model().retryChunk(failedID);
    // The status must leave "completed" within the call itself, or waitForEnd() below would return
    // at once on the old result.
    EXPECT_EQ(status(), JobStatus::translating);
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(status(), JobStatus::completed);
    EXPECT_EQ(model().currentJob()->completedChunkCount(), 3);

    QStringList texts;
    for (const SubtitleCue& c : model().translatedCues())
        texts.append(c.text);
    // The retried chunk finished last, yet its cues stand in third and fourth place.
    EXPECT_EQ(texts, (QStringList{u"JA line 1"_s, u"JA line 2"_s, u"JA fail once"_s, u"JA line 4"_s, u"JA line 5"_s,
                                  u"JA line 6"_s}));
    EXPECT_EQ(model().translatedCues()[2].startTime, cues[2].startTime);
    // The file was saved twice but is listed once.
    EXPECT_EQ(model().generatedSubtitleFiles(), (QList<QUrl>{QUrl::fromLocalFile(savedFile())}));
    const QString srt = readText(savedFile());
    EXPECT_TRUE(srt.startsWith(u"1\n00:00:20,000 --> 00:00:22,000\nJA line 1\n\n2\n"_s)) << srt.toStdString();
    EXPECT_TRUE(srt.endsWith(u"6\n00:02:50,000 --> 00:02:52,000\nJA line 6"_s)) << srt.toStdString();
    EXPECT_EQ(QDir(m_mediaDir).entryList({u"Trip.part1-ja.srt.backup-*"_s}, QDir::Files).size(), 1)
        << "the job's own file is rewritten without another backup";

    const QStringList lines = messages(model().consoleLogText());
    // Chunk numbers in the log start at zero, so #0001 is chunks[1], the one made to fail.
    EXPECT_EQ(lines.mid(0, 5), (QStringList{u"자막 번역 작업 시작"_s, u"오디오 추출 시작"_s, u"VAD 분석 및 청크 준비 시작"_s,
                                            u"번역 청크 생성 완료: 3개"_s, u"청크 #0000 번역 시작"_s}));
    EXPECT_TRUE(lines.contains(u"청크 #0001 실패: "_s + chunkError));
    EXPECT_TRUE(lines.contains(u"기존 자막 파일을 백업함: "_s + backups[0]));
    // One save came after the first run with four cues and one after the retry with all six.
    EXPECT_EQ(lines.count(u"자동 저장 완료: Trip.part1-ja.srt"_s), 2);
    EXPECT_EQ(lines.mid(lines.size() - 5),
              (QStringList{u"청크 #0001 번역 시작"_s, u"청크 #0001 완료"_s, u"번역 결과 병합 시작"_s,
                           u"자동 저장 완료: Trip.part1-ja.srt"_s, u"번역 완료: 6개 자막"_s}));

    // A late progress report never lowers a completed chunk.
    model().updateChunkProgress(model().currentJob()->chunks[0], 0.3);
    // Lets an update that was queued rather than applied at once take effect before the check.
    QCoreApplication::processEvents();
    EXPECT_EQ(model().currentJob()->chunks[0].progress, 1.0);
}

TEST_F(SubtitleTranslationViewModelTest, MergedCuesAreSortedByStartThenEndKeepingTiesInOrder)
{
    // Cues past the end of the audio join the first chunk, so they are merged before the others.
    QList<SubtitleCue> cues = phraseCues();
    // All three start at 400 s. "late b" ends at 405 and so comes first; "late a" and "late c"
    // both end at 410 and must keep the order they were given in, which needs a stable sort.
    cues.append({cue(400, 410, u"late a"_s), cue(400, 405, u"late b"_s), cue(400, 410, u"late c"_s)});
    start(cues);
    ASSERT_TRUE(waitForEnd());
    ASSERT_EQ(status(), JobStatus::completed);
    QStringList texts;
    for (const SubtitleCue& c : model().translatedCues())
        texts.append(c.text);
    EXPECT_EQ(texts, (QStringList{u"JA line 1"_s, u"JA line 2"_s, u"JA line 3"_s, u"JA line 4"_s, u"JA line 5"_s,
                                  u"JA line 6"_s, u"JA late b"_s, u"JA late a"_s, u"JA late c"_s}));
}

TEST_F(SubtitleTranslationViewModelTest, TheWindowHoldsTheConfiguredNumberOfChunks)
{
    QList<SubtitleCue> cues = phraseCues();
    // Unanswered requests keep their places in the window, so the running count stays still while
    // it is checked.
    for (SubtitleCue& c : cues)
        c.text = u"hold"_s;
    // A missing, zero or negative setting falls back to 2. A setting of 5 gives 3, since the job
    // has no more chunks than that.
    const struct {
        std::optional<qint64> stored;
        qint64 running;
    } cases[] = {{std::nullopt, 2}, {0, 2}, {-3, 2}, {1, 1}, {5, 3}};
    for (const auto& c : cases) {
        if (c.stored)
            prefs().setInteger(TranslationSettings::maxConcurrentKey, *c.stored);
        else
            prefs().remove(TranslationSettings::maxConcurrentKey);
        start(cues);
        ASSERT_EQ(status(), JobStatus::translating);
        EXPECT_EQ(model().runningChunkCount(), c.running);
        EXPECT_EQ(model().runningChunkIDs().size(), c.running);
        EXPECT_EQ(model().currentJob()->chunks[0].status, ChunkStatus::processing) << "in chunk order";
        // Ends the held requests, so that the next row starts with an empty window.
        model().cancelJob();
    }
}

TEST_F(SubtitleTranslationViewModelTest, RefusedStarts)
{
    // No cues: no job, nothing logged.
    start({});
    EXPECT_FALSE(model().currentJob());
    EXPECT_EQ(model().errorMessage(), u"번역할 자막이 없습니다"_s);
    EXPECT_TRUE(model().consoleLogText().isEmpty());
    EXPECT_FALSE(model().isProgressSheetVisible());

    // No key: fails at once with the engine's message.
    AIProviderSettings::setStoredAPIKey(AIProviderSettings::geminiAPIKeyName, {});
    start(phraseCues());
    EXPECT_EQ(status(), JobStatus::failed);
    EXPECT_EQ(model().errorMessage(), u"Set Gemini API key in Settings"_s);
    EXPECT_EQ(messages(model().consoleLogText()),
              (QStringList{u"자막 번역 작업 시작"_s, u"작업 실패: Set Gemini API key in Settings"_s}));
    EXPECT_TRUE(model().isProgressSheetVisible());
    // The missing key is noticed before anything is extracted, so no work folder is left.
    EXPECT_FALSE(QFileInfo::exists(workFolder()));

    // 0 s of audio plans no chunk; the work folder with its audio stays until the next start.
    AIProviderSettings::setStoredAPIKey(AIProviderSettings::geminiAPIKeyName, kKey);
    const QString silent = tempPath(u"silent.wav"_s);
    // A WAV file without samples gives audio of zero length.
    ASSERT_TRUE(AudioTestSupport::writeWav(silent, {}));
    start(phraseCues(), silent);
    EXPECT_EQ(status(), JobStatus::failed);
    EXPECT_EQ(model().errorMessage(), u"Parse error: 번역할 VAD 청크를 만들지 못했습니다"_s);
    EXPECT_EQ(messages(model().consoleLogText()).last(), u"작업 실패: Parse error: 번역할 VAD 청크를 만들지 못했습니다"_s);
    const QString folder = workFolder();
    EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath(u"audio.wav"_s)));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
    // The mask drops the file type bits; what remains lets only the owner read, write or enter the
    // folder.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(QFileInfo(folder).fileName().contains(QRegularExpression(
        u"^translation_[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"_s)));

    // The refused start still cancels the failed job and removes its folder.
    start({});
    // An empty start makes no new job, so the failed one stays current and only its status
    // changes.
    EXPECT_EQ(status(), JobStatus::cancelled);
    EXPECT_EQ(messages(model().consoleLogText()).last(), u"사용자가 번역 작업을 취소함"_s);
    EXPECT_FALSE(QFileInfo::exists(folder));
    // Holds for the whole test: none of these starts got as far as sending a request.
    EXPECT_EQ(translationRequests(), 0);
}

TEST_F(SubtitleTranslationViewModelTest, CancelWhilePlanningAndWhileTranslating)
{
    // While planning: the pipeline resumes on a cancelled job and stops there.
    QCoro::Task<> running = model().startTranslation(QUrl::fromLocalFile(m_media), u"Trip"_s, phraseCues());
    ASSERT_EQ(status(), JobStatus::analyzing);
    const QString folder = workFolder();
    model().cancelJob();
    // Waits for the pipeline to come back from planning, since the checks below are about what it
    // does after the cancel.
    awaitBlocking(std::move(running));
    EXPECT_EQ(status(), JobStatus::cancelled);
    EXPECT_TRUE(model().currentJob()->chunks.isEmpty());
    EXPECT_EQ(messages(model().consoleLogText()).last(), u"사용자가 번역 작업을 취소함"_s);
    EXPECT_FALSE(QFileInfo::exists(folder)) << "what the planner wrote after the cancel is removed too";
    EXPECT_EQ(translationRequests(), 0);

    // While translating: the requests are aborted and nothing is merged or saved.
    QList<SubtitleCue> cues = phraseCues();
    // Cues 0 and 2 open the first and second chunk, which fill the default window of two; the
    // third chunk can start only if one of them ends.
    cues[0].text = u"hold"_s;
    cues[2].text = u"hold"_s;
    start(cues);
    ASSERT_EQ(status(), JobStatus::translating);
    // Both requests must have reached the server, or the cancel would come too early to test
    // aborting them.
    ASSERT_TRUE(waitFor([this] { return translationRequests() == 2; }));
    model().cancelJob();
    EXPECT_EQ(model().runningChunkCount(), 0);
    EXPECT_TRUE(model().runningChunkIDs().isEmpty());
    // The count drops within cancelJob(), but the chunks change status later, when their
    // coroutines resume, so this needs more turns of the event loop.
    ASSERT_TRUE(waitFor([this] {
        for (const SubtitleTranslationChunk& c : model().currentJob()->chunks)
            if (c.status == ChunkStatus::processing)
                return false;
        return true;
    }));
    EXPECT_EQ(status(), JobStatus::cancelled);
    EXPECT_EQ(model().runningChunkCount(), 0) << "late reports never make the count negative";
    EXPECT_TRUE(model().translatedCues().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(savedFile()));
    EXPECT_EQ(translationRequests(), 2) << "the third chunk never started";
}

TEST_F(SubtitleTranslationViewModelTest, AReplacedJobIsUntouchedByTheOldOne)
{
    // The old job fails in its planner after a newer job took its place.
    const QString notMedia = tempPath(u"notes.mp4"_s);
    writeText(notMedia, "not a media file");
    QCoro::Task<> old = model().startTranslation(QUrl::fromLocalFile(notMedia), u"notes"_s, phraseCues());
    ASSERT_EQ(status(), JobStatus::analyzing);
    // The id and folder are taken while the old job is still current.
    const QUuid oldID = model().currentJob()->id;
    const QString oldFolder = workFolder();

    QCoro::Task<> newer = model().startTranslation(QUrl::fromLocalFile(m_media), u"Trip"_s, phraseCues());
    awaitBlocking(std::move(old));
    awaitBlocking(std::move(newer));
    ASSERT_NE(model().currentJob()->id, oldID);
    // The old job's failure must not appear as an error of the new one.
    EXPECT_FALSE(model().errorMessage());
    EXPECT_FALSE(QFileInfo::exists(oldFolder));
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(status(), JobStatus::completed);
    EXPECT_EQ(model().translatedCues().size(), 6);
    const QStringList lines = messages(model().consoleLogText());
    EXPECT_EQ(lines.first(), u"자막 번역 작업 시작"_s);
    EXPECT_EQ(lines.filter(u"작업 실패"_s).size(), 0);
    // The console begins again with the new job, so the start line of the old one is gone.
    EXPECT_EQ(lines.count(u"자막 번역 작업 시작"_s), 1);
}

TEST_F(SubtitleTranslationViewModelTest, EveryChunkFailingFailsTheJob)
{
    // One failure for each of the three chunks; these queued answers are used ahead of the
    // responder, which would have translated the cues.
    for (int i = 0; i < 3; ++i)
        m_standIn->enqueue(VendorStandIn::Operation::generateContent, VendorStandIn::Response::withStatus(500));
    start(phraseCues());
    const QString folder = workFolder();
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(status(), JobStatus::failed);
    EXPECT_EQ(model().errorMessage(), u"모든 번역 청크 처리에 실패했습니다"_s);
    EXPECT_TRUE(messages(model().consoleLogText()).last().contains(u" 실패: "_s));
    EXPECT_TRUE(QFileInfo::exists(folder)) << "kept until the next cancel or start";
    EXPECT_FALSE(QFileInfo::exists(savedFile()));
}

TEST_F(SubtitleTranslationViewModelTest, TheWorkFolderIsRemovedWithoutFollowingLinks)
{
    QList<SubtitleCue> cues = phraseCues();
    for (SubtitleCue& c : cues)
        c.text = u"hold"_s;
    // The held requests keep the job running, so its work folder is still there to be tampered
    // with.
    start(cues);
    ASSERT_EQ(status(), JobStatus::translating);
    const QString folder = workFolder();
    // Someone else's files beside ours, and a link out of the folder.
    const QString outside = tempPath(u"outside"_s);
    QDir().mkpath(outside);
    writeText(QDir(outside).filePath(u"keep.txt"_s), "keep");
    // The link bears a name like those of the job's own chunk files, so removal has to delete the
    // link itself and not what it points to.
    ASSERT_TRUE(QFile::link(outside, QDir(folder).filePath(u"chunks/chunk_9999.wav"_s)));
    writeText(QDir(folder).filePath(u"notes.txt"_s), "not the job's");

    model().cancelJob();
    EXPECT_TRUE(QFileInfo::exists(QDir(outside).filePath(u"keep.txt"_s)));
    // This file keeps the folder itself in place, while the audio and the chunks folder are gone.
    EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath(u"notes.txt"_s))) << "only the job's own files go";
    EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath(u"audio.wav"_s)));
    EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath(u"chunks"_s)));
}

// The requests of a job still running end with the model, not with the application.
TEST_F(SubtitleTranslationViewModelTest, ClosingTheModelEndsItsRequests)
{
    prefs().setInteger(TranslationSettings::maxConcurrentKey, 2);
    QList<SubtitleCue> cues = phraseCues();
    for (SubtitleCue& c : cues)
        c.text = u"trickle"_s;
    start(cues);
    ASSERT_EQ(status(), JobStatus::translating);
    HttpTestServer& server = m_standIn->server();
    // Waits until an endless answer is really streaming, so that closing the model has something
    // to cut off.
    ASSERT_TRUE(waitFor([&] { return server.streamedBytes() > 0; }));

    m_model.reset();
    // Once the client has left, the server stops streaming after the chunk in hand.
    qint64 before = -1;
    // Two equal readings 100 ms apart mean the stream has stopped: at one piece every 10 ms, a
    // live one would have grown in between. The starting value of -1 keeps the first reading from
    // matching.
    ASSERT_TRUE(waitFor(
        [&] {
            const qint64 now = server.streamedBytes();
            const bool still = now == before;
            before = now;
            QThread::msleep(100);
            return still;
        },
        5000))
        << "the answers still stream after the model is gone";
    // Ending the two running requests must not let the third chunk take a free place.
    EXPECT_EQ(translationRequests(), 2);
}

TEST_F(SubtitleTranslationViewModelTest, CancelWithoutAJobAndOnACompletedOne)
{
    model().cancelJob();
    EXPECT_FALSE(model().currentJob());
    EXPECT_TRUE(model().consoleLogText().isEmpty());

    start(phraseCues());
    ASSERT_TRUE(waitForEnd());
    ASSERT_EQ(status(), JobStatus::completed);
    // A cancel that changes nothing must not log either, so the whole text is kept for comparison.
    const QString console = model().consoleLogText();
    model().cancelJob();
    EXPECT_EQ(status(), JobStatus::completed);
    EXPECT_EQ(model().consoleLogText(), console);

    // A media given by a non-file URL completes without writing anything.
    model().setSelectedTargetLanguage(SubtitleTranslationLanguage::korean);
    // A URL that is not a local file has no folder to save beside, so the list comes back empty
    // and the log stays as it was.
    EXPECT_TRUE(model().autoSaveTranslatedSubtitles(model().translatedCues(), QUrl(u"https://127.0.0.1/x.mp4"_s),
                                                     SubtitleTranslationLanguage::korean)
                    .isEmpty());
    EXPECT_EQ(model().consoleLogText(), console);
}

TEST_F(SubtitleTranslationViewModelTest, ExportsOfferTheTranslatedCues)
{
    QList<FileChooser::Request> asked;
    FileChooser::setTestResponder([&](const FileChooser::Request& request) {
        asked.append(request);
        // The chosen path has no suffix; each export adds its own, which is why the files read
        // below are export.srt and export.vtt.
        return QList<QUrl>{QUrl::fromLocalFile(tempPath(u"export"_s))};
    });
    awaitBlocking(model().exportSRT());
    EXPECT_TRUE(asked.isEmpty()) << "no panel without translated cues";

    start(phraseCues());
    ASSERT_TRUE(waitForEnd());
    ASSERT_EQ(status(), JobStatus::completed);
    awaitBlocking(model().exportSRT());
    ASSERT_EQ(asked.size(), 1);
    // The whole title is kept, with its media suffix, and the new one is added after it, unlike
    // the name of the automatic save.
    EXPECT_EQ(asked[0].proposedName, u"Trip.part1.mp4.srt"_s);
    EXPECT_EQ(readText(tempPath(u"export.srt"_s)), makeSRTText(model().translatedCues()));
    // The automatic save and the export write the same SRT text.
    EXPECT_EQ(readText(tempPath(u"export.srt"_s)), readText(savedFile()));
    awaitBlocking(model().exportWebVTT());
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[1].proposedName, u"Trip.part1.mp4.vtt"_s);
    EXPECT_EQ(readText(tempPath(u"export.vtt"_s)), makeWebVTTText(model().translatedCues()));
    EXPECT_TRUE(readText(tempPath(u"export.vtt"_s)).contains(u"JA line 6"_s));
}

}  // namespace
