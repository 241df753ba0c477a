// Where a whole transcription job writes: beside the media, never through a link and never over
// the user's files without a backup; its bulky work under the cache folder, whatever the runtime
// folder holds, with the space it needs checked first.
#include "TranscriptionJobTestSupport.h"
#include "SpeechMediaFixtures.h"
#include "support/FileBytes.h"

#include "ai/AIProviderSettings.h"
#include "ai/VendorEndpoint.h"
#include "core/LocalizationManager.h"
#include "platform/JobWorkFolder.h"
#include "support/SmallTmpfs.h"
#include "support/TempPreferences.h"
#include "support/VendorStandIn.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using Status = TranscriptionJob::JobStatus;
using namespace TranscriptionJobTestSupport;

namespace {

const QString kReply = uR"({"subtitles": [{"s": "0.500", "e": "2.000", "t": "Hello there", "p": ""}]})"_s;




// Every entry under `root` (links as links) with its bytes, or its link target.
QMap<QString, QByteArray> snapshot(const QString& root)
{
    // Links are listed but not followed, as the iterator lacks FollowSymlinks; System makes it
    // list dangling links too. isSymLink() is asked first because isDir() and reading the file
    // would go to the target. Two snapshots are compared by path, bytes and link target, not by
    // mode or time.
    QMap<QString, QByteArray> entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        entries.insert(path, info.isSymLink() ? "-> " + info.symLinkTarget().toUtf8()
                                              : (info.isDir() ? QByteArray("<dir>") : readAll(path)));
    }
    return entries;
}

QStringList backupsOf(const QString& path)
{
    // Returns bare names, for talk.srt those matching talk.srt.backup-*. System lets a backup that
    // is a dangling link be found. The file name goes into a wildcard pattern, so it must hold no
    // *, ? or [.
    const QFileInfo file(path);
    return QDir(file.absolutePath()).entryList({file.fileName() + u".backup-*"_s}, QDir::AllEntries | QDir::System);
}

class TranscriptionOutputsTest : public TempPreferencesTest {
protected:
    void SetUp() override
    {
        TempPreferencesTest::SetUp();
        // Saved before the first ASSERT here, since googletest runs TearDown() even after SetUp()
        // has failed. qgetenv() gives an empty array for an unset variable as for an empty one,
        // hence the separate question whether it is set.
        for (const char* name : {"XDG_RUNTIME_DIR", "XDG_CACHE_HOME"})
            m_saved.insert(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        ASSERT_TRUE(QDir().mkpath(tempPath(u"cache"_s)));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(tempPath(u"cache"_s)));
        LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
        ASSERT_TRUE(m_standIn.start());
        m_standIn.exportBase(VendorEndpoint::environmentName(VendorEndpoint::Vendor::gemini));
        m_standIn.setDefaultReplyText(kReply);
        AIProviderSettings::setStoredAPIKey(AIProviderSettings::geminiAPIKeyName, m_standIn.apiKey());
    }
    void TearDown() override
    {
        // An empty optional means the variable was unset and has to be removed again; setting it
        // to an empty value would not be the same.
        for (auto it = m_saved.cbegin(); it != m_saved.cend(); ++it) {
            if (it.value())
                qputenv(it.key(), *it.value());
            else
                qunsetenv(it.key());
        }
        TempPreferencesTest::TearDown();
    }

