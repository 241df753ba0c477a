/*
 * Runs a TranscriptionViewModel against real files and checks what it leaves behind: state,
 * console lines, signals, and the bytes on disk. A fixture gives each test its own preferences,
 * runtime, cache and media folders, so a model has to be built after the environment is redirected
 * and the settings are stored. Jobs are put together by hand from chunks and cues instead of being
 * transcribed. They then pass through the model's own steps: create the job folder, collect
 * candidates, drop duplicates, refine, save, clean up. Cue times inside a chunk are relative to
 * the start of that chunk's source window, while merged cues are on the media's timeline, and most
 * of the worked numbers turn on that shift.
 */
#include "jobs/TranscriptionViewModel.h"

#include "core/DescribedError.h"
#include "core/LocalizationManager.h"
#include "jobs/TranscriptionArtifacts.h"
#include "jobcontracts/TranscriptionSettings.h"
#include "platform/FileChooser.h"

#include "support/AwaitBlocking.h"
#include "support/TempPreferences.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using JobStatus = TranscriptionJob::JobStatus;
using ChunkStatus = TranscriptionChunk::ChunkStatus;
using Option = TranscriptionViewModel::ChunkSelectionOption;

// A file that cannot be opened reads as empty, so a comparison with non-empty bytes also fails
// when the file is missing. An empty result alone does not tell a missing file from an empty one.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The return type has to stay void, because ASSERT_TRUE returns from the function it stands in. A
// failed open marks the test as failed but does not stop the calling test. The file closes when
// the function ends, so the bytes are on disk for the next step.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// Each cue gets a fresh id, so two cues with equal times and text are still distinct items and
// have to be matched by content.
SubtitleCue cue(double start, double end, const QString& text, std::optional<QString> speaker = std::nullopt)
{
    return SubtitleCue{QUuid::createUuid(), start, end, text, speaker};
}

TranscriptionChunk chunk(int index, double coreStart, double coreEnd, double sourceStart, double sourceEnd,
                         ChunkStatus status = ChunkStatus::completed, QList<SubtitleCue> cues = {})
{
    TranscriptionChunk c;
    c.index = index;
    c.coreStartTime = coreStart;
    c.coreEndTime = coreEnd;
    c.sourceStartTime = sourceStart;
    c.sourceEndTime = sourceEnd;
    c.status = status;
    c.resultCues = std::move(cues);
    return c;
}

// Console lines without their clock prefix, each checked for the "[HH:mm:ss] " form.
QStringList consoleMessages(const TranscriptionViewModel& model)
{
    QStringList messages;
    // Splitting an empty string still yields one empty item, which would fail the prefix check
    // below, so an empty log has to return early.
    if (model.consoleLogText().isEmpty())
        return messages;
    static const QRegularExpression line(QStringLiteral(R"(^\[\d\d:\d\d:\d\d\] (.*)$)"));
    // Every line must carry its own clock prefix here, so this helper does not suit messages that
    // contain a line break. A line without the prefix fails the test and adds an empty message.
    for (const QString& text : model.consoleLogText().split(QLatin1Char('\n'))) {
        const auto match = line.match(text);
        EXPECT_TRUE(match.hasMatch()) << text.toStdString();
        messages << match.captured(1);
    }
    return messages;
}

// Preferences in a temporary file, and the private folders under a temporary runtime folder.
class TranscriptionViewModelTest : public TempPreferencesTest {
protected:
    // The base class sets up the preferences first. The environment is redirected before the test
    // body runs, so folders a model creates there land in temporary places and not in the user's
    // own cache.
    void SetUp() override
    {
        TempPreferencesTest::SetUp();
        // An unset variable and an empty one both read as empty here, and TearDown unsets the
        // variable in either case.
        m_savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        m_savedCache = qgetenv("XDG_CACHE_HOME");
        ASSERT_TRUE(QDir().mkpath(m_runtime.path()));
        ASSERT_TRUE(QDir().mkpath(m_cache.path()));
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toUtf8());
        qputenv("XDG_CACHE_HOME", m_cache.path().toUtf8());
    }
    void TearDown() override
    {
        // A responder may capture locals of the test by reference, and those are gone by now, so
        // it must not outlive the test.
        FileChooser::setTestResponder({});
        if (m_savedRuntime.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", m_savedRuntime);
        if (m_savedCache.isEmpty())
            qunsetenv("XDG_CACHE_HOME");
        else
            qputenv("XDG_CACHE_HOME", m_savedCache);
        TempPreferencesTest::TearDown();
    }
    QString mediaPath(const QString& name) const { return m_media.filePath(name); }
    // The media file itself is never created; only its location matters, since logs and subtitle
    // files are placed beside it. The title and the file name share the word talk, so expected
    // output names can be written out in full.
    TranscriptionJob job(JobStatus status, QList<TranscriptionChunk> chunks = {}) const
    {
        TranscriptionJob j;
        j.mediaTitle = QStringLiteral("talk");
        j.mediaURL = QUrl::fromLocalFile(mediaPath(QStringLiteral("talk.mp4")));
        j.status = status;
        j.chunks = std::move(chunks);
        return j;
    }

    // The three folders are deleted with the fixture object, after TearDown has put the
    // environment back.
    QTemporaryDir m_runtime;
    QTemporaryDir m_cache;
    QTemporaryDir m_media;
    QByteArray m_savedRuntime;
    QByteArray m_savedCache;
};

TEST_F(TranscriptionViewModelTest, StartsFromTheStoredChoices)
{
    // The stored choices have to be written before the model is constructed, because the test
    // expects it to start from them.
    TranscriptionSettings::setDefaultEngine(TranscriptionEngineType::openai);
    TranscriptionSettings::setDefaultLanguage(TranscriptionLanguage::japanese);
    TranscriptionViewModel model;
    EXPECT_EQ(model.currentJob(), nullptr);
    EXPECT_EQ(model.selectedEngine(), TranscriptionEngineType::openai);
    EXPECT_EQ(model.selectedLanguage(), TranscriptionLanguage::japanese);
    EXPECT_EQ(model.selectedChunkSelectionOption(), Option::all);
    EXPECT_TRUE(model.consoleLogText().isEmpty());
    EXPECT_FALSE(model.isProgressSheetVisible());
    EXPECT_FALSE(model.errorMessage());
    EXPECT_EQ(TranscriptionViewModel::overlapDedupeTolerance, 0.1);

    // A choice is not written back to the settings.
    model.setSelectedEngine(TranscriptionEngineType::gemini);
    EXPECT_EQ(TranscriptionSettings::defaultEngine(), TranscriptionEngineType::openai);

    QStringList raw;
    QList<std::optional<int>> limits;
    // Each option must survive the trip to its raw value and back. The two lists after the loop
    // also pin the order of the cases and the limit that goes with each, where no value means no
    // limit.
    for (Option option : allCases<Option>()) {
        raw << rawValue(option);
        limits << chunkLimit(option);
        EXPECT_EQ(fromRawValue<Option>(rawValue(option)), option);
    }
    EXPECT_EQ(raw, (QStringList{"all", "one", "three", "five", "ten"}));
    EXPECT_EQ(limits, (QList<std::optional<int>>{std::nullopt, 1, 3, 5, 10}));
    // Raw values are matched with regard to case, so a capitalised one is not accepted.
    EXPECT_FALSE(fromRawValue<Option>(QStringLiteral("All")));
}

TEST_F(TranscriptionViewModelTest, ConsoleLinesCarryTheTimeAndJoinWithSingleLineBreaks)
{
    TranscriptionViewModel model;
    QSignalSpy changed(&model, &TranscriptionViewModel::consoleLogTextChanged);
    model.appendLog(QStringLiteral("first"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\[\d\d:\d\d:\d\d\] first$)")).match(model.consoleLogText()).hasMatch());
    model.appendLog(QStringLiteral("second"));
    // A line break inside a message is kept, and the continuation gets no clock prefix. That is
    // why the whole text is matched below and not split with consoleMessages.
    model.appendLog(QStringLiteral("third\nwith a break"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\[\d\d:\d\d:\d\d\] first\n\[\d\d:\d\d:\d\d\] second\n)"
                                                  R"(\[\d\d:\d\d:\d\d\] third\nwith a break$)"))
                    .match(model.consoleLogText())
                    .hasMatch())
        << model.consoleLogText().toStdString();
    // Three appended messages give three signals; the line break within the third does not add
    // one.
    EXPECT_EQ(changed.count(), 3);
}