    // Runs a job on `media` to its end, answering the overwrite question with yes; the files the
    // question listed go to `asked`.
    void runJob(TranscriptionViewModel& model, const QString& media, QStringList* asked = nullptr)
    {
        model.setSelectedEngine(TranscriptionEngineType::gemini);
        model.setSelectedLanguage(TranscriptionLanguage::english);
        model.requestTranscription(QUrl::fromLocalFile(media), u"Talk"_s);
        // The question is expected to be there as soon as requestTranscription() returns; this
        // function runs no event loop in between. If it is not shown, asked stays empty, which
        // some rows expect.
        if (model.isOverwriteConfirmationVisible()) {
            if (asked)
                for (const QUrl& url : model.existingSubtitleFiles())
                    asked->append(QFileInfo(url.toLocalFile()).fileName());
            model.confirmOverwrite();
        }
        // The result is dropped: after the 60 s limit the job may still be running, and a
        // cancelled job also waits out the limit. Callers must therefore check the status
        // themselves.
        waitUntil([&] {
            const TranscriptionJob* job = model.currentJob();
            return job && (job->status == Status::completed || job->status == Status::failed);
        });
    }

    QMap<const char*, std::optional<QByteArray>> m_saved;
    VendorStandIn m_standIn{VendorStandIn::Vendor::gemini};
};