// Cancelling always stops the tasks and empties the bookkeeping, even without a job. Only the
// status change and the console line depend on the state: a completed job stays completed and logs
// nothing, while a failed or already cancelled one ends as cancelled with the line.
TEST_F(TranscriptionViewModelTest, CancelInEachState)
{
    struct Case {
        const char* name;
        std::optional<JobStatus> status;  // none: no job
        JobStatus expected;
        bool logsCancel;
    };
    const Case cases[] = {
        {"running", JobStatus::transcribing, JobStatus::cancelled, true},
        {"completed", JobStatus::completed, JobStatus::completed, false},
        {"failed", JobStatus::failed, JobStatus::cancelled, true},
        {"cancelled before", JobStatus::cancelled, JobStatus::cancelled, true},
        {"no job", std::nullopt, JobStatus::pending, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TranscriptionViewModel model;
        QString folder;
        const QList<TranscriptionChunk> chunks{chunk(0, 0, 180, 0, 185, ChunkStatus::processing),
                                               chunk(1, 180, 360, 175, 365, ChunkStatus::failed)};
        if (c.status) {
            model.setCurrentJob(job(*c.status, chunks));
            folder = model.createJobFolder(*model.currentJob());
            // A nested folder and a file make sure that cleanup removes a whole tree and not just
            // an empty folder.
            ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/chunks")));
            writeFile(folder + QStringLiteral("/audio.wav"), "RIFF");
        }
        // The test keeps its own shared pointers to the tokens, so their cancelled flag can still
        // be read after the model has dropped its entries.
        auto task = std::make_shared<CancelToken>();
        auto ticker = std::make_shared<CancelToken>();
        // The maps are filled by hand to look like one chunk in progress, with a task, a progress
        // ticker, a reported value and a start time, all under the same chunk id. No real work
        // runs.
        model.chunkTasks().insert(chunks[0].id, task);
        model.chunkProgressTasks().insert(chunks[0].id, ticker);
        model.chunkReportedProgress().insert(chunks[0].id, 0.4);
        model.chunkProgressStartDates().insert(chunks[0].id, QDateTime::currentDateTime());
        model.setRunningChunkCount(1);

        model.cancelJob();

        EXPECT_TRUE(task->isCancelled());
        EXPECT_TRUE(ticker->isCancelled());
        EXPECT_TRUE(model.chunkTasks().isEmpty());
        EXPECT_TRUE(model.chunkProgressTasks().isEmpty());
        EXPECT_TRUE(model.chunkReportedProgress().isEmpty());
        EXPECT_TRUE(model.chunkProgressStartDates().isEmpty());
        EXPECT_EQ(model.runningChunkCount(), 0);
        EXPECT_EQ(consoleMessages(model),
                  c.logsCancel ? QStringList{QStringLiteral("User cancelled the job")} : QStringList{});
        if (c.status) {
            EXPECT_EQ(model.currentJob()->status, c.expected);
            // Chunk statuses stay; the job folder goes, also for a completed job.
            EXPECT_EQ(model.currentJob()->chunks[0].status, ChunkStatus::processing);
            EXPECT_FALSE(QFileInfo::exists(folder));
        } else {
            EXPECT_EQ(model.currentJob(), nullptr);
        }
    }
}

TEST_F(TranscriptionViewModelTest, CancelLineFollowsTheInterfaceLanguage)
{
    // The language is switched before the cancel, and the expected line is the Korean text for the
    // same event that the other tests read in English.
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::korean);
    TranscriptionViewModel model;
    model.setCurrentJob(job(JobStatus::extracting));
    model.cancelJob();
    EXPECT_EQ(consoleMessages(model), QStringList{QStringLiteral("사용자가 작업을 취소함")});
}

TEST_F(TranscriptionViewModelTest, JobFoldersArePrivateFreshAndOnlyOursAreRemoved)
{
    TranscriptionViewModel model;
    model.setCurrentJob(job(JobStatus::extracting));
    // The returned path is compared with the canonical cache path, so a temporary folder reached
    // through a symbolic link does not break the prefix check.
    const QString folder = model.createJobFolder(*model.currentJob());
    // Under the cache folder: the runtime folder is a small RAM-backed tmpfs.
    EXPECT_TRUE(folder.startsWith(QFileInfo(m_cache.path()).canonicalFilePath() + QStringLiteral("/mirvanta/jobs/")));
    EXPECT_EQ(QFileInfo(folder).fileName(),
              QStringLiteral("transcription_") + model.currentJob()->id.toString(QUuid::WithoutBraces));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    // The mask drops the file type bits and leaves the permissions. 0700 lets only the owner list,
    // enter or change the folder, and the parent that holds the job folders must be just as
    // closed.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(folder).absolutePath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // The same path again is refused.
    EXPECT_THROW(model.createJobFolder(*model.currentJob()), DescribedError);

    // A link inside is removed as a link: its target survives.
    QTemporaryDir outside;
    writeFile(outside.filePath(QStringLiteral("keep.txt")), "user data");
    // The link takes the name of the chunk folder, where a recursive delete would pass through.
    // Following it would erase keep.txt outside the job folder.
    ASSERT_TRUE(QFile::link(outside.path(), folder + QStringLiteral("/chunks")));
    model.removeTemporaryFiles();
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(readAll(outside.filePath(QStringLiteral("keep.txt"))), QByteArray("user data"));

    // A folder under a job's name that this model did not make stays.
    TranscriptionViewModel other;
    other.setCurrentJob(job(JobStatus::extracting));
    // The path is only computed here, and the folder is made by the test, not through
    // createJobFolder. The model therefore has no claim to it, and cancelling must leave it in
    // place although the name matches the job.
    const QString foreign = TranscriptionViewModel::jobFolderPath(*other.currentJob());
    ASSERT_TRUE(QDir().mkpath(foreign));
    other.cancelJob();
    EXPECT_TRUE(QFileInfo::exists(foreign));
}