TEST_F(TranscriptionOutputsTest, OutputsNeverGoThroughLinksAndTheUsersFilesSurviveAsBackups)
{
    // One row of the table: prepare builds the starting state, the job runs, then check looks at
    // what is special to the row. The checks common to the rows stand in the loop below.
    struct Case {
        const char* name;
        // Makes the media folder's entries (and the files outside they may point to).
        std::function<void(const QString& media, const QString& outside)> prepare;
        QStringList asked;  // the overwrite question lists these
        std::function<void(const QString& media, const QString& outside, const TranscriptionViewModel&)> check;
    };
    // isFile() follows links and is true for a link to a file, so a link has to be ruled out
    // separately.
    const auto isPlainFile = [](const QString& path) { return QFileInfo(path).isFile() && !QFileInfo(path).isSymLink(); };
    const Case cases[] = {
        {"a subtitle link pointing outside",
         [](const QString& media, const QString& outside) {
             ASSERT_TRUE(writeFile(outside + u"/their.srt"_s, "their subtitles"));
             ASSERT_TRUE(QFile::link(outside + u"/their.srt"_s, media + u"/talk.srt"_s));
         },
         {u"talk.srt"_s},
         [&](const QString& media, const QString& outside, const TranscriptionViewModel&) {
             EXPECT_TRUE(isPlainFile(media + u"/talk.srt"_s));
             EXPECT_TRUE(readAll(media + u"/talk.srt"_s).endsWith("Hello there"));
             // The link itself is what was kept aside, still pointing where it did.
             const QStringList backups = backupsOf(media + u"/talk.srt"_s);
             ASSERT_EQ(backups.size(), 1);
             EXPECT_EQ(QFileInfo(media + u'/' + backups[0]).symLinkTarget(), outside + u"/their.srt"_s);
         }},
        {"a dangling subtitle link",
         [](const QString& media, const QString& outside) {
             // QFile::exists() is false for a dangling link, so a search for existing files by
             // that test alone would miss it. If the job wrote through the link, missing.srt would
             // appear and the snapshot of the outside folder would differ.
             ASSERT_TRUE(QFile::link(outside + u"/missing.srt"_s, media + u"/talk.srt"_s));
         },
         {u"talk.srt"_s},
         [&](const QString& media, const QString&, const TranscriptionViewModel&) {
             EXPECT_TRUE(isPlainFile(media + u"/talk.srt"_s));
             EXPECT_EQ(backupsOf(media + u"/talk.srt"_s).size(), 1);
         }},
        {"a record link pointing outside",
         [](const QString& media, const QString& outside) {
             ASSERT_TRUE(writeFile(outside + u"/their.json"_s, "{\"theirs\": true}"));
             ASSERT_TRUE(QFile::link(outside + u"/their.json"_s, media + u"/talk.meta.json"_s));
         },
         {u"talk.meta.json"_s},
         [&](const QString& media, const QString&, const TranscriptionViewModel&) {
             EXPECT_TRUE(isPlainFile(media + u"/talk.meta.json"_s));
             const QJsonObject meta = QJsonDocument::fromJson(readAll(media + u"/talk.meta.json"_s)).object();
             EXPECT_EQ(meta.value(u"mediaTitle"_s).toString(), u"Talk"_s);
         }},
        {"a file of the user's at the log folder's path",
         [](const QString& media, const QString&) {
             // No question is expected for this entry. The job must leave the notes as they are,
             // log the failure and still complete.
             ASSERT_TRUE(writeFile(media + u"/talk_transcription_logs"_s, "my notes"));
         },
         {},
         [&](const QString& media, const QString&, const TranscriptionViewModel& model) {
             EXPECT_EQ(readAll(media + u"/talk_transcription_logs"_s), QByteArray("my notes"));
             EXPECT_TRUE(model.consoleLogText().contains(
                 u"Log folder creation failed: "_s + media + u"/talk_transcription_logs is not a folder"_s))
                 << model.consoleLogText().toStdString();
             // The job's own outputs are written all the same.
             EXPECT_TRUE(isPlainFile(media + u"/talk.srt"_s));
         }},
        {"the user's own subtitles",
         [](const QString& media, const QString&) { ASSERT_TRUE(writeFile(media + u"/talk.srt"_s, "my subtitles")); },
         {u"talk.srt"_s},
         [&](const QString& media, const QString&, const TranscriptionViewModel& model) {
             EXPECT_TRUE(readAll(media + u"/talk.srt"_s).endsWith("Hello there"));
             const QStringList backups = backupsOf(media + u"/talk.srt"_s);
             ASSERT_EQ(backups.size(), 1);
             EXPECT_EQ(readAll(media + u'/' + backups[0]), QByteArray("my subtitles"));
             EXPECT_TRUE(model.consoleLogText().contains(u"Existing file kept as "_s + backups[0]));
         }},
        {"a link at the log folder's path",
         [](const QString& media, const QString& outside) {
             ASSERT_TRUE(QDir().mkpath(outside + u"/logs"_s));
             // keep.txt is watched by the outside snapshot: clearing the log folder through the
             // link would delete it and fail the row.
             ASSERT_TRUE(writeFile(outside + u"/logs/keep.txt"_s, "keep"));
             ASSERT_TRUE(QFile::link(outside + u"/logs"_s, media + u"/talk_transcription_logs"_s));
         },
         {},
         [&](const QString& media, const QString&, const TranscriptionViewModel&) {
             const QString logs = media + u"/talk_transcription_logs"_s;
             EXPECT_FALSE(QFileInfo(logs).isSymLink());
             EXPECT_TRUE(QFileInfo::exists(logs + u"/chunk_0000.output.json"_s));
         }},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString media = tempPath(u"media%1"_s.arg(row));
        const QString outside = tempPath(u"outside%1"_s.arg(row));
        ++row;
        ASSERT_TRUE(QDir().mkpath(media));
        ASSERT_TRUE(QDir().mkpath(outside));
        ASSERT_FALSE(SpeechMediaFixtures::speechClip(media + u"/talk.mp4"_s).isEmpty());
        c.prepare(media, outside);
        // Taken after prepare, so the row's own files are part of the starting state and only
        // later changes count.
        const QMap<QString, QByteArray> before = snapshot(outside);

        TranscriptionViewModel model;
        QStringList asked;
        runJob(model, media + u"/talk.mp4"_s, &asked);
        ASSERT_TRUE(model.currentJob());
        ASSERT_EQ(model.currentJob()->status, Status::completed) << model.consoleLogText().toStdString();

        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(snapshot(outside), before) << "nothing outside the media folder changes or appears";
        const QString logs = media + u"/talk_transcription_logs"_s;
        // In the row with the user's notes at this path there is no folder to look at. Where there
        // is one, mode 0700 gives access to its owner only.
        if (QFileInfo(logs).isDir()) {
            EXPECT_EQ(modeOf(logs), 0700u);
        }
        c.check(media, outside, model);
    }
}