TEST_F(TranscriptionViewModelTest, LogFolderBesideTheMedia)
{
    TranscriptionViewModel model;
    const QUrl media = QUrl::fromLocalFile(mediaPath(QStringLiteral("talk.mp4")));
    const QString logs = mediaPath(QStringLiteral("talk_transcription_logs"));
    // The folder name is the media name without its extension plus a fixed suffix, in the same
    // parent folder: talk.mp4 gives talk_transcription_logs.
    EXPECT_EQ(TranscriptionViewModel::logFolderURL(media), QUrl::fromLocalFile(logs));
    EXPECT_EQ(TranscriptionViewModel::logFolderURL(QUrl::fromLocalFile(QStringLiteral("/Movies/talk.mp4"))),
              QUrl::fromLocalFile(QStringLiteral("/Movies/talk_transcription_logs")));

    model.prepareLogFolder(media);
    EXPECT_TRUE(QFileInfo(logs).isDir());
    EXPECT_EQ(consoleMessages(model), QStringList{QStringLiteral("Transcription log folder created: ") + logs});

    // The next job removes the earlier chunk logs and nothing else.
    writeFile(logs + QStringLiteral("/chunk_0000.output.json"), "{}");
    // Both kinds of chunk log are covered, output and response, with different index digits. The
    // unrelated notes file shows that cleanup goes by name and does not empty the folder.
    writeFile(logs + QStringLiteral("/chunk_0012.response.log"), "reply");
    writeFile(logs + QStringLiteral("/notes.txt"), "mine");
    model.prepareLogFolder(media);
    EXPECT_EQ(QDir(logs).entryList(QDir::Files), QStringList{QStringLiteral("notes.txt")});

    // Web media gets no folder and no line.
    TranscriptionViewModel web;
    web.prepareLogFolder(QUrl(QStringLiteral("https://example.com/talk.mp4")));
    EXPECT_TRUE(web.consoleLogText().isEmpty());
    EXPECT_TRUE(TranscriptionViewModel::logFolderURL(QUrl(QStringLiteral("https://example.com/talk.mp4"))).isEmpty());
}

TEST_F(TranscriptionViewModelTest, LogFolderLinkIsReplacedAndItsTargetKeptIntact)
{
    QTemporaryDir target;
    writeFile(target.filePath(QStringLiteral("precious.txt")), "keep me");
    // This name is one that cleanup deletes in a real log folder. It must survive here, so the
    // link has to be replaced before old logs are removed; cleaning through the link would delete
    // files in its target.
    writeFile(target.filePath(QStringLiteral("chunk_0000.output.json")), "{}");
    const QString logs = mediaPath(QStringLiteral("talk_transcription_logs"));
    ASSERT_TRUE(QFile::link(target.path(), logs));

    TranscriptionViewModel model;
    model.prepareLogFolder(QUrl::fromLocalFile(mediaPath(QStringLiteral("talk.mp4"))));

    EXPECT_FALSE(QFileInfo(logs).isSymLink());
    EXPECT_TRUE(QFileInfo(logs).isDir());
    EXPECT_EQ(readAll(target.filePath(QStringLiteral("precious.txt"))), QByteArray("keep me"));
    EXPECT_TRUE(QFileInfo::exists(target.filePath(QStringLiteral("chunk_0000.output.json"))));
    EXPECT_EQ(consoleMessages(model), QStringList{QStringLiteral("Transcription log folder created: ") + logs});
}

TEST_F(TranscriptionViewModelTest, LogFolderFailureIsLoggedAndTheJobGoesOn)
{
    // A folder whose parent is a plain file cannot be made.
    writeFile(mediaPath(QStringLiteral("blocker")), "x");
    TranscriptionViewModel model;
    // The call returns normally although the folder cannot be made; the failure shows up only as a
    // console line.
    model.prepareLogFolder(QUrl::fromLocalFile(mediaPath(QStringLiteral("blocker/talk.mp4"))));
    const QStringList messages = consoleMessages(model);
    // The count is asserted first because taking the first item of an empty list is not allowed.
    // Only the start of the line is compared, as the rest depends on the system's error text.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().startsWith(QStringLiteral("Log folder creation failed: "))) << messages.first().toStdString();
}

// --- merging ---