// The job's audio and chunks live under the cache folder: a small or missing runtime folder
// does not matter to a job.
// A second job on the same media knows the files the first one wrote from its record: those
// still as written are replaced without a backup, one the user changed meanwhile is kept.
TEST_F(TranscriptionOutputsTest, ASecondRunReplacesItsOwnUnchangedFilesAndKeepsTheUsersEdits)
{
    const QStringList names{u"talk.meta.json"_s, u"talk.full_subtitle.json"_s, u"talk.srt"_s};
    struct Case {
        const char* name;
        // Done between the two runs.
        std::function<void(const QString& folder)> between;
        // The files of which one backup is expected, with the bytes it holds ("" for any).
        QMap<QString, QByteArray> backups;
    };
    const Case cases[] = {
        {"nothing changed", [](const QString&) {}, {}},
        {"talk.srt edited",
         [](const QString& folder) { ASSERT_TRUE(writeFile(folder + u"/talk.srt"_s, "1\n00:00:01,000 --> 00:00:02,000\nmine\n")); },
         {{u"talk.srt"_s, "1\n00:00:01,000 --> 00:00:02,000\nmine\n"}}},
        {"talk.srt rewritten with the same size",
         [](const QString& folder) {
             // Changes one byte and keeps the length: in bytes ending in "run", the u becomes x.
             // An x would become y, so the byte differs in either case. The backup expected here
             // means that an equal size is not enough to count as unchanged.
             QByteArray bytes = readAll(folder + u"/talk.srt"_s);
             bytes[bytes.size() - 2] = bytes[bytes.size() - 2] == 'x' ? 'y' : 'x';
             ASSERT_TRUE(writeFile(folder + u"/talk.srt"_s, bytes));
         },
         {{u"talk.srt"_s, ""}}},
        {"a record of another media",
         [](const QString& folder) {
             // Both names have eight characters, so the record keeps its size and only names a
             // different media file. It then vouches for none of the three files, itself included,
             // and each one needs a backup.
             QByteArray record = readAll(folder + u"/talk.meta.json"_s);
             record.replace("talk.mp4", "else.mp4");
             ASSERT_TRUE(writeFile(folder + u"/talk.meta.json"_s, record));
         },
         {{u"talk.meta.json"_s, ""}, {u"talk.full_subtitle.json"_s, ""}, {u"talk.srt"_s, ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        // The media file is never created; saveArtifacts() is given its URL and has to work
        // without it.
        const QUrl media = QUrl::fromLocalFile(folder.filePath(u"talk.mp4"_s));
        // A new model for each run carries nothing over in memory, so the second run can learn
        // about the earlier files only from the folder.
        const auto run = [&](const QString& text) {
            TranscriptionViewModel model;  // a job of its own
            const QList<QUrl> written = model.saveArtifacts(
                u"talk"_s, {SubtitleCue{QUuid::createUuid(), 1, 2, text, {}}}, media, std::nullopt);
            EXPECT_EQ(written.size(), 3) << model.errorMessage().value_or(QString()).toStdString();
        };
        run(u"first run"_s);
        c.between(folder.path());
        run(u"second run"_s);
        for (const QString& name : names) {
            SCOPED_TRACE(name.toStdString());
            // The folder starts empty and the first run finds nothing to keep, so a backup found
            // here stems from the second run.
            const QStringList backups = backupsOf(folder.filePath(name));
            if (!c.backups.contains(name)) {
                EXPECT_TRUE(backups.isEmpty()) << backups.join(u", "_s).toStdString();
                continue;
            }
            ASSERT_EQ(backups.size(), 1);
            // An empty expected value leaves the bytes unchecked, as the table cannot know them in
            // advance.
            if (!c.backups.value(name).isEmpty()) {
                EXPECT_EQ(readAll(folder.filePath(backups[0])), c.backups.value(name));
            }
        }
        EXPECT_TRUE(readAll(folder.filePath(u"talk.srt"_s)).contains("second run"));
    }
}

TEST_F(TranscriptionOutputsTest, AJobDoesNotDependOnTheRuntimeFolder)
{
    // 524288 bytes, less than the roughly 640 KB of work files, so a job that put them here would
    // run out of space. Where no tmpfs can be mounted, the test is skipped.
    SmallTmpfs runtime(512 * 1024);
    if (!runtime.mounted())
        GTEST_SKIP() << runtime.reason().toStdString();
    struct Case {
        const char* name;
        QString runtimeFolder;
    };
    // 10 s of audio and its chunk take about 640 KB: more than the runtime folder holds.
    const Case cases[] = {
        {"runtime folder on a 512 KiB tmpfs", runtime.path()},
        {"runtime folder named but missing", tempPath(u"no-such-runtime"_s)},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(c.runtimeFolder));
        const QString media = tempPath(u"media%1"_s.arg(row++));
        ASSERT_TRUE(QDir().mkpath(media));
        ASSERT_FALSE(SpeechMediaFixtures::speechClip(media + u"/long.mp4"_s, 10).isEmpty());

        TranscriptionViewModel model;
        runJob(model, media + u"/long.mp4"_s);
        ASSERT_TRUE(model.currentJob());
        EXPECT_EQ(model.currentJob()->status, Status::completed) << model.consoleLogText().toStdString();
        // The work folder lies under the cache folder chosen in SetUp(), whichever runtime folder
        // the row names.
        EXPECT_TRUE(TranscriptionViewModel::jobFolderPath(*model.currentJob()).startsWith(tempPath(u"cache/mirvanta/jobs/"_s)));
        EXPECT_TRUE(readAll(media + u"/long.srt"_s).endsWith("Hello there"));
        // In the second row this also shows that no jobs folder was made below the missing path.
        EXPECT_FALSE(QFileInfo::exists(c.runtimeFolder + u"/mirvanta/jobs"_s));
    }
}

TEST_F(TranscriptionOutputsTest, TooLittleSpaceFailsBeforeTheExtractionWithTheFolderAndTheSpaceNeeded)
{
    SmallTmpfs cache(1024 * 1024);
    if (!cache.mounted())
        GTEST_SKIP() << cache.reason().toStdString();
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    const QString media = tempPath(u"media"_s);
    ASSERT_TRUE(QDir().mkpath(media));
    ASSERT_FALSE(SpeechMediaFixtures::speechClip(media + u"/talk.mp4"_s).isEmpty());

    TranscriptionViewModel model;
    runJob(model, media + u"/talk.mp4"_s);
    ASSERT_TRUE(model.currentJob());
    EXPECT_EQ(model.currentJob()->status, Status::failed);
    const QString folder = cache.path() + u"/mirvanta/jobs/transcription_"_s
        + model.currentJob()->id.toString(QUuid::WithoutBraces);
    // At 640 KB for 10 s, 4 s take 256 KB; 16 MiB are 16.78 MB, so the sum is 17.03 MB and is
    // shown as 17.
    ASSERT_TRUE(model.errorMessage());
    // 4 s of audio and its chunk with 16 MiB to spare: about 17 MB, in a 1 MiB folder.
    EXPECT_TRUE(model.errorMessage()->startsWith(u"Not enough free space in "_s + folder + u": the job needs about 17 MB, "_s))
        << model.errorMessage()->toStdString();
    // The free amount itself is left open, since it depends on what already lies on the tmpfs.
    EXPECT_TRUE(model.errorMessage()->endsWith(u" MB are free"_s));
    EXPECT_FALSE(QFileInfo::exists(folder + u"/audio.wav"_s)) << "nothing was extracted";
    // Nor did the job send a chunk: it failed before the service was asked for anything.
    EXPECT_TRUE(m_standIn.requests(VendorStandIn::Operation::generateContent).isEmpty());
}

}  // namespace