TEST_F(TranscriptionViewModelTest, DuplicatesFromOverlappingChunksMergeTowardsTheOwner)
{
    struct Piece {
        int chunk;  // 0: core 0-180, source 0-185; 1: core 180-360, source 175-365
        double start, end;  // chunk-relative
        const char* text;
    };
    struct Case {
        const char* name;
        QList<Piece> pieces;
        QStringList survivors;
    };
    // In the first case chunk 0's cue has its midpoint at 179.53, inside its core. Chunk 1's copy
    // runs from 178.05 to 181.0 with its midpoint at 179.525, which is 0.475 short of its core, so
    // it loses. The copy with a full stop has different text and stays. In the second case chunk
    // 1's times become 179.05-180.95, both midpoints are 180, and the tie goes to the later chunk.
    // In the 0.15 case the ends are equal, so one matching edge is not enough.
    const Case cases[] = {
        {"the owning chunk's copy wins",
         {{0, 178.02, 181.04, "Same words"}, {1, 3.05, 6.0, "Same words."}, {1, 3.05, 6.0, "same  WORDS"}},
         {"Same words", "Same words."}},
        {"both midpoints at 180: the later chunk wins", {{0, 179.0, 181.0, "Mid"}, {1, 4.05, 5.95, "mid"}}, {"mid"}},
        {"0.05 apart merge", {{0, 10.0, 12.0, "a b"}, {0, 10.05, 12.05, "A  b\n"}}, {"a b"}},
        {"0.15 apart stay", {{0, 10.0, 12.0, "a b"}, {0, 10.15, 12.0, "a b"}}, {"a b", "a b"}},
        {"other words stay", {{0, 10.0, 12.0, "a b"}, {0, 10.0, 12.0, "a c"}}, {"a b", "a c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<TranscriptionChunk> chunks{chunk(0, 0, 180, 0, 185), chunk(1, 180, 360, 175, 365)};
        for (const Piece& p : c.pieces)
            chunks[p.chunk].resultCues.append(cue(p.start, p.end, QString::fromUtf8(p.text)));
        // An empty manifest map is passed, so the ranges set on the chunks themselves are used.
        // Collecting shifts the cues to the media timeline, and only then can copies from
        // different chunks be compared.
        const auto candidates = TranscriptionViewModel::collectMergedCandidates(job(JobStatus::transcribing, chunks), {});
        QStringList texts;
        for (const SubtitleCue& kept : TranscriptionViewModel::removeDuplicateCandidates(candidates))
            texts << kept.text;
        EXPECT_EQ(texts, c.survivors);
    }
}

TEST_F(TranscriptionViewModelTest, CandidatesAreClippedToTheSourceWindowAndCarryTheirOwnerDistance)
{
    // The source window starts at 175. The first cue becomes 174-175.5 and is cut to 175-175.5.
    // The second ends exactly at 175 and the third starts at 366, so nothing of them is left
    // inside the window. The fourth becomes 364-375 and is cut to 364-365. The failed chunk
    // contributes nothing, although it holds a cue.
    const QList<TranscriptionChunk> chunks{
        chunk(1, 180, 360, 175, 365, ChunkStatus::completed,
              {cue(-1, 0.5, "before"), cue(-2, 0, "ends at zero"), cue(191, 195, "past the end"), cue(189, 200, "crosses"),
               cue(10, 12, "inside")}),
        chunk(2, 360, 540, 355, 545, ChunkStatus::failed, {cue(1, 2, "failed chunk")})};
    // A manifest row takes precedence over the chunk's own ranges.
    QMap<int, TranscriptionChunkMetadata> rows;
    // Rows are keyed by chunk index. Core times are in seconds but source times in milliseconds,
    // so 175000 stands for second 175.
    rows.insert(1, {1, QStringLiteral("chunk_0001.wav"), 180, 360, 190, 175000, 365000});
    const auto candidates = TranscriptionViewModel::collectMergedCandidates(job(JobStatus::transcribing, chunks), rows);
    // The result is ordered by start time: the inside cue comes before the crossing one, although
    // it was listed after it.
    ASSERT_EQ(candidates.size(), 3);
    EXPECT_EQ(candidates[0].cue.text, "before");
    EXPECT_DOUBLE_EQ(candidates[0].cue.startTime, 175.0);
    EXPECT_DOUBLE_EQ(candidates[0].cue.endTime, 175.5);
    // The distance runs from the midpoint of the clipped cue to the nearest edge of the core. The
    // midpoint of 175-175.5 is 175.25, which is 4.75 before 180; the unclipped cue would give
    // 5.25. For 364-365 it is 364.5, which is 4.5 past 360.
    EXPECT_DOUBLE_EQ(candidates[0].ownerDistance, 4.75);
    EXPECT_EQ(candidates[1].cue.text, "inside");
    EXPECT_DOUBLE_EQ(candidates[1].cue.startTime, 185.0);
    EXPECT_DOUBLE_EQ(candidates[1].ownerDistance, 0);
    EXPECT_EQ(candidates[2].cue.text, "crosses");
    EXPECT_DOUBLE_EQ(candidates[2].cue.startTime, 364.0);
    EXPECT_DOUBLE_EQ(candidates[2].cue.endTime, 365.0);
    EXPECT_DOUBLE_EQ(candidates[2].ownerDistance, 4.5);
    EXPECT_EQ(candidates[2].chunkIndex, 1);

    // Case, outer space and runs of spaces are ignored when texts are compared, but punctuation is
    // not, as the duplicate cases show.
    EXPECT_EQ(TranscriptionViewModel::normalizedCueText(QStringLiteral("  Hello   World\n")), QStringLiteral("hello world"));
}

// The fixture job: two overlapping chunks with a manifest in the job folder.
constexpr char kManifest[] = R"({"version":2,"targetChunkDuration":180,
 "vadSegments":[{"startTime":1.0,"endTime":3.0},{"startTime":178.0,"endTime":181.1}],
 "chunks":[{"index":0,"audioFileName":"chunk_0000.wav","startTime":0,"endTime":180,"duration":185,"sourceStartTimeMS":0,"sourceEndTimeMS":185000},
           {"index":1,"audioFileName":"chunk_0001.wav","startTime":180,"endTime":360,"duration":190,"sourceStartTimeMS":175000,"sourceEndTimeMS":365000}]})";

// The expected record, with marks between at signs for values that change from run to run. Cue
// times are strings with three decimals, while manifest times are plain numbers, and slashes in
// strings are escaped. The outputs list holds the other two files and not this record, which could
// not contain its own hash.
constexpr char kGoldenMeta[] = R"({
    "alignedSubtitles": [
        {
            "end": "3.000",
            "speaker": "A",
            "start": "1.000",
            "text": "Hello there."
        },
        {
            "end": "175.500",
            "speaker": "",
            "start": "175.000",
            "text": "cut at start"
        },
        {
            "end": "181.100",
            "speaker": "",
            "start": "178.000",
            "text": "Same sentence"
        },
        {
            "end": "365.000",
            "speaker": "",
            "start": "364.000",
            "text": "past\/end"
        }
    ],
    "chunkManifest": {
        "chunks": [
            {
                "audioFileName": "chunk_0000.wav",
                "duration": 185,
                "endTime": 180,
                "index": 0,
                "sourceEndTimeMS": 185000,
                "sourceStartTimeMS": 0,
                "startTime": 0
            },
            {
                "audioFileName": "chunk_0001.wav",
                "duration": 190,
                "endTime": 360,
                "index": 1,
                "sourceEndTimeMS": 365000,
                "sourceStartTimeMS": 175000,
                "startTime": 180
            }
        ],
        "targetChunkDuration": 180,
        "vadSegments": [
            {
                "endTime": 3,
                "startTime": 1
            },
            {
                "endTime": 181.1,
                "startTime": 178
            }
        ],
        "version": 2
    },
    "generatedAt": "@TIME@",
    "mediaTitle": "talk",
    "mediaURL": "@PATH@",
    "outputs": [
        {
            "modifiedMs": @MTIME@,
            "name": "talk.full_subtitle.json",
            "sha256": "@FULLSHA@",
            "size": @FULLSIZE@
        },
        {
            "modifiedMs": @MTIME@,
            "name": "talk.srt",
            "sha256": "@SRTSHA@",
            "size": @SRTSIZE@
        }
    ],
    "version": 1
}
)";

// Holds the same final cues as the record, without the manifest and the list of outputs.
constexpr char kGoldenFull[] = R"({
    "generatedAt": "@TIME@",
    "mediaTitle": "talk",
    "mediaURL": "@PATH@",
    "subtitles": [
        {
            "end": "3.000",
            "speaker": "A",
            "start": "1.000",
            "text": "Hello there."
        },
        {
            "end": "175.500",
            "speaker": "",
            "start": "175.000",
            "text": "cut at start"
        },
        {
            "end": "181.100",
            "speaker": "",
            "start": "178.000",
            "text": "Same sentence"
        },
        {
            "end": "365.000",
            "speaker": "",
            "start": "364.000",
            "text": "past\/end"
        }
    ],
    "version": 1
}
)";

// Times use a comma before the milliseconds, so second 364 reads 00:06:04,000. The speaker is not
// written, the slash is plain, and no line break follows the last cue.
constexpr char kGoldenSRT[] = "1\n00:00:01,000 --> 00:00:03,000\nHello there.\n\n"
                              "2\n00:02:55,000 --> 00:02:55,500\ncut at start\n\n"
                              "3\n00:02:58,000 --> 00:03:01,100\nSame sentence\n\n"
                              "4\n00:06:04,000 --> 00:06:05,000\npast/end";

// The written JSON with its clock reading checked and replaced by @TIME@.
QByteArray withoutTime(QByteArray json)
{
    static const QRegularExpression time(QStringLiteral(R"("generatedAt": "\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ")"));
    QString text = QString::fromUtf8(json);
    // The form is checked before the replacement, so a missing or differently written time fails
    // here and not only as a mismatch with the golden text. Modification times are replaced
    // without a check, because only one of the two JSON files has them.
    EXPECT_TRUE(time.match(text).hasMatch());
    text.replace(time, QStringLiteral(R"("generatedAt": "@TIME@")"));
    static const QRegularExpression modified(QStringLiteral(R"("modifiedMs": \d+)"));
    text.replace(modified, QStringLiteral(R"("modifiedMs": @MTIME@)"));
    return text.toUtf8();
}

TEST_F(TranscriptionViewModelTest, FinalisationMergesTheFixtureJobIntoTheGoldenFiles)
{
    TranscriptionViewModel model;
    // The cue at 3.05 in chunk 1 becomes 178.05-181.0 and is a copy of chunk 0's sentence at
    // 178.02-181.04, which wins because its midpoint lies in its own core. The cue ending at 0 and
    // the one starting at 191 fall outside the window and vanish. Seven cues become four.
    QList<TranscriptionChunk> chunks{
        chunk(0, 0, 180, 0, 185, ChunkStatus::completed,
              {cue(1.1, 2.9, "Hello there.", QStringLiteral("A")), cue(178.02, 181.04, "Same sentence")}),
        chunk(1, 180, 360, 175, 365, ChunkStatus::completed,
              {cue(3.05, 6.0, "same  Sentence"), cue(-1, 0.5, "cut at start"), cue(-2, 0, "gone"),
               cue(189, 200, "past/end"), cue(191, 195, "dropped")})};
    // The manifest's ranges are the ones that count.
    chunks[1].sourceStartTime = 100;
    // With the chunk's own start of 100, its cues would land 75 seconds too early and the
    // duplicate would not be found, so the golden files prove that the manifest was read.
    model.setCurrentJob(job(JobStatus::transcribing, chunks));
    // The manifest has to be in the chunks folder of the job before finalizeJob runs, so the job
    // folder is created first.
    const QString folder = model.createJobFolder(*model.currentJob());
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/chunks")));
    writeFile(folder + QStringLiteral("/chunks/meta.json"), kManifest);

    QList<JobStatus> statuses;
    // Connected after the job is set, so that only the changes made by finalizeJob are recorded.
    // The status is read at each signal, which shows the steps in order.
    QObject::connect(&model, &TranscriptionViewModel::currentJobChanged, [&] { statuses << model.currentJob()->status; });
    model.finalizeJob();

    EXPECT_EQ(statuses, (QList<JobStatus>{JobStatus::merging, JobStatus::refining, JobStatus::completed}));
    const QString base = mediaPath(QStringLiteral("talk"));
    EXPECT_EQ(model.generatedSubtitleFiles(),
              (QList<QUrl>{QUrl::fromLocalFile(base + ".meta.json"), QUrl::fromLocalFile(base + ".full_subtitle.json"),
                           QUrl::fromLocalFile(base + ".srt")}));
    QString escapedPath = mediaPath(QStringLiteral("talk.mp4"));
    escapedPath.replace(QLatin1String("/"), QLatin1String("\\/"));
    // The record lists the two other files as they were written.
    const QByteArray fullBytes = readAll(base + ".full_subtitle.json");
    const auto sha256 = [](const QByteArray& bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex(); };
    // The full subtitle file contains the time of writing, so its hash and size come from the
    // bytes on disk. The SRT text is fixed, so its values come from the constant, less the closing
    // null byte that sizeof counts.
    const auto golden = [&](const char* text) {
        return QByteArray(text)
            .replace("@PATH@", escapedPath.toUtf8())
            .replace("@FULLSHA@", sha256(fullBytes))
            .replace("@FULLSIZE@", QByteArray::number(fullBytes.size()))
            .replace("@SRTSHA@", sha256(kGoldenSRT))
            .replace("@SRTSIZE@", QByteArray::number(qsizetype(sizeof kGoldenSRT - 1)));
    };
    // Both sides become standard strings so that a mismatch is printed as readable text.
    EXPECT_EQ(QString::fromUtf8(withoutTime(readAll(base + ".meta.json"))).toStdString(), QString::fromUtf8(golden(kGoldenMeta)).toStdString());
    EXPECT_EQ(QString::fromUtf8(withoutTime(readAll(base + ".full_subtitle.json"))).toStdString(), QString::fromUtf8(golden(kGoldenFull)).toStdString());
    EXPECT_EQ(readAll(base + ".srt"), QByteArray(kGoldenSRT));

    ASSERT_EQ(model.transcriptionCues().size(), 4);
    // Refinement moved 178.02-181.04 to the speech segment 178.0-181.1 of the manifest. In the
    // same way 1.1-2.9 became 1-3, while the cues at 175 and 364 meet no segment and keep their
    // times.
    EXPECT_EQ(model.transcriptionCues()[2].startTime, 178.0);
    EXPECT_EQ(model.transcriptionCues()[2].endTime, 181.1);
    EXPECT_EQ(consoleMessages(model),
              (QStringList{"Merge started", "VAD refinement started",
                           "JSON/SRT save complete: talk.meta.json, talk.full_subtitle.json, talk.srt",
                           "Job complete: 4 final subtitles"}));
    // No chunk failed: the job folder goes.
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(TranscriptionViewModelTest, WithoutManifestTheFallbackIsWrittenAndAFailedChunkKeepsTheFolder)
{
    // The stored duration is 601, yet the fallback manifest below is expected to carry 180, so the
    // stored number must not reach the file as it is.
    Preferences::shared().setInteger(TranscriptionSettings::chunkDurationKey, 601);
    TranscriptionViewModel model;
    model.setCurrentJob(job(JobStatus::transcribing,
                            {chunk(0, 0, 180, 0, 185, ChunkStatus::completed, {cue(1, 2, "only")}),
                             chunk(1, 180, 360, 175, 365, ChunkStatus::failed)}));
    const QString folder = model.createJobFolder(*model.currentJob());
    model.finalizeJob();

    const QJsonObject meta = QJsonDocument::fromJson(readAll(mediaPath("talk.meta.json"))).object();
    // Without a manifest file the record still gets a complete object with empty lists, so a
    // reader finds the same keys either way.
    EXPECT_EQ(meta["chunkManifest"].toObject(),
              (QJsonObject{{"version", 2}, {"targetChunkDuration", 180}, {"vadSegments", QJsonArray()}, {"chunks", QJsonArray()}}));
    // One failed chunk does not keep the job from completing with the cues it has; it only keeps
    // the job folder for a retry.
    EXPECT_EQ(model.currentJob()->status, JobStatus::completed);
    EXPECT_EQ(consoleMessages(model).last(), QStringLiteral("Retaining temp chunk files for retry"));
    EXPECT_TRUE(QFileInfo::exists(folder));
    // Cancelling is what finally clears the retained folder, even though the job is already
    // completed.
    model.cancelJob();
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(TranscriptionViewModelTest, SavingReportsUnreadableItemsAndFailures)
{
    TranscriptionViewModel model;
    // The second cue runs from 5.0001 to 5.0004. Both ends round to 5.000 at millisecond
    // precision, so no length is left and the SRT omits it.
    const QList<SubtitleCue> cues{cue(1, 2, "fine"), cue(5.0001, 5.0004, "too short")};
    const QList<QUrl> files = model.saveArtifacts(QStringLiteral("talk"), cues,
                                                  QUrl::fromLocalFile(mediaPath(QStringLiteral("talk.mp4"))), std::nullopt);
    // The omitted cue is reported on the console but is not an error: three files are still
    // written and no error message is set.
    EXPECT_EQ(files.size(), 3);
    EXPECT_EQ(readAll(mediaPath(QStringLiteral("talk.srt"))), QByteArray("1\n00:00:01,000 --> 00:00:02,000\nfine"));
    EXPECT_EQ(consoleMessages(model).last(),
              QStringLiteral("Subtitles left out of the SRT (unreadable time or empty text): 1"));
    EXPECT_FALSE(model.errorMessage());

    // A folder that does not exist: the error becomes state and a console line.
    const QList<QUrl> none = model.saveArtifacts(QStringLiteral("talk"), cues,
                                                 QUrl::fromLocalFile(mediaPath(QStringLiteral("gone/talk.mp4"))), std::nullopt);
    EXPECT_TRUE(none.isEmpty());
    // Asserted because the next line reads through the optional, which must hold a value. The same
    // prefix is expected in the state and on the console.
    ASSERT_TRUE(model.errorMessage());
    EXPECT_TRUE(model.errorMessage()->startsWith(QStringLiteral("Auto-save failed: ")));
    EXPECT_TRUE(consoleMessages(model).last().startsWith(QStringLiteral("Auto-save failed: ")));

    // Web media: nothing written, nothing logged.
    const int lines = consoleMessages(model).size();
    EXPECT_TRUE(model.saveArtifacts(QStringLiteral("t"), cues, QUrl(QStringLiteral("https://example.com/v.mp4")), {}).isEmpty());
    EXPECT_EQ(consoleMessages(model).size(), lines);
}

TEST_F(TranscriptionViewModelTest, ExportsOfferTheFinalCues)
{
    QList<FileChooser::Request> asked;
    const QString target = mediaPath(QStringLiteral("out.vtt"));
    // Stands in for the file dialog: it records each request and answers with a fixed path, so the
    // test sees both the proposed name and the written file.
    FileChooser::setTestResponder([&](const FileChooser::Request& request) {
        asked << request;
        return QList<QUrl>{QUrl::fromLocalFile(target)};
    });
    TranscriptionViewModel model;
    // Waits for the export to finish, so the checks that follow see its full effect.
    awaitBlocking(model.exportSRT());
    EXPECT_TRUE(asked.isEmpty());  // no cues, no panel

    model.setTranscriptionCues({cue(1, 2, "hi")});
    awaitBlocking(model.exportWebVTT());
    ASSERT_EQ(asked.size(), 1);
    // Cues are enough for an export. With no job there is no title to use, and the proposed name
    // falls back to a general one.
    EXPECT_EQ(asked[0].proposedName, QStringLiteral("transcription.vtt"));
    // WebVTT differs from the SRT output in its header, the point before the milliseconds and the
    // line break at the end.
    EXPECT_EQ(readAll(target), QByteArray("WEBVTT\n\n1\n00:00:01.000 --> 00:00:02.000\nhi\n"));

    TranscriptionJob hostile = job(JobStatus::completed);
    // A title can hold path parts, which must not steer where the file goes. With underscores for
    // slashes it reads .._.._etc_passwd, and without the leading dots it is the expected name, a
    // single file name that is not hidden.
    hostile.mediaTitle = QStringLiteral("../../etc/passwd");
    model.setCurrentJob(hostile);
    awaitBlocking(model.exportSRT());
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[1].proposedName, QStringLiteral("_.._etc_passwd.srt"));
}

}  // namespace
